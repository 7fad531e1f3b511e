#pragma once

// Export rows from a list instead of a server, recording what the walk
// reads. A row can refuse its "Quantity" (as a text that is no integer
// would), moving onto a given row can fail (as a lost connection would), and
// a hook runs as the walk moves onto each row and onto the end (row == size).
#include "export/ExportWalk.h"
#include "platform/OrvError.h"
#include "tests/common/CraftedExportRows.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace orv::testdata {

class CraftedRowSource : public orv::exporting::ExportRowSource
{
public:
    explicit CraftedRowSource(QList<CraftedRow> rows) : m_rows(std::move(rows)) {}

    int failAtRow = -1;
    QList<int> unreadableQuantityRows;
    std::function<void(int row)> onMove;
    QStringList reads;

    void first() override { move(0); }
    void next() override { move(m_pos + 1); }
    bool eof() const override { return m_pos >= m_rows.size(); }

    QString receiptDescription() override { return read("Receipt Description").description; }
    QString pluCode() override { return read("PLU Code").plu; }
    int multiplePortion() override { return read("Multiple Portion").multiplePortion; }
    int portionSize() override { return read("Portion Size").portionSize; }
    int quantity() override
    {
        if (unreadableQuantityRows.contains(m_pos))
            throw orv::ValueError(QStringLiteral("'x' is not a valid integer value (field \"Quantity\")"));
        return read("Quantity").quantity;
    }
    orv::platform::Currency amount() override
    {
        return orv::platform::Currency::fromDecimalText(read("Amount").amount);
    }

private:
    void move(int pos)
    {
        if (pos == failAtRow)
            throw orv::OrvError(QStringLiteral("Lost connection to server during query"));
        m_pos = pos;
        if (onMove)
            onMove(pos);
    }
    const CraftedRow& read(const char* column)
    {
        if (eof())
            throw orv::OrvError(QStringLiteral("read past the end"));
        reads.append(QStringLiteral("%1:%2").arg(m_pos).arg(QLatin1String(column)));
        return m_rows[m_pos];
    }

    QList<CraftedRow> m_rows;
    int m_pos = -1;
};

} // namespace orv::testdata

#pragma once

#include "export/PreviewProcedure.h"

#include <QAbstractTableModel>

namespace orv::exporting {

// The preview's lines as a table: PLU code, quantity, amount, order items,
// in file order. Display texts are the file's; SortRole gives what the
// columns sort by (the code's text, the numbers' values).
class PreviewTableModel : public QAbstractTableModel
{
public:
    enum Column { PluCode, Quantity, Amount, OrderItems, ColumnCount };
    static constexpr int SortRole = Qt::UserRole;

    explicit PreviewTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void setLines(QList<PreviewLine> lines);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QList<PreviewLine> m_lines;
};

} // namespace orv::exporting

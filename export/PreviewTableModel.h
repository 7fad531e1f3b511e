#pragma once

#include "export/PreviewColumns.h"

#include <QAbstractTableModel>

namespace orv::exporting {

// The preview's lines as a table, in file order, with the columns of
// kPreviewColumns. Display texts are the file's; SortRole gives what the
// columns sort by.
class PreviewTableModel : public QAbstractTableModel
{
public:
    // The columns by name, as section numbers.
    static constexpr int PluCode = int(PreviewColumnId::PluCode);
    static constexpr int Quantity = int(PreviewColumnId::Quantity);
    static constexpr int Amount = int(PreviewColumnId::Amount);
    static constexpr int OrderItems = int(PreviewColumnId::OrderItems);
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

#include "export/PreviewTableModel.h"

namespace orv::exporting {

void PreviewTableModel::setLines(QList<PreviewLine> lines)
{
    beginResetModel();
    m_lines = std::move(lines);
    endResetModel();
}

int PreviewTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

int PreviewTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant PreviewTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size())
        return {};
    const PreviewLine& line = m_lines.at(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case PluCode:
            return line.pluCode;
        case Quantity:
            return line.quantity;
        case Amount:
            return line.amount;
        case OrderItems:
            return QString::number(line.orderItems);
        }
    } else if (role == SortRole) {
        switch (index.column()) {
        case PluCode:
            return line.pluCode;
        case Quantity:
            return line.quantityHundredths;
        case Amount:
            return line.amountTotal.value;
        case OrderItems:
            return line.orderItems;
        }
    } else if (role == Qt::TextAlignmentRole) {
        return int(index.column() == PluCode ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignRight | Qt::AlignVCenter);
    }
    return {};
}

QVariant PreviewTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    return PreviewHeadings().value(section);
}

} // namespace orv::exporting

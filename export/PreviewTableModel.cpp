/*
 * Shows the preview lines as a flat Qt table. setLines swaps in all rows at once, and each cell's
 * text, sort key, alignment and heading come from the kPreviewColumns entry at that column number.
 */
#include "export/PreviewTableModel.h"

namespace orv::exporting {

void PreviewTableModel::setLines(QList<PreviewLine> lines)
{
    // The reset brackets the swap, so attached views and proxies drop their old indexes first.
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
    return parent.isValid() ? 0 : int(kPreviewColumns.size());
}

QVariant PreviewTableModel::data(const QModelIndex& index, int role) const
{
    // A row or column past the lists yields an empty value instead of reading out of range.
    if (!index.isValid() || index.row() >= m_lines.size() || std::size_t(index.column()) >= kPreviewColumns.size())
        return {};
    const PreviewLine& line = m_lines.at(index.row());
    const PreviewColumn& column = kPreviewColumns[std::size_t(index.column())];
    switch (role) {
    case Qt::DisplayRole:
        return column.text(line);
    case SortRole:
        return column.sortKey(line);
    case Qt::TextAlignmentRole:
        // The column's horizontal alignment, always vertically centred.
        return int(column.alignment | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant PreviewTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Vertical headers and other roles keep the base class's defaults.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        std::size_t(section) >= kPreviewColumns.size())
        return QAbstractTableModel::headerData(section, orientation, role);
    return QLatin1String(kPreviewColumns[std::size_t(section)].heading);
}

} // namespace orv::exporting

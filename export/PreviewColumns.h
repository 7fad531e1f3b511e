#pragma once

#include "platform/Currency.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <Qt>

#include <array>

namespace orv::exporting {

// One line of the export file as the preview shows it: its texts as the
// file holds them, its numbers for sorting and totals.
struct PreviewLine
{
    QString pluCode;  // as the file holds it: characters outside the code page read "?"
    QString quantity; // "0.00", as in the file
    QString amount;   // two decimals, like the quantity (the file holds its shortest form)
    qint64 orderItems = 0;
    qint64 quantityHundredths = 0; // the quantity as written
    platform::Currency amountTotal;
};

// The preview's columns, in the order they are shown.
enum class PreviewColumnId { PluCode, Quantity, Amount, OrderItems };

// Everything the table, the copy and the printed report know of a column.
struct PreviewColumn
{
    PreviewColumnId id;
    const char* heading;
    Qt::Alignment alignment; // horizontal
    QString (*text)(const PreviewLine& line);
    QVariant (*sortKey)(const PreviewLine& line); // the code's text, the numbers' values
};

// The one list of the preview's columns.
inline constexpr std::array<PreviewColumn, 4> kPreviewColumns{{
    {PreviewColumnId::PluCode, "PLU Code", Qt::AlignLeft, [](const PreviewLine& line) { return line.pluCode; },
     [](const PreviewLine& line) { return QVariant(line.pluCode); }},
    {PreviewColumnId::Quantity, "Quantity", Qt::AlignRight, [](const PreviewLine& line) { return line.quantity; },
     [](const PreviewLine& line) { return QVariant(line.quantityHundredths); }},
    {PreviewColumnId::Amount, "Amount", Qt::AlignRight, [](const PreviewLine& line) { return line.amount; },
     [](const PreviewLine& line) { return QVariant(line.amountTotal.value); }},
    {PreviewColumnId::OrderItems, "Order Items", Qt::AlignRight,
     [](const PreviewLine& line) { return QString::number(line.orderItems); },
     [](const PreviewLine& line) { return QVariant(line.orderItems); }},
}};

// A column's place in the list is its id, by which the table's users name it.
constexpr bool previewColumnIdsArePositions()
{
    for (std::size_t i = 0; i < kPreviewColumns.size(); ++i)
        if (std::size_t(kPreviewColumns[i].id) != i)
            return false;
    return true;
}
static_assert(previewColumnIdsArePositions());

// The column headings, in order.
QStringList previewHeadings();

// A line's texts, one per column, in order.
QStringList previewTexts(const PreviewLine& line);

} // namespace orv::exporting

/*
 * Paints item view texts with their TABs laid out at a fixed stop distance, and reports item sizes
 * wide enough for that layout. paint lets the style draw the item without its label and then draws
 * the text itself; sizeHint measures the same text with a one-line QTextLayout. Both go through
 * expandedTabs, so the painted and measured tab positions agree, and both use textMargin, so the
 * margin paint removes on each side is the margin sizeHint adds back. dialogUnitsToPixels turns
 * dialog units into a pixel distance that can serve as the stop distance.
 */
#include "platform/widgets/TabStopItemDelegate.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace orv::platform {

namespace {
// No wrapping, so a text with tabs stays on one line; the default alignment is the one used for
// measuring.
QTextOption expandedTabs(qreal distance, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter)
{
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(distance);
    return option;
}

qreal expandedWidth(const QFont& font, const QString& text, qreal distance)
{
    QTextLayout layout(text, font);
    layout.setTextOption(expandedTabs(distance));
    layout.beginLayout();
    QTextLine line = layout.createLine();
    qreal width = 0;
    if (line.isValid()) {
        // Giving the line as many columns as the text has characters lays out the whole text on
        // this single line, whatever its width, so naturalTextWidth covers every tab-expanded
        // column; if no line could be created the width stays 0.
        line.setNumColumns(int(text.size()));
        width = line.naturalTextWidth();
    }
    layout.endLayout();
    return width;
}

// The horizontal room the style leaves around an item's text.
int textMargin(const QWidget* widget)
{
    const QStyle* style = widget ? widget->style() : QApplication::style();
    // One pixel beyond the style's focus-frame margin; paint takes this off both sides of the text
    // rectangle and sizeHint adds it back twice.
    return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
}
} // namespace

qreal dialogUnitsToPixels(const QFont& font, int units)
{
    const QFontMetricsF metrics(font);
    const qreal letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The average letter width is rounded to whole pixels, then halved with rounding up: a
    // 338.0-pixel run gives 338 / 26 = 13, then (13 + 1) / 2 = 7, so 16 units come to round(16 * 7
    // / 4.0) = 28 pixels.
    const int baseUnit = (int(std::lround(letters)) / 26 + 1) / 2;
    return std::round(units * baseUnit / 4.0);
}

TabStopItemDelegate::TabStopItemDelegate(qreal tabStopDistance, QObject* parent)
    : QStyledItemDelegate(parent), m_tabStopDistance(tabStopDistance)
{
}

void TabStopItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    const QWidget* widget = item.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    // Copied before item.text is cleared further down, since that copy is what gets drawn.
    const QString text = item.text;
    // Taken while item.text still holds the label, so the style places the text area as it would
    // for the real text.
    QRectF textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
    const int margin = textMargin(widget);
    textRect.adjust(margin, 0, -margin, 0);

    // Background, selection and focus as the style draws them, the text here.
    item.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

    // Disabled wins over everything; otherwise the group follows whether the window is active, and
    // a selected item uses HighlightedText.
    const QPalette::ColorGroup group = !(item.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (item.state & QStyle::State_Active) ? QPalette::Normal
                                                                             : QPalette::Inactive;
    const QPalette::ColorRole role = (item.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
    painter->save();
    painter->setPen(item.palette.color(group, role));
    painter->setFont(item.font);
    // The text rectangle may be widened past the item below, so clipping keeps the overflow from
    // spilling into neighbouring items.
    painter->setClipRect(item.rect);
    // The text runs on past the item's visible width, as in a list box.
    textRect.setRight(std::max(textRect.right(), textRect.left() + expandedWidth(item.font, text, m_tabStopDistance)));
    // The same stop distance as in measuring, but with the item's own alignment.
    painter->drawText(textRect, text, expandedTabs(m_tabStopDistance, item.displayAlignment));
    painter->restore();
}

QSize TabStopItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    // The base hint keeps the style's height and minimum width; only the width is raised.
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const int width =
        int(std::ceil(expandedWidth(item.font, item.text, m_tabStopDistance))) + 2 * textMargin(item.widget) + 1;
    size.setWidth(std::max(size.width(), width));
    return size;
}

} // namespace orv::platform

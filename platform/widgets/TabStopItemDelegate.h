#pragma once

#include <QStyledItemDelegate>

class QFont;

namespace orv::platform {

// Horizontal dialog units of a font in pixels: 4 units are one average
// character width, the average taken over the 52 letters A-Z and a-z and
// rounded as the Windows dialog manager rounds it.
qreal dialogUnitsToPixels(const QFont& font, int units);

// Paints a list's item texts with their TABs expanded to tab stops a fixed
// distance apart (a list box's TabWidth), where Qt's own painting puts them
// every 80 pixels whatever the font; the size hint covers the expanded
// text, so a horizontal scroll bar reaches the last column.
class TabStopItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    TabStopItemDelegate(qreal tabStopDistance, QObject* parent = nullptr);

    qreal tabStopDistance() const { return m_tabStopDistance; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    qreal m_tabStopDistance;
};

} // namespace orv::platform

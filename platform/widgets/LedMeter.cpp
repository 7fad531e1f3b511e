#include "platform/widgets/LedMeter.h"

#include <QPainter>

namespace orv::platform {

LedMeter::LedMeter(QWidget* parent) : QWidget(parent) {}

void LedMeter::setValue(int value)
{
    const int clamped = std::clamp(value, 0, m_maximum);
    if (clamped == m_value)
        return;
    m_value = clamped;
    update();
}

void LedMeter::setMaximum(int maximum)
{
    m_maximum = std::max(1, maximum);
    m_value = std::min(m_value, m_maximum);
    update();
}

int LedMeter::litSegments() const
{
    return m_value * kSegments / m_maximum;
}

void LedMeter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const int gap = 1;
    const int inner = width() - 2 * gap;
    const int lit = litSegments();
    for (int i = 0; i < kSegments; ++i) {
        const int left = gap + i * inner / kSegments;
        const int right = gap + (i + 1) * inner / kSegments - gap;
        QColor color = i < kGreenSegments                     ? QColor(0, 200, 0)
                       : i < kGreenSegments + kYellowSegments ? QColor(230, 210, 0)
                                                              : QColor(220, 0, 0);
        if (i >= lit)
            color = color.darker(400);
        painter.fillRect(QRect(QPoint(left, gap), QPoint(right - 1, height() - 1 - gap)), color);
    }
}

} // namespace orv::platform

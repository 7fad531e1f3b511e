#include "platform/widgets/BlinkingLabel.h"

namespace orv::platform {

BlinkingLabel::BlinkingLabel(QWidget* parent) : QLabel(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &BlinkingLabel::toggle);
}

void BlinkingLabel::setBlinking(bool on)
{
    if (on == blinking())
        return;
    m_blinkPhase = false;
    applyColor();
    if (on)
        m_timer.start(kBlinkOnMs);
    else
        m_timer.stop();
}

void BlinkingLabel::toggle()
{
    m_blinkPhase = !m_blinkPhase;
    applyColor();
    m_timer.start(m_blinkPhase ? kBlinkOffMs : kBlinkOnMs);
}

void BlinkingLabel::applyColor()
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, m_blinkPhase ? m_blinkColor : QColor(Qt::black));
    setPalette(pal);
}

} // namespace orv::platform

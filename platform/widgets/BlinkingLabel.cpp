#include "platform/widgets/BlinkingLabel.h"

#include "platform/widgets/PaletteColors.h"

#include <QEvent>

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
    // Off: the label's own text colour from the palette. On: the blink
    // colour, made as readable on this background as any text.
    if (!m_blinkPhase) {
        setPalette(QPalette());
        return;
    }
    QPalette pal;
    pal.setColor(QPalette::WindowText, readableOn(m_blinkColor, palette().color(backgroundRole())));
    setPalette(pal);
}

void BlinkingLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_blinkPhase && !m_applying) {
        m_applying = true;
        applyColor();
        m_applying = false;
    }
}

} // namespace orv::platform

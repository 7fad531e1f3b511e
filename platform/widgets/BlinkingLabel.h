#pragma once

#include <QColor>
#include <QLabel>
#include <QTimer>

namespace orv::platform {

// A label whose text alternates between its own colour and the blink
// colour (red, fitted to the background so that it stays readable) while
// blinking is on: 1000 ms each.
class BlinkingLabel : public QLabel
{
    Q_OBJECT
public:
    static constexpr int kBlinkOnMs = 1000;
    static constexpr int kBlinkOffMs = 1000;

    explicit BlinkingLabel(QWidget* parent = nullptr);

    bool blinking() const { return m_timer.isActive(); }
    void setBlinking(bool on);
    bool showingBlinkColor() const { return m_blinkPhase; }
    QColor blinkColor() const { return m_blinkColor; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void toggle();
    void applyColor();

    QTimer m_timer;
    bool m_blinkPhase = false;
    bool m_applying = false;
    QColor m_blinkColor = Qt::red;
};

} // namespace orv::platform

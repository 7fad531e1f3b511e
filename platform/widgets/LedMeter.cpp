/*
 * Paints the LED meter and gives screen readers a value interface for it. The first LedMeter that
 * is built installs a factory that answers accessibility queries for LedMeter objects with
 * LedMeterAccessible, which reads value and maximum straight from the widget. setValue and
 * setMaximum clamp their input and repaint, and paintEvent lights litSegments() segments from the
 * left.
 */
#include "platform/widgets/LedMeter.h"

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QPainter>

namespace orv::platform {

namespace {

// What a screen reader is told of the meter: a progress bar with its value.
class LedMeterAccessible : public QAccessibleWidget, public QAccessibleValueInterface
{
public:
    explicit LedMeterAccessible(LedMeter* meter) : QAccessibleWidget(meter, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QString text(QAccessible::Text type) const override
    {
        if (type == QAccessible::Value)
            return QStringLiteral("%1%").arg(meter()->value() * 100 / meter()->maximum());
        return QAccessibleWidget::text(type);
    }
    QVariant currentValue() const override { return meter()->value(); }
    // The meter cannot be set through accessibility, so the request is ignored.
    void setCurrentValue(const QVariant&) override {}
    QVariant maximumValue() const override { return meter()->maximum(); }
    QVariant minimumValue() const override { return 0; }
    QVariant minimumStepSize() const override { return 0; }

private:
    LedMeter* meter() const { return static_cast<LedMeter*>(widget()); }
};

QAccessibleInterface* accessibleMeter(const QString& className, QObject* object)
{
    if (className == QLatin1String(LedMeter::staticMetaObject.className()) && object && object->isWidgetType())
        return new LedMeterAccessible(static_cast<LedMeter*>(object));
    return nullptr;
}

} // namespace

LedMeter::LedMeter(QWidget* parent) : QWidget(parent)
{
    // The static initializer runs only on the first construction, so the factory is installed
    // once.
    [[maybe_unused]] static const bool accessible = [] {
        QAccessible::installFactory(accessibleMeter);
        return true;
    }();
}

void LedMeter::setValue(int value)
{
    const int clamped = std::clamp(value, 0, m_maximum);
    // An unchanged value causes no repaint and no accessibility event.
    if (clamped == m_value)
        return;
    m_value = clamped;
    update();
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, m_value);
        QAccessible::updateAccessibility(&event);
    }
}

void LedMeter::setMaximum(int maximum)
{
    // At least 1, because litSegments and the accessible percentage both divide by it.
    m_maximum = std::max(1, maximum);
    m_value = std::min(m_value, m_maximum);
    update();
}

int LedMeter::litSegments() const
{
    // This rounds down: 55 of 100 lights 990 / 100 = 9 segments, and all 18 light only at the
    // maximum.
    return m_value * kSegments / m_maximum;
}

void LedMeter::paintEvent(QPaintEvent*)
{
    // An LED meter in its own colours, like a picture: lit and unlit
    // segments on black read the same under any desktop palette, and no text
    // is drawn on it.
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    const int gap = 1;
    const int inner = width() - 2 * gap;
    const int lit = litSegments();
    for (int i = 0; i < kSegments; ++i) {
        // Each edge is computed from i, so the rounding is spread over the segments; at width 200
        // the inner width is 198, segment 0 covers x 1 to 10 and segment 1 starts at 12.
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

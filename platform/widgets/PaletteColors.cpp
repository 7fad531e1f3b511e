#include "platform/widgets/PaletteColors.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

#include <cmath>

namespace orv::platform {

namespace {

double linearChannel(double value)
{
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

// Applies the derivation again after every palette change of the widget. A
// change it makes itself comes back as one more event that changes nothing.
class RoleDerivation : public QObject
{
public:
    RoleDerivation(QWidget* widget, QPalette::ColorRole role, PaletteDerivation derive)
        : QObject(widget), m_widget(widget), m_role(role), m_derive(std::move(derive))
    {
        widget->installEventFilter(this);
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_widget &&
            (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange))
            apply();
        return false;
    }

private:
    // The palette the widget would have without a role of its own.
    QPalette naturalPalette() const
    {
        if (m_widget->isWindow() || !m_widget->parentWidget())
            return QApplication::palette(m_widget);
        return m_widget->parentWidget()->palette();
    }

    void apply()
    {
        const QBrush brush = m_derive(naturalPalette());
        if (m_widget->palette().brush(m_role) == brush && m_widget->palette().isBrushSet(QPalette::Active, m_role))
            return;
        // Only this role is the widget's own: every other one goes on
        // following the application's palette.
        QPalette palette;
        palette.setBrush(m_role, brush);
        m_widget->setPalette(palette);
    }

    QWidget* m_widget;
    QPalette::ColorRole m_role;
    PaletteDerivation m_derive;
};

} // namespace

double relativeLuminance(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return 0.2126 * linearChannel(rgb.redF()) + 0.7152 * linearChannel(rgb.greenF()) +
           0.0722 * linearChannel(rgb.blueF());
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& wanted, const QColor& background, double minimum)
{
    if (contrastRatio(wanted, background) >= minimum)
        return wanted;
    // Towards whichever end of the scale the background leaves more room.
    const bool darken = contrastRatio(Qt::black, background) >= contrastRatio(Qt::white, background);
    const QColor hsl = wanted.toHsl();
    QColor best = darken ? QColor(Qt::black) : QColor(Qt::white);
    for (int step = 1; step <= 255; ++step) {
        const int lightness = darken ? hsl.lightness() - step : hsl.lightness() + step;
        if (lightness < 0 || lightness > 255)
            break;
        const QColor candidate = QColor::fromHsl(hsl.hslHue(), hsl.hslSaturation(), lightness).toRgb();
        if (contrastRatio(candidate, background) >= minimum) {
            best = candidate;
            break;
        }
    }
    best.setAlpha(wanted.alpha());
    return best;
}

QColor warningTextColor(const QColor& background)
{
    return readableOn(QColor(Qt::red), background);
}

void keepRoleDerived(QWidget* widget, QPalette::ColorRole role, PaletteDerivation derive)
{
    new RoleDerivation(widget, role, std::move(derive));
}

void keepSelectionReadable(QWidget* widget)
{
    // Some styles (Fusion) shade the selection a little lighter towards its
    // top than the colour itself: a margin above what text needs keeps all
    // of it readable.
    constexpr double kSelectionContrast = kMinimumTextContrast * 1.1;
    keepRoleDerived(widget, QPalette::Highlight, [](const QPalette& palette) {
        return readableOn(palette.color(QPalette::Highlight), palette.color(QPalette::HighlightedText),
                          kSelectionContrast);
    });
}

} // namespace orv::platform

#include "platform/widgets/SearchAnimation.h"

#include <QAccessibleWidget>
#include <QPainter>
#include <QtMath>

namespace orv::platform {

namespace {
// Told to a screen reader as what it is: an animation.
QAccessibleInterface* accessibleAnimation(const QString& className, QObject* object)
{
    if (className == QLatin1String(SearchAnimation::staticMetaObject.className()) && object && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Animation);
    return nullptr;
}
} // namespace

SearchAnimation::SearchAnimation(QWidget* parent) : QWidget(parent)
{
    [[maybe_unused]] static const bool accessible = [] {
        QAccessible::installFactory(accessibleAnimation);
        return true;
    }();
    m_timer.setInterval(80);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        m_frame = (m_frame + 1) % kFrames;
        update();
    });
}

void SearchAnimation::setActive(bool on)
{
    if (on) {
        m_timer.start();
    } else {
        m_timer.stop();
        m_frame = kStopFrame;
        update();
    }
}

void SearchAnimation::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect().adjusted(2, 2, -2, -2);
    // The folder.
    const QRectF folder(area.left(), area.top() + area.height() * 0.3, area.width() * 0.6, area.height() * 0.6);
    p.setPen(QPen(QColor(150, 110, 20), 1));
    p.setBrush(QColor(240, 200, 90));
    p.drawRect(folder.adjusted(0, -4, -folder.width() * 0.55, -folder.height() + 2));
    p.drawRect(folder);
    // The glass, on a circle over the folder.
    const double angle = 2 * M_PI * m_frame / kFrames;
    const double r = std::min(area.width(), area.height()) * 0.18;
    const QPointF centre(folder.center().x() + area.width() * 0.15 + r * std::cos(angle),
                         folder.center().y() - area.height() * 0.05 + r * std::sin(angle));
    const double lens = std::min(area.width(), area.height()) * 0.2;
    // The folder keeps its own colours, like an icon; the glass is drawn in
    // the page's text colour over its text background, so it shows on a dark
    // page as well as on a light one.
    QColor glassFill = palette().color(QPalette::Base);
    glassFill.setAlpha(180);
    p.setPen(QPen(palette().color(QPalette::WindowText), 3));
    p.drawLine(centre + QPointF(lens * 0.7, lens * 0.7), centre + QPointF(lens * 1.5, lens * 1.5));
    p.setPen(QPen(palette().color(QPalette::WindowText), 2));
    p.setBrush(glassFill);
    p.drawEllipse(centre, lens, lens);
}

} // namespace orv::platform

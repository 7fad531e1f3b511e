#include "OrvApplication.h"

#include "MessageBoxes.h"
#include "OrvError.h"

#include <QFont>

namespace orv::platform {

OrvApplication::OrvApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // The forms are laid out in pixels for "MS Sans Serif" 8 point. Where it
    // is missing, a face of similar width keeps their texts inside the
    // fixed-size windows (the usual fallback is much wider).
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
                                QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans")});
}

bool OrvApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const OrvError& e) {
        showException(e.message());
    } catch (const std::exception& e) {
        showException(QString::fromLocal8Bit(e.what()));
    }
    return false;
}

void OrvApplication::showException(const QString& message)
{
    MessageBoxes::error(errorBoxText(message));
}

QString errorBoxText(const QString& message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

} // namespace orv::platform

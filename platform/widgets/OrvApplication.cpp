#include "OrvApplication.h"

#include "MessageBoxes.h"
#include "OrvError.h"

namespace orv::platform {

OrvApplication::OrvApplication(int& argc, char** argv) : QApplication(argc, argv) {}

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

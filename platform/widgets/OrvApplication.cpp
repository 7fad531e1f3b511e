#include "platform/widgets/OrvApplication.h"

#include "platform/OrvError.h"
#include "platform/widgets/FormFont.h"
#include "platform/widgets/MessageBoxes.h"

#include <QFont>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QWidget>

namespace orv::platform {

OrvApplication::OrvApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    // The forms are laid out in pixels for "MS Sans Serif" 8 point. Where it
    // is missing, a face of similar width keeps their texts inside the
    // fixed-size windows (the usual fallback is much wider).
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
                                QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans")});
    // Message boxes, dialogs and popups in the forms' face and size.
    setFont(programFont());
    installQtTranslations(QLocale::system());
}

bool OrvApplication::installQtTranslations(const QLocale& desktop)
{
    // Qt's own buttons and dialogs (Yes, No, Cancel, the save and print
    // dialogs) speak the desktop's language, as the platform's own dialogs
    // do; the program's texts are its own and stay as they are.
    auto* translator = new QTranslator(qApp);
    if (!translator->load(desktop, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

bool OrvApplication::notify(QObject* receiver, QEvent* event)
{
    // Each form's stored font, as it is first shown (FormFont.h).
    if (event->type() == QEvent::Polish && receiver->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(receiver);
        if (widget->testAttribute(Qt::WA_SetFont)) {
            const QFont shown = shownFont(widget->font());
            if (shown != widget->font())
                widget->setFont(shown);
        }
    }
    // A backstop only: handlers catch their own failures (reportErrors).
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        showException(error);
    }
    return false;
}

void OrvApplication::showException(const QString& message)
{
    MessageBoxes::error(errorBoxText(message));
}

void OrvApplication::showException(const std::exception& error)
{
    showException(messageOf(error));
}

QString errorBoxText(const QString& message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

} // namespace orv::platform

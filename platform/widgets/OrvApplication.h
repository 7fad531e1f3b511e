#pragma once

#include <QApplication>
#include <QLocale>

#include <exception>
#include <utility>

namespace orv::platform {

// The application object. Handlers report their own failures through
// reportErrors(); an exception that still escapes an event handler is
// caught here as a last resort, shown in the error box, and the program
// goes on waiting for the user.
// Everything is drawn in one face: the forms' stored "MS Sans Serif", or
// where it is missing its stand-in at the stand-in's size (FormFont.h),
// which is also the font of message boxes, dialogs and popups. Qt's own
// texts follow the desktop's language.
class OrvApplication : public QApplication
{
public:
    OrvApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows a message the way the error box does (stop icon, "OK", title =
    // application title), with the full stop rule applied.
    static void showException(const QString& message);
    // The message of an OrvError, else the text of any other exception.
    static void showException(const std::exception& error);

    // Loads Qt's translations (Debian's qt6-translations-l10n) for the
    // desktop's language; the application object does so for the system's
    // locale. False where there are none (English needs none).
    static bool installQtTranslations(const QLocale& desktop);
};

// A full stop is added when the message's last character sorts after ".".
QString errorBoxText(const QString& message);

// Runs an event handler and shows an OrvError or any other std::exception
// that leaves it in the error box, so that no exception crosses Qt's signal
// or event code (Qt leaves that undefined). Every slot, timer or event
// handler that can fail runs through here. False when the handler failed.
template <typename Handler> bool reportErrors(Handler&& handler)
{
    try {
        std::forward<Handler>(handler)();
        return true;
    } catch (const std::exception& error) {
        OrvApplication::showException(error);
    }
    return false;
}

} // namespace orv::platform

#pragma once

#include <QApplication>

namespace orv::platform {

// The application object: an exception that escapes an event handler is
// shown in the error box and the program goes on waiting for the user.
// Everything is drawn in one face: the forms' stored "MS Sans Serif", or
// where it is missing its stand-in at the stand-in's size (FormFont.h),
// which is also the font of message boxes, dialogs and popups.
class OrvApplication : public QApplication
{
public:
    OrvApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows a message the way the error box does (stop icon, "OK", title =
    // application title), with the full stop rule applied.
    static void showException(const QString& message);
};

// A full stop is added when the message's last character sorts after ".".
QString errorBoxText(const QString& message);

} // namespace orv::platform

#pragma once

#include "platform/TestSetting.h"

#include <QList>
#include <QString>

class QWidget;

namespace orv::platform {

// Every message box of the program goes through here, so that tests can
// answer them without a person: in test mode nothing is shown, each box is
// recorded, and questions take their answer from a queue.
class MessageBoxes
{
public:
    enum class Kind { Information, Warning, Question, Error, Plain };

    struct Shown
    {
        Kind kind;
        QString title;
        QString text;
        QString details; // behind "Show Details...", empty for none
    };

    // Information box: title "Information", information icon, one "OK".
    static void information(const QString& text);
    // The same box with details behind Qt's "Show Details..." button.
    static void information(const QString& text, const QString& details);
    // Warning box with one "OK", title "Warning".
    static void warning(const QString& text);
    // Warning box with "Yes" and "No"; true for "Yes".
    static bool warningYesNo(const QString& text);
    // Plain box without icon, titled with the application title, one "OK".
    static void plain(const QString& text);
    // The same box beside `parent` without blocking it: it returns at once,
    // and `parent` (and its modal loop) goes on taking input while the box
    // is open. Recorded as Plain in test mode.
    static void plainAlongside(const QString& text, QWidget* parent);
    // Stop icon, one "OK", titled with the application title.
    static void error(const QString& text);

    // For tests: while true, boxes are recorded instead of shown and
    // questions take their answers from the queue. Every change starts with
    // no recorded boxes and no queued answers.
    static TestSetting<bool>& recordingForTests();
    static void setNextAnswer(bool yes);
    static QList<Shown> takeShown();
    // For tests: called after each box is recorded, e.g. to close a dialog.
    using Listener = void (*)(const Shown&);
    static TestSetting<Listener>& listenerForTests();
};

} // namespace orv::platform

#pragma once

#include "platform/TestSetting.h"

#include <QList>
#include <QString>

class QWidget;

namespace orv::platform {

// The program's file dialogs, in one place so that tests can answer them:
// in test mode nothing is shown, each request is recorded, and the answer
// comes from a queue of file names (an empty name is "Cancel").
class FileDialogs
{
public:
    struct SaveRequest
    {
        QString folder;        // start folder; empty for none
        QString fileName;      // file name shown at the start
        QString defaultSuffix; // added when the user types none
        QString filter;
    };

    // The save dialog, opened in startFolder(request) with the request's
    // file name; returns the chosen full path, or an empty text when the
    // user cancels. An existing file is not questioned.
    static QString getSaveFileName(QWidget* parent, const SaveRequest& request);

    // The folder the save dialog opens in: the request's folder when it
    // exists; otherwise (none given, or one that is gone) the user's
    // documents folder, else the home folder, never the program's working
    // folder.
    static QString startFolder(const SaveRequest& request);

    // For tests: while true, requests are recorded instead of shown and the
    // answers come from the queue. Every change starts with no recorded
    // requests and no queued answers.
    static TestSetting<bool>& recordingForTests();
    static void setNextFileName(const QString& path);
    static QList<SaveRequest> takeRequests();
};

} // namespace orv::platform

#pragma once

// A test's own folder for the program: the executable's path points into it,
// so setup.ini and the trace go there, and message boxes and file dialogs are
// recorded instead of shown. All of it is undone when the object ends, the
// folder removed last.

#include "platform/AppPaths.h"
#include "platform/TestSetting.h"
#include "platform/widgets/FileDialogs.h"
#include "platform/widgets/MessageBoxes.h"

#include <QString>
#include <QTemporaryDir>

namespace orv::testsupport {

class ProgramFolder
{
public:
    // Provided, not defaulted: a test object may hold one as a const member.
    ProgramFolder() {}
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    bool isValid() const { return m_folder.isValid(); }
    QString path() const { return m_folder.path(); }
    QString filePath(const QString& name) const { return m_folder.filePath(name); }

private:
    QTemporaryDir m_folder;
    const platform::TestOverride<bool> m_recordBoxes{platform::MessageBoxes::recordingForTests(), true};
    const platform::TestOverride<bool> m_recordDialogs{platform::FileDialogs::recordingForTests(), true};
    const platform::TestOverride<QString> m_executable{platform::executablePathForTests(),
                                                       m_folder.filePath(QStringLiteral("ferromont-export"))};
};

} // namespace orv::testsupport

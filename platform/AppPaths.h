#pragma once

#include "platform/TestSetting.h"

#include <QString>

namespace orv::platform {

// The running program's file and folder. Settings files, the trace log and
// the installer all live beside the executable; tests point this at a
// folder (or a binary) of their own.
QString executablePath();
QString executableDir();
QString besideExecutable(const QString& fileName);

// For tests: the path executablePath() gives (empty: the real executable).
TestSetting<QString>& executablePathForTests();

} // namespace orv::platform

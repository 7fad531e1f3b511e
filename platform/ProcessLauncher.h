#pragma once

#include <QString>
#include <QStringList>

namespace orv::platform {

// Starts another program that runs on by itself.
class ProcessLauncher
{
public:
    // Starts program with the arguments, detached and in the current working
    // folder, and returns as soon as it has started or failed to start; the
    // program is not waited for and its end is not watched. Each argument
    // reaches the program as one argument, spaces included: no shell
    // splits or quotes them. Returns whether the start succeeded; nothing is
    // shown to the user either way.
    static bool startDetached(const QString& program, const QStringList& arguments);
};

} // namespace orv::platform

/*
 * Wraps QProcess::startDetached and returns its result unchanged.
 */
#include "platform/ProcessLauncher.h"

#include <QProcess>

namespace orv::platform {

bool ProcessLauncher::startDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

} // namespace orv::platform

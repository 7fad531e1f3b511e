/*
 * Makes changed copies of the built ferromont-export inside a temporary folder that the object
 * owns. objcopy replaces or removes the .orv_version section, or strip writes a copy. The tool
 * paths come from the macros ORV_OBJCOPY and ORV_STRIP. Each method returns the copy's path, or an
 * empty string when writing the block file or running the tool fails.
 */
#include "tests/support/BinaryVariants.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

BinaryVariants::BinaryVariants() = default;

QString BinaryVariants::realExecutable()
{
    return qEnvironmentVariable("ORV_BIN_DIR") + QStringLiteral("/ferromont-export");
}

namespace {
// A run succeeds only when it ends within 60 s, exits normally and returns code 0. Otherwise the
// merged output is logged.
bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qWarning("%s %s failed: %s", qPrintable(program), qPrintable(arguments.join(QLatin1Char(' '))),
                 process.readAll().constData());
        return false;
    }
    return true;
}
} // namespace

QString BinaryVariants::runObjcopy(const QString& name, const QStringList& arguments)
{
    const QString output = m_dir.filePath(name);
    if (!run(QStringLiteral(ORV_OBJCOPY), arguments + QStringList{realExecutable(), output}))
        return {};
    return output;
}

QString BinaryVariants::withBlock(const QString& name, const QByteArray& block)
{
    const QString blockFile = m_dir.filePath(name + QStringLiteral(".block"));
    QFile file(blockFile);
    // A short write counts as failure, the same as an open that fails.
    if (!file.open(QIODevice::WriteOnly) || file.write(block) != block.size())
        return {};
    // Closing flushes the block to disk before objcopy reads it.
    file.close();
    return runObjcopy(name, {QStringLiteral("--update-section"), QStringLiteral(".orv_version=") + blockFile});
}

QString BinaryVariants::withoutBlock(const QString& name)
{
    return runObjcopy(name, {QStringLiteral("--remove-section"), QStringLiteral(".orv_version")});
}

QString BinaryVariants::stripped(const QString& name, const QStringList& stripArguments)
{
    const QString output = m_dir.filePath(name);
    if (!run(QStringLiteral(ORV_STRIP), stripArguments + QStringList{QStringLiteral("-o"), output, realExecutable()}))
        return {};
    return output;
}

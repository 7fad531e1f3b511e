#pragma once

#include "discovery/HeadlessSelection.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <optional>

namespace orv::app {

// Exit codes of a run from the command line; --help and the README list them.
enum ExitCode : int {
    kExitDone = 0,
    kExitError = 1,
    kExitRangeRefused = 2,
    kExitOverlap = 3,
    kExitOpenOrders = 4,
    kExitNoServerChosen = 5,
    kExitAnotherExport = 6,
};

// What an export without a window is asked to do.
struct ExportOptions
{
    QString file;
    std::optional<QDate> from;
    std::optional<QDate> to;
    bool sample = false; // "ORV Sample" instead of "ORV Data"
    std::optional<discovery::ServerAddress> server;
    bool allowOverlap = false;
    bool dryRun = false;
};

// The program's command line. Only --export, --help and --version lead
// away from the window; anything else (the positional "sample" and "demo",
// arguments nobody knows) starts the window as before.
class CommandLine
{
public:
    enum class Mode { Window, Help, Version, Export, Invalid };

    // arguments: the whole command line, the program first.
    static CommandLine parse(const QStringList& arguments);

    Mode mode() const { return m_mode; }
    const ExportOptions& options() const { return m_options; }
    // For Invalid: what is wrong, and the exit code (2 for a date that is
    // not a date, 1 otherwise).
    QString error() const { return m_error; }
    int errorExitCode() const { return m_errorExitCode; }

    // --help: usage, options, the exit codes and where the files are.
    static QString helpText();
    // Where this user's settings, the administrator's and the trace are
    // (platform/AppPaths.h).
    static QString filesText();
    // --version: "Ferromont Data Export Utility 2.5.0.<build>" from the
    // version block; empty when the executable carries none.
    static QString versionText();

private:
    void refuse(const QString& error, int exitCode);

    Mode m_mode = Mode::Window;
    ExportOptions m_options;
    QString m_error;
    int m_errorExitCode = kExitError;
};

// "YYYY-MM-DD" and nothing else, a real calendar day; nothing otherwise.
std::optional<QDate> parseIsoDate(const QString& text);

} // namespace orv::app

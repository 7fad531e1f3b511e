/*
 * Entry point that picks a mode from the parsed command line. Every mode but Window runs on a
 * plain QCoreApplication: help, version, an invalid line or a headless export, each writing to
 * standard output or error and returning an exit code. Window mode builds the platform
 * application, sets the title and icon, runs the main form's start-up under the error reporter,
 * and enters the event loop unless start-up asked to end.
 */
#include "app/CommandLine.h"
#include "app/HeadlessExport.h"
#include "app/Main.h"
#include "platform/widgets/OrvApplication.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

namespace {

// Each argument, argv[0] included, is decoded with the local 8-bit codec before parsing.
QStringList argumentsOf(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// --export, --help and --version: no window, no display.
int runWithoutWindow(int argc, char** argv, const orv::app::CommandLine& line)
{
    using orv::app::CommandLine;
    QCoreApplication app(argc, argv);
    QFile out;
    QFile err;
    // Unbuffered, so short messages reach the terminal without an explicit flush.
    out.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered);
    err.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered);
    switch (line.mode()) {
    case CommandLine::Mode::Help:
        out.write(CommandLine::helpText().toUtf8());
        return orv::app::kExitDone;
    case CommandLine::Mode::Version: {
        const QString version = CommandLine::versionText();
        if (version.isEmpty()) {
            err.write("This copy of the program carries no version information.\n");
            return orv::app::kExitError;
        }
        out.write(version.toUtf8() + '\n');
        return orv::app::kExitDone;
    }
    case CommandLine::Mode::Invalid:
        err.write(line.error().toUtf8() + '\n');
        return line.errorExitCode();
    // Only Export reaches here in practice, since main sends Window elsewhere; both leave the
    // switch for the headless run.
    case CommandLine::Mode::Export:
    case CommandLine::Mode::Window:
        break;
    }
    // The export lines of a trial run are many: written through a buffer.
    QFile bufferedOut;
    bufferedOut.open(stdout, QIODevice::WriteOnly);
    return orv::app::runHeadlessExport(line.options(), bufferedOut, err);
}

} // namespace

int main(int argc, char** argv)
{
    const orv::app::CommandLine line = orv::app::CommandLine::parse(argumentsOf(argc, argv));
    // Returning here means no GUI application is ever built, so these modes need no display.
    if (line.mode() != orv::app::CommandLine::Mode::Window)
        return runWithoutWindow(argc, argv, line);

    orv::platform::OrvApplication app(argc, argv);
    setApplicationTitle();
    setApplicationIcon();

    TformMain formMain;
    // Start-up catches nothing itself: an error is shown in the error box
    // like any handler's, and the window still opens.
    orv::platform::reportErrors([&] { formMain.FormCreate(); });
    // A requested end exits with 0 without showing the window.
    if (formMain.terminateRequested())
        return 0;
    formMain.show();
    return app.exec();
}

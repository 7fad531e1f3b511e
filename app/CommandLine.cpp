/*
 * Turns the program's argument list into one of five modes and, for an export, into a filled
 * ExportOptions; it also builds the help, files and version texts. parse registers the shared
 * Options on a QCommandLineParser, then checks help, version and whether an export is asked at
 * all, in that order. Only an export request is checked further, and the first failing check calls
 * refuse, which switches the mode to Invalid and keeps the message and exit code. helpText
 * registers the same Options, so the help lists exactly the names and value names that parse
 * accepts.
 */
#include "app/CommandLine.h"

#include "platform/AppPaths.h"
#include "platform/OrvError.h"
#include "platform/VersionResource.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace orv::app {

namespace {
// The option definitions in one place, built afresh by parse and helpText, so both see the same
// names, descriptions and value names.
struct Options
{
    QCommandLineOption exportFile{QStringLiteral("export"),
                                  QStringLiteral("Export without a window into FILE (Windows-1252, CR LF). The file is "
                                                 "replaced only when the whole export has been written."),
                                  QStringLiteral("FILE")};
    QCommandLineOption from{QStringLiteral("from"),
                            QStringLiteral("First business day to export. Default: the day after the last export date "
                                           "(all earlier days when no export is recorded)."),
                            QStringLiteral("YYYY-MM-DD")};
    QCommandLineOption to{QStringLiteral("to"),
                          QStringLiteral("Last business day to export. Default: the day before the current business "
                                         "day."),
                          QStringLiteral("YYYY-MM-DD")};
    QCommandLineOption sample{QStringLiteral("sample"), QStringLiteral("Export the sample data (\"ORV Sample\").")};
    QCommandLineOption server{QStringLiteral("server"),
                              QStringLiteral("The database server, port 22007 unless given. Default: ORVDS.ini "
                                             "(LocalServer, ServerIP; see Files), else a search on the network."),
                              QStringLiteral("ADDRESS[:PORT]")};
    QCommandLineOption allowOverlap{QStringLiteral("allow-overlap"),
                                    QStringLiteral("Export even when the first day is on or before the last export "
                                                   "date.")};
    QCommandLineOption dryRun{QStringLiteral("dry-run"),
                              QStringLiteral("Write the export lines to standard output, byte for byte as the file "
                                             "would hold them. No file is written, the last export date stays.")};
    QCommandLineOption help{QStringList{QStringLiteral("h"), QStringLiteral("help")},
                            QStringLiteral("Show this help and the exit codes.")};
    QCommandLineOption version{QStringList{QStringLiteral("v"), QStringLiteral("version")},
                               QStringLiteral("Show the program's version.")};

    void addTo(QCommandLineParser& parser) const
    {
        // With ParseAsLongOptions a single-dash word such as "-export" is read as the long option
        // rather than as a run of one-letter options; that is why the scan for an export request
        // below also accepts "-export".
        parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
        parser.addOptions({exportFile, from, to, sample, server, allowOverlap, dryRun, help, version});
    }
};
} // namespace

// The pattern pins the exact ten-character shape; fromString then refuses days that do not exist,
// so "2026-02-30" passes the pattern but fails isValid and gives nullopt.
std::optional<QDate> parseIsoDate(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

// Does not stop parse by itself: every caller returns right after, so the first failing check is
// the one reported, and Invalid replaces the Export mode already set.
void CommandLine::refuse(const QString& error, int exitCode)
{
    m_mode = Mode::Invalid;
    m_error = error;
    m_errorExitCode = exitCode;
}

CommandLine CommandLine::parse(const QStringList& arguments)
{
    CommandLine line;
    const Options o;
    QCommandLineParser parser;
    o.addTo(parser);
    // The result is kept but not acted on yet: a bad or unknown option only matters once an export
    // is known to be asked, and a window run ignores it.
    const bool parsed = parser.parse(arguments);

    // Help wins over everything, even a failed parse or an export request; version comes next.
    if (parser.isSet(o.help)) {
        line.m_mode = Mode::Help;
        return line;
    }
    if (parser.isSet(o.version)) {
        line.m_mode = Mode::Version;
        return line;
    }
    // "--export" at the end has no value and is not "set", but it still asks
    // for an export, not for the window.
    const bool exportAsked = parser.isSet(o.exportFile) ||
                             std::any_of(arguments.begin() + std::min<qsizetype>(1, arguments.size()), arguments.end(),
                                         [](const QString& a) {
                                             // The scan starts after the program name, and at
                                             // begin() when the list is empty. The "=" form is
                                             // caught whatever the parser made of an empty value,
                                             // so "--export=" also counts as an export request.
                                             return a == QLatin1String("--export") || a == QLatin1String("-export") ||
                                                    a.startsWith(QLatin1String("--export="));
                                         });
    // Without an export request the window starts, even when the parser found an error.
    if (!exportAsked)
        return line; // the window, whatever else the line holds

    line.m_mode = Mode::Export;
    // Parse errors are reported only now, for an export; the parser's own text names the unknown
    // option or the missing value.
    if (!parsed) {
        line.refuse(parser.errorText() + QStringLiteral(" See --help."), kExitError);
        return line;
    }
    // The window reads positionals such as "sample"; an export refuses them and points to --sample
    // instead.
    if (!parser.positionalArguments().isEmpty()) {
        line.refuse(QStringLiteral("Unexpected argument \"%1\" (use --sample for the sample data). See --help.")
                        .arg(parser.positionalArguments().constFirst()),
                    kExitError);
        return line;
    }
    // QCommandLineParser::value returns the last of several values; refusing repeats keeps a
    // doubled --from or --to from silently taking the later day.
    for (const QCommandLineOption* option : {&o.exportFile, &o.from, &o.to, &o.server}) {
        if (parser.values(*option).size() > 1) {
            line.refuse(QStringLiteral("--%1 is given more than once.").arg(option->names().constFirst()), kExitError);
            return line;
        }
    }

    ExportOptions& options = line.m_options;
    options.file = parser.value(o.exportFile);
    // Empty covers "--export" at the end of the line, which is not set and so has an empty value,
    // as well as "--export=".
    if (options.file.isEmpty()) {
        line.refuse(QStringLiteral("--export needs the name of the export file."), kExitError);
        return line;
    }
    // An absent option leaves its optional empty, and runHeadlessExport then uses the default
    // range for that end.
    for (auto [option, target] : {std::pair{&o.from, &options.from}, std::pair{&o.to, &options.to}}) {
        if (!parser.isSet(*option))
            continue;
        const QString text = parser.value(*option);
        *target = parseIsoDate(text);
        if (!*target) {
            // A date that is not a date exits with 2, the range-refused code, while the other
            // command-line errors exit with 1.
            line.refuse(QStringLiteral("--%1 \"%2\" is not a date: give it as YYYY-MM-DD, for example 2026-11-30.")
                            .arg(option->names().constFirst(), text),
                        kExitRangeRefused);
            return line;
        }
    }
    options.sample = parser.isSet(o.sample);
    options.allowOverlap = parser.isSet(o.allowOverlap);
    options.dryRun = parser.isSet(o.dryRun);
    // ServerAddress::parse signals a bad address by throwing OrvError; its message becomes the
    // refusal, with exit code 1.
    if (parser.isSet(o.server)) {
        try {
            options.server = discovery::ServerAddress::parse(parser.value(o.server));
        } catch (const OrvError& e) {
            line.refuse(e.message(), kExitError);
            return line;
        }
    }
    return line;
}

QString CommandLine::helpText()
{
    const Options o;
    QCommandLineParser parser;
    o.addTo(parser);
    parser.setApplicationDescription(
        QStringLiteral("Ferromont Data Export Utility: exports the completed orders of the POS data to the "
                       "Ferromont inventory software.\n"
                       "Without --export, --help or --version the program opens its window; the arguments "
                       "\"sample\" (first) and \"demo\" (second) then select the sample data.\n\n"
                       "  ferromont-export --export FILE [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--sample]\n"
                       "                   [--server ADDRESS[:PORT]] [--allow-overlap] [--dry-run]\n"
                       "  ferromont-export --help\n"
                       "  ferromont-export --version"));
    QString text = parser.helpText();
    // The parser's usage line names the running executable; without a multiline flag ^ anchors at
    // the start of the text, so only the first word after "Usage: " is replaced, and the help
    // reads the same whatever the file is called.
    text.replace(QRegularExpression(QStringLiteral("^Usage: \\S+")), QStringLiteral("Usage: ferromont-export"));
    text += QStringLiteral("\nExit codes:\n"
                           "  0  done: the file is written and the last export date is set to the last day\n"
                           "  1  error: database, file, server or command-line error (message on stderr)\n"
                           "  2  range refused: a date that is not YYYY-MM-DD, the first day after the last,\n"
                           "     or the last day not before the current business day\n"
                           "  3  overlap: the first day is on or before the last export date (see --allow-overlap)\n"
                           "  4  open orders in the range: they are listed on stderr\n"
                           "  5  no server chosen: a person would have to choose, or no server answered\n"
                           "  6  another export of the same data is running on the server\n");
    text += filesText();
    return text;
}

QString CommandLine::filesText()
{
    using namespace platform;
    // Only the folders are shown, taken from the full paths of the settings and trace files.
    const QString settings = QFileInfo(userSettingsFile(QStringLiteral("ORVDS.ini"))).absolutePath();
    const QString log = QFileInfo(logFile(QStringLiteral("SDTraceLog.txt"))).absolutePath();
    QString text = QStringLiteral("\nFiles, for this user:\n");
    if (keepsFilesBesideExecutable())
        text += QStringLiteral("  beside the program, in a folder of the user's own: %1\n").arg(executableDir());
    text += QStringLiteral("  ORVDS.ini (the server: the window saves it, an export without a window only\n"
                           "  reads it) and setup.ini (the window's last export file) in %1\n")
                .arg(settings);
    // The administrator's folders are listed only when the platform reports any.
    const QStringList shared = sharedSettingsFolders();
    if (!shared.isEmpty())
        text += QStringLiteral("  the administrator's ORVDS.ini and setup.ini, read while the user has none:\n"
                               "  the first of %1 that has them\n")
                    .arg(shared.join(QStringLiteral(", ")));
    text += QStringLiteral("  SDTraceLog.txt (the trace of the last network search) in %1\n").arg(log);
    return text;
}

// Empty when the executable has no version block or an empty file version. The name comes from the
// first translation's ProductName, with a fixed name when that entry is missing.
QString CommandLine::versionText()
{
    const platform::VersionResource running = platform::VersionResource::ofExecutable();
    const QString fileVersion = running.fileVersion();
    if (!running.hasVersionInfo() || fileVersion.isEmpty())
        return {};
    const QString name = running.value(running.firstTranslation(), QStringLiteral("ProductName"))
                             .value_or(QStringLiteral("Ferromont Data Export Utility"));
    return name + QLatin1Char(' ') + fileVersion;
}

} // namespace orv::app

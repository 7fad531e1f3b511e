/*
 * Runs an export without a window. runHeadlessExport connects the data module through a server
 * selection built from the options; runConnected works out the date range and hands the run to
 * ExportProcedure, and CommandLineHost answers the procedure's questions by writing to the two
 * devices instead of asking a person. exitCodeOf maps each procedure outcome onto an exit code.
 * Messages go to err; completion lines go to out, except in a trial run, where out carries only
 * the export bytes.
 */
#include "app/HeadlessExport.h"

#include "data/BusinessDay.h"
#include "data/dmORVMain.h"
#include "discovery/HeadlessSelection.h"
#include "export/ExportChecks.h"
#include "export/ExportProcedure.h"
#include "export/OpenOrdersReport.h"
#include "platform/DateTimeValue.h"
#include "platform/OrvError.h"
#include "platform/PrintableText.h"
#include "platform/db/Query.h"

#include <QIODevice>

namespace orv::app {

namespace {

void writeLine(QIODevice& device, const QString& text)
{
    // Messages carry the server's and the network's text: nothing reaches
    // the terminal as a control sequence, and only the message's own line
    // feeds break lines.
    device.write(platform::printable(text, true).toUtf8() + '\n');
}

// Each entry becomes its own line, since writeLine appends one line feed per call.
void writeLines(QIODevice& device, const QStringList& lines)
{
    for (const QString& line : lines)
        writeLine(device, line);
}

// 0 means no date recorded; for example a last export date that was never set prints "none"
// instead of whatever calendar day the value 0 maps to.
QString isoDate(double day)
{
    return day == 0 ? QStringLiteral("none") : platform::dateOf(day).toString(QStringLiteral("yyyy-MM-dd"));
}

// The procedure's questions answered from the command line's options.
class CommandLineHost : public exporting::ExportProcedure::Host
{
public:
    // Keeps references only: in runConnected the options, dates and devices outlive the
    // procedure's run.
    CommandLineHost(const ExportOptions& options, const exporting::ExportRunDates& dates, QIODevice& out,
                    QIODevice& err)
        : m_options(options), m_dates(dates), m_out(out), m_err(err)
    {
    }

    // The three dates are echoed so a scheduled job's log shows which range was refused and
    // against which business day.
    void rangeRefused(const QString& message) override
    {
        writeLine(m_err, message);
        writeLine(m_err,
                  QStringLiteral("Range asked: %1 to %2; current business day: %3.")
                      .arg(isoDate(m_dates.startDate), isoDate(m_dates.endDate), isoDate(m_dates.currentBusinessDay)));
    }

    // With --allow-overlap the answer is yes and nothing is written; otherwise the window's
    // warning lines are trimmed and joined into a single line, and the false answer stops the run.
    bool confirmOverlap(double lastExportDate) override
    {
        if (m_options.allowOverlap)
            return true;
        QStringList lines = exporting::overlapWarningLines();
        for (QString& line : lines)
            line = line.trimmed();
        writeLine(m_err, lines.join(QLatin1Char(' ')));
        writeLine(m_err, QStringLiteral("Last export date: %1; first day asked: %2. Give --allow-overlap to export "
                                        "these days again.")
                             .arg(isoDate(lastExportDate), isoDate(m_dates.startDate)));
        return false;
    }

    void openOrdersFound(db::Query& query) override
    {
        writeLine(m_err, QStringLiteral("Open orders in the range stop the export: close or void them, then export "
                                        "again."));
        for (const QString& line : exporting::buildOpenOrdersReport(query))
            writeLine(m_err, line);
    }

    void anotherExportRunning(const QString& message) override { writeLine(m_err, message); }

    // A trial run names no file and passes out as the device, so the export lines go to standard
    // output; a real run gives only the file name.
    std::optional<exporting::ExportDestination> prepareDestination() override
    {
        if (m_options.dryRun)
            return exporting::ExportDestination{QString(), &m_out};
        return exporting::ExportDestination{m_options.file};
    }

    // In a trial run standard output holds only the export bytes, so every summary line, including
    // the decimal symbol and the left-out lines, goes to err.
    void completed(const exporting::ExportCounts& counts) override
    {
        if (m_options.dryRun) {
            writeLine(m_err, QStringLiteral("Trial run: no file written, the last export date is unchanged. PLU "
                                            "Codes: %1, Order Items: %2.")
                                 .arg(counts.pluCodes)
                                 .arg(counts.orderItems));
            // Standard output holds the file's bytes: the figures follow the
            // trial run's text on standard error.
            writeLine(m_err, exporting::decimalSymbolLine(counts.decimalSymbol));
            writeLines(m_err, exporting::leftOutLines(counts.leftOut, counts.decimalSymbol));
            return;
        }
        writeLine(m_out, exporting::completionText(counts));
        // What the window's completion box shows behind "Show Details...".
        writeLines(m_out, exporting::completionDetails(counts, m_options.file));
    }

private:
    const ExportOptions& m_options;
    const exporting::ExportRunDates& m_dates;
    QIODevice& m_out;
    QIODevice& m_err;
};

// Both cancel outcomes count as errors; Completed falls out of the switch to kExitDone.
int exitCodeOf(exporting::ExportProcedure::Outcome outcome)
{
    using Outcome = exporting::ExportProcedure::Outcome;
    switch (outcome) {
    case Outcome::RangeRefused:
        return kExitRangeRefused;
    case Outcome::OverlapRefused:
        return kExitOverlap;
    case Outcome::OpenOrders:
        return kExitOpenOrders;
    case Outcome::AnotherExportRunning:
        return kExitAnotherExport;
    case Outcome::Cancelled:
    case Outcome::WalkCancelled:
        return kExitError; // the command line always has its destination, and its walk no cancel
    case Outcome::Completed:
        break;
    }
    return kExitDone;
}

int runConnected(TDataModuleMain& dataModule, const ExportOptions& options, QIODevice& out, QIODevice& err)
{
    // A newer registered build only produces a warning; the export still goes on.
    if (dataModule.UpdateAvailable())
        writeLine(err, QStringLiteral("A newer build of this program is registered on the server; open the "
                                      "program's window to install it. This export goes on with the running build."));

    const double businessDay = data::LoadCurrentBusinessDay(dataModule);
    const double lastExport =
        exporting::readLastExportDate([&dataModule](const QString& name) { return dataModule.GetDateOption(name); });
    const exporting::ExportRunDates defaults = exporting::defaultExportRange(businessDay, lastExport);
    // Applies only when neither date is given and an export is recorded. If the last export is the
    // day before the business day, the default start is the business day and the end is the day
    // before it, so start > end and the run ends with 0. With no recorded export the procedure
    // itself judges the range.
    if (!options.from && !options.to && lastExport != 0 && defaults.startDate > defaults.endDate) {
        // The last export already reaches the day before the business day (a
        // day the site was closed, or the window exported first): the
        // scheduled run has done its job, nothing failed.
        writeLine(options.dryRun ? err : out,
                  QStringLiteral("Nothing to export: everything up to %1 has been exported.").arg(isoDate(lastExport)));
        return kExitDone;
    }

    exporting::ExportRunDates dates;
    // A given date replaces only its own end of the default range; with only --to, the default
    // start is kept.
    dates.startDate = options.from ? platform::dateValue(*options.from) : defaults.startDate;
    dates.endDate = options.to ? platform::dateValue(*options.to) : defaults.endDate;
    dates.currentBusinessDay = businessDay;

    db::Query query;
    CommandLineHost host(options, dates, out, err);
    // Stays empty in a trial run, so the procedure has no way to store the last export date.
    exporting::DateOptionSetter setDate;
    if (!options.dryRun)
        setDate = [&dataModule](const QString& name, double value) { dataModule.SetDateOption(name, value); };
    // The overlap check reads the last export date again, under the export lock.
    const exporting::DateOptionGetter getDate = [&dataModule](const QString& name) {
        return dataModule.GetDateOption(name);
    };
    exporting::ExportProcedure procedure(query, host, getDate, setDate);
    // Its answers are given in advance: the lock comes before the checks.
    // A trial run writes and records nothing, and takes none.
    procedure.setExportLock(options.dryRun ? exporting::ExportProcedure::ExportLock::None
                                           : exporting::ExportProcedure::ExportLock::BeforeChecks);
    return exitCodeOf(procedure.run(dates));
}

} // namespace

int runHeadlessExport(const ExportOptions& options, QIODevice& out, QIODevice& err)
{
    try {
        TDataModuleMain dataModule;
        DataModuleMain = &dataModule; // the program-wide holder, as in the window
        // The lambda only forwards to the selection object, which keeps the result and the servers
        // that answered for the failure report below.
        discovery::HeadlessSelection selection(options.server);
        const ServerSelector selectServer = [&selection](const QString& code, db::Session& session, QString& name,
                                                         QString& message) {
            return selection(code, session, name, message);
        };
        const QString dataName = options.sample ? QStringLiteral("ORV Sample") : QStringLiteral("ORV Data");
        // Only a NoServerChosen result gives exit 5 and the list of servers that answered; any
        // other connect failure exits with 1 after its message.
        if (!dataModule.Connect(selectServer, dataName)) {
            writeLine(err, dataModule.connectError());
            if (selection.result() != discovery::HeadlessSelection::Result::NoServerChosen)
                return kExitError;
            const QStringList answered = selection.answeredServers();
            if (!answered.isEmpty()) {
                writeLine(err, QStringLiteral("Servers that answered (name, address, port):"));
                for (const QString& line : answered)
                    writeLine(err, line);
            }
            return kExitNoServerChosen;
        }
        return runConnected(dataModule, options, out, err);
    } catch (const std::exception& e) {
        writeLine(err, messageOf(e));
    }
    return kExitError;
}

} // namespace orv::app

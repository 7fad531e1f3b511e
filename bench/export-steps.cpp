// Where the time of a whole command-line export goes: the steps of
// ferromont-export --export, each timed on its own, in the program's order
// and with the program's own parts (data module, server selection, export
// lock, queries, walk, file, date).
//
//   connect           server chosen (given), session and both databases
//   update_check      the registered build compared with this one
//   business_day      the current business day and the last export date
//   lock              the export lock taken
//   open_orders       the open-orders count of the range
//   left_out          the left-out count alone, as it ran before the export
//                     query until now (its cost when nothing hides it)
//   first_row         the export query opened, up to its first row
//   walk              the rows walked into the export file
//   commit            the file put in place, synced
//   date              the last export date stored, the lock given back, the
//                     previous file dropped
//   parallel_walk     the export as it runs now: the export query walked
//                     into a file with the left-out count beside it, from
//                     the open to the last row and both counts in (after
//                     the steps above, on the same connection)
//   parallel_extra    parallel_walk less first_row, walk and commit: what
//                     the left-out count still adds to the wait
//
// Prints one line of key=value pairs, seconds.
//
//   orv-export-steps HOST PORT DATABASE START END FILE   (dates as YYYY-MM-DD)
#include "data/BusinessDay.h"
#include "data/ObjectNames.h"
#include "data/dmORVMain.h"
#include "discovery/HeadlessSelection.h"
#include "export/ExportChecks.h"
#include "export/ExportFormat.h"
#include "export/ExportProcedure.h"
#include "export/QueryExportRows.h"
#include "platform/DateTimeValue.h"
#include "platform/OrvError.h"
#include "platform/SafeTextFileWriter.h"
#include "platform/db/Database.h"
#include "platform/db/NamedLock.h"
#include "platform/db/Query.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <optional>

using namespace orv;

namespace {

class Steps
{
public:
    Steps() { m_clock.start(); }
    // Seconds since the last mark, under `name`.
    void mark(const char* name)
    {
        const qint64 now = m_clock.nsecsElapsed();
        m_line += QStringLiteral(" %1=%2").arg(QString::fromLatin1(name)).arg(double(now - m_last) / 1e9, 0, 'f', 6);
        m_seconds[QString::fromLatin1(name)] = double(now - m_last) / 1e9;
        m_last = now;
    }
    double seconds(const char* name) const { return m_seconds.value(QString::fromLatin1(name)); }
    void add(const char* name, double value)
    {
        m_line += QStringLiteral(" %1=%2").arg(QString::fromLatin1(name)).arg(value, 0, 'f', 6);
    }
    QString line() const { return m_line.trimmed(); }
    void restart() { m_last = m_clock.nsecsElapsed(); }

private:
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    QString m_line;
    QHash<QString, double> m_seconds;
};

void run(const QString& host, int port, const QString& dataName, double start, double end, const QString& path)
{
    Steps steps;
    TDataModuleMain dataModule;
    DataModuleMain = &dataModule;
    discovery::ServerAddress address;
    address.address = host;
    address.port = port;
    discovery::HeadlessSelection selection(address);
    const ServerSelector selectServer = [&selection](const QString& code, db::Session& session, QString& name,
                                                     QString& message) {
        return selection(code, session, name, message);
    };
    if (!dataModule.Connect(selectServer, dataName))
        throw OrvError(dataModule.connectError());
    steps.mark("connect");
    dataModule.UpdateAvailable();
    steps.mark("update_check");
    data::LoadCurrentBusinessDay(dataModule);
    exporting::readLastExportDate([&dataModule](const QString& name) { return dataModule.GetDateOption(name); });
    steps.mark("business_day");
    db::Database* database = db::Database::find(data::kAppDatabaseName, data::kAppSessionName);
    if (!database)
        throw OrvError(QStringLiteral("no database \"%1\"").arg(data::kAppDatabaseName));
    db::NamedLock lock(database->session(), exporting::ExportProcedure::exportLockName(database->remoteDatabase()));
    if (!lock.tryAcquire())
        throw OrvError(QStringLiteral("another export holds the export lock"));
    steps.mark("lock");
    db::Query query;
    exporting::CountOpenOrders(query, start, end);
    steps.mark("open_orders");
    db::Query leftOutQuery;
    exporting::LeftOutFigures figures;
    exporting::countLeftOutOnServer(leftOutQuery, start, end, figures);
    steps.mark("left_out");
    exporting::OpenExportQuery(query, start, end);
    exporting::QueryExportRows rows(query);
    rows.first();
    steps.mark("first_row");
    exporting::ExportProgress progress;
    exporting::WalkOptions options;
    options.progress = &progress;
    options.countLeftOut = true;
    std::optional<platform::SafeTextFileWriter> file(std::in_place, path);
    exporting::walkExport(
        rows, [&file](const exporting::ExportLine& line) { file->writeLine(line.text); },
        exporting::regionalDecimalSymbol(), options);
    steps.mark("walk");
    file->commit();
    steps.mark("commit");
    dataModule.SetDateOption(exporting::kLastExportDateOption, end);
    lock.release();
    file->dropPrevious();
    file.reset();
    steps.mark("date");

    // The export as it runs now, the left-out count beside the export query.
    exporting::walkExportQuery(query, leftOutQuery, start, end, progress,
                               [&](exporting::ExportRowSource& walked, const exporting::WalkOptions& walkOptions) {
                                   return exporting::writeExportFile(walked, path, walkOptions);
                               });
    query.close();
    steps.mark("parallel_walk");
    steps.add("parallel_extra", steps.seconds("parallel_walk") - steps.seconds("first_row") - steps.seconds("walk") -
                                    steps.seconds("commit"));
    std::printf("%s\n", qPrintable(steps.line()));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 7) {
        std::fprintf(stderr, "usage: orv-export-steps HOST PORT DATABASE START END FILE\n");
        return 2;
    }
    try {
        run(args[1], args[2].toInt(), args[3], platform::dateValue(QDate::fromString(args[4], Qt::ISODate)),
            platform::dateValue(QDate::fromString(args[5], Qt::ISODate)), args[6]);
    } catch (const OrvError& e) {
        std::fprintf(stderr, "orv-export-steps: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}

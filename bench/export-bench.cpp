// Runs the export walk (the export query, streamed, into an export file)
// without a window and reports rows, time and peak resident memory.
//
//   orv-export-bench HOST PORT DATABASE START END FILE
//   orv-export-bench --sql START END     (prints the export query's lines)
//   (dates as YYYY-MM-DD)
#include "export/ExportQueries.h"
#include "export/ExportWalk.h"
#include "export/QueryExportRows.h"
#include "platform/DateTimeValue.h"
#include "platform/OrvError.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"

#include "bench/PeakMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

using namespace orv;

namespace {

// Counts the rows the walk moves over, skipped ones included.
class CountingRows : public exporting::QueryExportRows
{
public:
    using QueryExportRows::QueryExportRows;
    qint64 rows = 0;
    void next() override
    {
        ++rows;
        QueryExportRows::next();
    }
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QStringLiteral("--sql")) {
        const QStringList lines =
            exporting::ExportSql(QDate::fromString(args[2], Qt::ISODate), QDate::fromString(args[3], Qt::ISODate));
        std::printf("%s\n", qPrintable(lines.join(QLatin1Char('\n'))));
        return 0;
    }
    if (args.size() != 7) {
        std::fprintf(stderr, "usage: orv-export-bench HOST PORT DATABASE START END FILE\n");
        return 2;
    }
    try {
        db::Session session(QStringLiteral("RemoteSession"));
        session.setRemoteAddress(args[1]);
        session.setRemotePort(args[2].toInt());
        session.setRemoteUser(QStringLiteral("ORV User"));
        session.setRemotePassword(QStringLiteral("hobtral"));
        db::Database database(QStringLiteral("AppDatabase"));
        database.setSessionName(QStringLiteral("RemoteSession"));
        database.setRemoteDatabase(args[3]);
        database.connect();
        const double start = platform::dateValue(QDate::fromString(args[4], Qt::ISODate));
        const double end = platform::dateValue(QDate::fromString(args[5], Qt::ISODate));

        QElapsedTimer timer;
        timer.start();
        db::Query query;
        exporting::OpenExportQuery(query, start, end);
        CountingRows rows(query);
        // Walked as the window walks it: watched for progress and cancel, with
        // the tally of what the file leaves out.
        exporting::ExportProgress progress;
        exporting::WalkOptions options;
        options.progress = &progress;
        options.countLeftOut = true;
        const exporting::ExportCounts counts = exporting::WriteExportFile(rows, args[6], options);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        // Seconds through Qt, with a decimal point whatever the C library's locale.
        std::printf("rows=%lld items=%lld plu_codes=%lld seconds=%s peak_rss_kib=%ld\n",
                    static_cast<long long>(rows.rows), static_cast<long long>(counts.orderItems),
                    static_cast<long long>(counts.pluCodes), qPrintable(QString::number(seconds, 'f', 3)),
                    peakRssKiB());
    } catch (const OrvError& e) {
        std::fprintf(stderr, "orv-export-bench: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}

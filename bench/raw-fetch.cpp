// The physical limit of the export walk: the export query of a range,
// streamed over a connection opened exactly as a streaming query opens its
// own (same session settings and client flags), every row fetched with
// mysql_fetch_row and thrown away. Times the same span as orv-export-bench:
// from opening the connection to the last row.
//
//   orv-raw-fetch HOST PORT DATABASE START END     (dates as YYYY-MM-DD)
//
// The one program outside platform/db that calls the client library: what
// it measures is the client library itself.
#include "export/ExportQueries.h"
#include "platform/DateTimeValue.h"
#include "platform/OrvError.h"
#include "platform/db/Connection.h"

#include "bench/Fixed.h"
#include "bench/PeakMemory.h"
#include "bench/ProcessCpu.h"
#include "tests/common/ProgramLogin.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <mysql.h>

#include <cstdio>

using namespace orv;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 6) {
        std::fprintf(stderr, "usage: orv-raw-fetch HOST PORT DATABASE START END\n");
        return 2;
    }
    try {
        testsupport::ProgramLogin login(args[1], args[2].toInt(), args[3]);
        const QByteArray sql =
            exporting::exportSql(QDate::fromString(args[4], Qt::ISODate), QDate::fromString(args[5], Qt::ISODate))
                .join(u'\n')
                .toUtf8();

        const double cpuBefore = processCpuSeconds();
        QElapsedTimer timer;
        timer.start();
        const std::unique_ptr<db::Connection> connection = login.session.openExtraConnection();
        connection->useDatabase(login.database.remoteDatabase());
        MYSQL* mysql = connection->handle();
        if (mysql_real_query(mysql, sql.constData(), static_cast<unsigned long>(sql.size())) != 0)
            throw OrvError(connection->lastError());
        MYSQL_RES* result = mysql_use_result(mysql);
        if (!result)
            throw OrvError(connection->lastError());
        long long rows = 0;
        double firstRowSeconds = 0;
        if (mysql_fetch_row(result)) {
            firstRowSeconds = double(timer.nsecsElapsed()) / 1e9;
            ++rows;
            while (mysql_fetch_row(result))
                ++rows;
        }
        const QString error = mysql_errno(mysql) != 0 ? connection->lastError() : QString();
        mysql_free_result(result);
        if (!error.isEmpty())
            throw OrvError(error);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        std::printf("rows=%lld open_s=%s seconds=%s cpu_s=%s peak_rss_kib=%ld\n", rows,
                    fixed(firstRowSeconds, 3).constData(), fixed(seconds, 3).constData(),
                    fixed(processCpuSeconds() - cpuBefore, 3).constData(), peakRssKiB());
    } catch (const OrvError& e) {
        std::fprintf(stderr, "orv-raw-fetch: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}

// Walks a large result forward only and reports the peak resident memory,
// to show that a streamed walk does not grow with the number of rows.
//
//   orv-query-walk HOST PORT ROWS [--buffered]
#include "platform/OrvError.h"
#include "platform/db/Query.h"

#include "bench/PeakMemory.h"
#include "tests/common/ProgramLogin.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

using namespace orv::db;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: orv-query-walk HOST PORT ROWS [--buffered]\n");
        return 2;
    }
    const bool buffered = args.contains(QStringLiteral("--buffered"));
    try {
        orv::testsupport::ProgramLogin login(args[1], args[2].toInt(), QStringLiteral("ORV Data"));
        const long before = peakRssKiB();

        Query q;
        q.setDatabaseName(QStringLiteral("AppDatabase"));
        q.setSessionName(QStringLiteral("RemoteSession"));
        q.setUnidirectional(!buffered);
        // Rows shaped like export rows: a code, two integers, an amount, a text.
        q.sql() << QStringLiteral("SELECT CONCAT('PLU', seq % 997) AS \"PLU Code\", seq % 4 AS \"Portion Size\",")
                << QStringLiteral("  1 AS \"Multiple Portion\", CAST(seq * 0.0125 AS DECIMAL(19,4)) AS \"Amount\",")
                << QStringLiteral(
                       "  seq % 5 AS \"Quantity\", 'Cheeseburger with extra pickles' AS \"Receipt Description\"")
                << QStringLiteral("FROM seq_1_to_%1").arg(args[3].toLongLong());
        QElapsedTimer timer;
        timer.start();
        q.open();
        Field& plu = q.fieldByName(QStringLiteral("PLU Code"));
        Field& portion = q.fieldByName(QStringLiteral("Portion Size"));
        Field& amount = q.fieldByName(QStringLiteral("Amount"));
        Field& quantity = q.fieldByName(QStringLiteral("Quantity"));
        Field& description = q.fieldByName(QStringLiteral("Receipt Description"));
        qint64 rows = 0, total = 0, quantities = 0;
        qsizetype textLength = 0;
        for (q.first(); !q.eof(); q.next()) {
            textLength += plu.asString().size() + description.asString().size();
            quantities += quantity.asInteger() + portion.asInteger();
            total += amount.asCurrency().value;
            ++rows;
        }
        q.close();
        // Seconds through Qt, with a decimal point whatever the C library's locale.
        std::printf("mode=%s rows=%lld seconds=%s peak_rss_kib=%ld rss_before_walk_kib=%ld checksum=%lld/%lld/%lld\n",
                    buffered ? "buffered" : "streamed", static_cast<long long>(rows),
                    qPrintable(QString::number(timer.elapsed() / 1000.0, 'f', 3)), peakRssKiB(), before,
                    static_cast<long long>(total), static_cast<long long>(quantities),
                    static_cast<long long>(textLength));
    } catch (const orv::OrvError& e) {
        std::fprintf(stderr, "orv-query-walk: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}

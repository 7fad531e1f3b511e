// Runs the export walk (the export query, streamed, into an export file)
// without a window and reports rows, time, processor time and peak resident
// memory. With --profile, the same walk runs over a row source that stamps
// every call the walk makes, and the time is split by what happens between
// the stamps.
//
//   orv-export-bench [--profile] HOST PORT DATABASE START END FILE
//   orv-export-bench --sql START END     (prints the export query's lines)
//   (dates as YYYY-MM-DD)
#include "DateTimeValue.h"
#include "ExportFormat.h"
#include "ExportQueries.h"
#include "ExportWalk.h"
#include "OrvError.h"
#include "QueryExportRows.h"
#include "TextFile.h"
#include "db/Database.h"
#include "db/Query.h"
#include "db/Session.h"

#include "PeakMemory.h"
#include "ProcessCpu.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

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

// A cheap clock for stamps taken several times a row: the time-stamp
// counter where there is one.
inline std::uint64_t stamp()
{
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    return std::uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

// Where the walk's time goes.
enum Phase {
    Fetch,         // first, next and eof: the client library's read, waiting for the server included
    DecodeText,    // "Receipt Description" and "PLU Code" read as text
    DecodeNumbers, // the integers and "Amount" read
    SkipRule,      // from the description to the next call: IsNoModifier
    GroupChange,   // from the code to the next call, when no line is written: comparing the codes
    Arithmetic,    // multiplier, portion factor, quantity sum, RoundToCents and the amount sum
    Formatting,    // a group's line formed (from the last call to the line handed over)
    Writing,       // the line encoded and written, and the file's commit
    PhaseCount
};

constexpr std::array<const char*, PhaseCount> phaseKeys = {"fetch",        "decode_text", "decode_numbers", "skip_rule",
                                                           "group_change", "arithmetic",  "formatting",     "writing"};

// The row source of the walk with a stamp before and after every call: the
// call's own time goes to its phase, the time since the previous call to
// what the walk did in between, known from that previous call.
class ProfilingRows : public exporting::ExportRowSource
{
public:
    explicit ProfilingRows(exporting::ExportRowSource& rows) : m_rows(rows) {}

    std::array<std::uint64_t, PhaseCount> ticks{};
    std::array<std::uint64_t, PhaseCount> intervals{};
    qint64 rows = 0;

    void first() override
    {
        const auto t = enter(Fetch);
        m_rows.first();
        leave(t, Fetch, Fetch);
    }
    void next() override
    {
        const auto t = enter(Fetch);
        ++rows;
        m_rows.next();
        leave(t, Fetch, Fetch);
    }
    bool eof() const override
    {
        auto* self = const_cast<ProfilingRows*>(this);
        const auto t = self->enter(Fetch);
        const bool atEnd = m_rows.eof();
        self->leave(t, Fetch, Fetch);
        return atEnd;
    }
    QString receiptDescription() override
    {
        return text([this] { return m_rows.receiptDescription(); }, SkipRule);
    }
    QString pluCode() override
    {
        return text([this] { return m_rows.pluCode(); }, GroupChange);
    }
    QStringView receiptDescriptionView() override
    {
        return text([this] { return m_rows.receiptDescriptionView(); }, SkipRule);
    }
    QStringView pluCodeView() override
    {
        return text([this] { return m_rows.pluCodeView(); }, GroupChange);
    }
    int multiplePortion() override
    {
        return number([this] { return m_rows.multiplePortion(); });
    }
    int portionSize() override
    {
        return number([this] { return m_rows.portionSize(); });
    }
    int quantity() override
    {
        return number([this] { return m_rows.quantity(); });
    }
    platform::Currency amount() override
    {
        return number([this] { return m_rows.amount(); });
    }

    // The walk hands over a line: what it did since the last call formed
    // the line, and the time to write it is the writing's.
    template <typename Write> void writeLine(Write&& write)
    {
        const auto t0 = stamp();
        add(Formatting, t0 - m_last);
        write();
        const auto t1 = stamp();
        add(Writing, t1 - t0);
        m_last = t1;
    }
    template <typename Work> void timeWriting(Work&& work)
    {
        const auto t0 = stamp();
        work();
        add(Writing, stamp() - t0);
    }

private:
    template <typename Read> std::invoke_result_t<Read> text(Read&& read, Phase gapAfter)
    {
        const auto t = enter(DecodeText);
        auto value = read();
        leave(t, DecodeText, gapAfter);
        return value;
    }
    template <typename Read> std::invoke_result_t<Read> number(Read&& read)
    {
        const auto t = enter(DecodeNumbers);
        const auto value = read();
        leave(t, DecodeNumbers, Arithmetic);
        return value;
    }
    std::uint64_t enter(Phase)
    {
        const auto t = stamp();
        if (m_last != 0)
            add(m_gap, t - m_last);
        return t;
    }
    void leave(std::uint64_t entered, Phase call, Phase gapAfter)
    {
        const auto t = stamp();
        add(call, t - entered);
        m_last = t;
        m_gap = gapAfter;
    }
    void add(Phase phase, std::uint64_t t)
    {
        ticks[phase] += t;
        ++intervals[phase];
    }

    exporting::ExportRowSource& m_rows;
    std::uint64_t m_last = 0;
    Phase m_gap = Fetch;
};

// Ticks of an interval between two back-to-back stamps: what each measured
// interval carries on top of the work itself.
double stampOverheadTicks()
{
    std::uint64_t best = ~std::uint64_t(0);
    for (int round = 0; round < 20; ++round) {
        std::uint64_t sum = 0;
        for (int i = 0; i < 100000; ++i) {
            const auto a = stamp();
            sum += stamp() - a;
        }
        best = std::min(best, sum);
    }
    return double(best) / 100000.0;
}

void printRun(qint64 rows, const exporting::ExportCounts& counts, double seconds, double cpu)
{
    std::printf("rows=%lld items=%lld plu_codes=%lld seconds=%.3f cpu_s=%.3f peak_rss_kib=%ld\n",
                static_cast<long long>(rows), static_cast<long long>(counts.orderItems),
                static_cast<long long>(counts.pluCodes), seconds, cpu, peakRssKiB());
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QStringLiteral("--sql")) {
        const QStringList lines =
            exporting::ExportSql(QDate::fromString(args[2], Qt::ISODate), QDate::fromString(args[3], Qt::ISODate));
        std::printf("%s\n", qPrintable(lines.join(QLatin1Char('\n'))));
        return 0;
    }
    const bool profile = args.size() > 1 && args[1] == QStringLiteral("--profile");
    if (profile)
        args.removeAt(1);
    if (args.size() != 7) {
        std::fprintf(stderr, "usage: orv-export-bench [--profile] HOST PORT DATABASE START END FILE\n");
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
        const double overhead = profile ? stampOverheadTicks() : 0;

        const double cpuBefore = processCpuSeconds();
        QElapsedTimer timer;
        timer.start();
        const std::uint64_t ticksBefore = stamp();
        db::Query query;
        if (!profile) {
            exporting::OpenExportQuery(query, start, end);
            std::printf("open_s=%.3f ", double(timer.nsecsElapsed()) / 1e9);
            CountingRows rows(query);
            const exporting::ExportCounts counts = exporting::WriteExportFile(rows, args[6]);
            printRun(rows.rows, counts, double(timer.nsecsElapsed()) / 1e9, processCpuSeconds() - cpuBefore);
            return 0;
        }

        // The same steps as WriteExportFile, with the line handler and the
        // commit timed.
        exporting::OpenExportQuery(query, start, end);
        const std::uint64_t opened = stamp();
        const double openSeconds = double(timer.nsecsElapsed()) / 1e9;
        exporting::QueryExportRows queryRows(query);
        ProfilingRows rows(queryRows);
        platform::SafeTextFileWriter file(args[6]);
        const exporting::ExportCounts counts = exporting::WalkExport(
            rows, [&](QStringView line) { rows.writeLine([&] { file.writeLine(line); }); },
            exporting::RegionalDecimalSymbol());
        rows.timeWriting([&] { file.commit(); });
        const std::uint64_t ticksAfter = stamp();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        const double cpu = processCpuSeconds() - cpuBefore;

        // Ticks to seconds from this run's own span; the stamps' own cost
        // taken off every interval.
        const double ticksPerSecond = double(ticksAfter - ticksBefore) / seconds;
        std::printf("open_s=%.3f", openSeconds);
        double walked = 0;
        for (int p = 0; p < PhaseCount; ++p) {
            const double s =
                std::max(0.0, double(rows.ticks[p]) - overhead * double(rows.intervals[p])) / ticksPerSecond;
            walked += s;
            std::printf(" %s_s=%.3f", phaseKeys[p], s);
        }
        std::printf(" stamps_s=%.3f", (double(ticksAfter - opened) / ticksPerSecond) - walked);
        std::printf(" stamp_ns=%.1f ", overhead / ticksPerSecond * 1e9);
        printRun(rows.rows, counts, seconds, cpu);
    } catch (const OrvError& e) {
        std::fprintf(stderr, "orv-export-bench: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}

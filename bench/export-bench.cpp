// Runs the export walk (the export query, streamed, into an export file)
// without a window and reports rows, time, processor time and peak resident
// memory.
//
// With --profile, the walk's own time is measured apart from the server's:
// the export query's rows are fetched once into a buffered result, and the
// walk runs over them from memory, five times each: moves alone (the rows
// set into the fields), the walk into the export file, and the walk over a
// row source that stamps every call the walk makes, so its time can be split
// by what happens between the stamps. What the stamping adds is taken off, so
// the phases add up to the plain walk. Prints medians.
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

#include "Fixed.h"
#include "PeakMemory.h"
#include "ProcessCpu.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <type_traits>
#include <vector>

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

// A row source that does nothing: a profiled walk over it measures only
// what the stamps and the extra call add to each interval.
class IdleRows : public exporting::ExportRowSource
{
public:
    void first() override {}
    void next() override {}
    bool eof() const override { return false; }
    QString receiptDescription() override { return QString(); }
    QString pluCode() override { return QString(); }
    QStringView receiptDescriptionView() override { return u"Burger"; }
    QStringView pluCodeView() override { return u"1001"; }
    int multiplePortion() override { return 1; }
    int portionSize() override { return 0; }
    int quantity() override { return 1; }
    platform::Currency amount() override { return platform::Currency::fromTenThousandths(10000); }
};

// One round of profilingTicksPerInterval().
std::array<double, PhaseCount> profilingRound()
{
    constexpr int Rows = 200000;
    IdleRows idle;
    // Both sources reached through pointers the compiler cannot see
    // through, so every call stays a virtual call, as in the walk.
    exporting::ExportRowSource* inner = &idle;
    asm volatile("" : "+r"(inner));
    ProfilingRows rows(*inner);
    exporting::ExportRowSource* outer = &rows;
    asm volatile("" : "+r"(outer));
    outer->first();
    for (int i = 0; i < Rows; ++i) {
        if (outer->eof())
            break;
        (void)outer->receiptDescriptionView();
        (void)outer->pluCodeView();
        (void)outer->multiplePortion();
        (void)outer->portionSize();
        (void)outer->quantity();
        (void)outer->amount();
        outer->next();
    }
    // The line handler's intervals (a few hundred a walk) count as the average.
    std::uint64_t ticks = 0, intervals = 0;
    for (int p = 0; p < PhaseCount; ++p) {
        ticks += rows.ticks[p];
        intervals += rows.intervals[p];
    }
    std::array<double, PhaseCount> perInterval{};
    for (int p = 0; p < PhaseCount; ++p)
        perInterval[p] =
            rows.intervals[p] ? double(rows.ticks[p]) / double(rows.intervals[p]) : double(ticks) / double(intervals);
    return perInterval;
}

// Ticks that the profiling takes in one interval of each phase: the calls
// of a counted row, as the walk makes them, over a source that does
// nothing. The least of several rounds, as other work on the machine only
// adds.
std::array<double, PhaseCount> profilingTicksPerInterval()
{
    std::array<double, PhaseCount> least{};
    least.fill(std::numeric_limits<double>::max());
    for (int round = 0; round < 5; ++round) {
        const std::array<double, PhaseCount> ticks = profilingRound();
        for (int p = 0; p < PhaseCount; ++p)
            least[p] = std::min(least[p], ticks[p]);
    }
    return least;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void printCounts(qint64 rows, const exporting::ExportCounts& counts)
{
    std::printf("rows=%lld items=%lld plu_codes=%lld", static_cast<long long>(rows),
                static_cast<long long>(counts.orderItems), static_cast<long long>(counts.pluCodes));
}

// The streamed walk, as the program runs it: from opening the query's own
// connection to the file's commit.
void runStreamed(double start, double end, const QString& path)
{
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer timer;
    timer.start();
    db::Query query;
    exporting::OpenExportQuery(query, start, end);
    const double openSeconds = double(timer.nsecsElapsed()) / 1e9;
    CountingRows rows(query);
    const exporting::ExportCounts counts = exporting::WriteExportFile(rows, path);
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("open_s=%s ", fixed(openSeconds, 3).constData());
    printCounts(rows.rows, counts);
    std::printf(" seconds=%s cpu_s=%s peak_rss_kib=%ld\n", fixed(seconds, 3).constData(),
                fixed(processCpuSeconds() - cpuBefore, 3).constData(), peakRssKiB());
}

// The walk from memory; see the top of the file.
void runProfile(double start, double end, const QString& path)
{
    constexpr int Runs = 5;
    db::Query query;
    query.setDatabaseName(QStringLiteral("AppDatabase"));
    query.setSessionName(QStringLiteral("RemoteSession"));
    query.setSql(exporting::ExportSql(platform::dateOf(start), platform::dateOf(end)));
    query.setUnidirectional(false);
    query.open();
    exporting::QueryExportRows queryRows(query);

    std::vector<double> moves, walks, profiled;
    std::array<std::vector<double>, PhaseCount> phases;
    const std::array<double, PhaseCount> added = profilingTicksPerInterval();
    std::vector<double> stampCost; // nanoseconds an interval
    qint64 rowCount = 0;
    exporting::ExportCounts counts;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        qint64 moved = 0;
        for (queryRows.first(); !queryRows.eof(); queryRows.next())
            ++moved;
        moves.push_back(double(timer.nsecsElapsed()) / 1e9);

        timer.restart();
        counts = exporting::WriteExportFile(queryRows, path);
        walks.push_back(double(timer.nsecsElapsed()) / 1e9);

        // The same steps as WriteExportFile, with the line handler and the
        // commit timed.
        ProfilingRows rows(queryRows);
        timer.restart();
        const std::uint64_t ticksBefore = stamp();
        {
            platform::SafeTextFileWriter file(path);
            exporting::WalkExport(
                rows, [&](QStringView line) { rows.writeLine([&] { file.writeLine(line); }); },
                exporting::RegionalDecimalSymbol());
            rows.timeWriting([&] { file.commit(); });
        }
        const std::uint64_t ticksAfter = stamp();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        profiled.push_back(seconds);
        // What the profiling added (the profiled walk against the plain
        // one) is taken off the intervals, shared out among them as they
        // cost over the idle source, so the phases add up to the plain walk.
        const double ticksPerSecond = double(ticksAfter - ticksBefore) / seconds;
        double idleTicks = 0;
        std::uint64_t intervals = 0;
        for (int p = 0; p < PhaseCount; ++p) {
            idleTicks += added[p] * double(rows.intervals[p]);
            intervals += rows.intervals[p];
        }
        const double extraTicks = std::max(0.0, seconds - walks.back()) * ticksPerSecond;
        const double share = idleTicks > 0 ? extraTicks / idleTicks : 0;
        for (int p = 0; p < PhaseCount; ++p)
            phases[p].push_back(std::max(0.0, double(rows.ticks[p]) - share * added[p] * double(rows.intervals[p])) /
                                ticksPerSecond);
        stampCost.push_back(intervals ? extraTicks / double(intervals) / ticksPerSecond * 1e9 : 0);
        rowCount = moved;
        if (rows.rows != moved)
            throw OrvError(QStringLiteral("The profiled walk moved over %1 rows, the plain one over %2")
                               .arg(rows.rows)
                               .arg(moved));
    }
    printCounts(rowCount, counts);
    std::printf(" moves_s=%s walk_s=%s profiled_s=%s", fixed(median(moves), 6).constData(),
                fixed(median(walks), 6).constData(), fixed(median(profiled), 6).constData());
    for (int p = 0; p < PhaseCount; ++p)
        std::printf(" %s_s=%s", phaseKeys[p], fixed(median(phases[p]), 6).constData());
    std::printf(" stamp_ns=%s peak_rss_kib=%ld\n", fixed(median(stampCost), 1).constData(), peakRssKiB());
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
        if (profile)
            runProfile(start, end, args[6]);
        else
            runStreamed(start, end, args[6]);
    } catch (const OrvError& e) {
        std::fprintf(stderr, "orv-export-bench: %s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}

// Runs the export walk (the export query, streamed, into an export file)
// without a window and reports rows, time, processor time and peak resident
// memory.
//
// The walk is walked as the window walks it: watched for progress and
// cancel, with the tally of what the file leaves out.
//
// With --profile, the walk's own time is measured apart from the server's:
// the export query's rows are fetched once into a buffered result and read
// from memory, five times each, in steps that each add one part of the
// walk's work to the step before: moves alone; the two texts read as the
// walk reads them; the four numbers read as the walk reads them; the skip
// rule on each description; and then the walk itself into the export file.
// The differences between the steps are the parts; what the walk adds to the
// last step is its grouping, arithmetic, formatting and writing, of which
// formatting and writing are timed inside the walk. Prints medians.
//
//   orv-export-bench [--profile] HOST PORT DATABASE START END FILE
//   orv-export-bench --sql START END     (prints the export query's lines)
//   (dates as YYYY-MM-DD)
#include "export/ExportFormat.h"
#include "export/ExportQueries.h"
#include "export/ExportWalk.h"
#include "export/QueryExportRows.h"
#include "platform/DateTimeValue.h"
#include "platform/OrvError.h"
#include "platform/SafeTextFileWriter.h"
#include "platform/TextFile.h"
#include "platform/db/Query.h"

#include "bench/Fixed.h"
#include "bench/PeakMemory.h"
#include "bench/ProcessCpu.h"
#include "tests/common/ProgramLogin.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <type_traits>
#include <vector>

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

// The row source of the walk, noting when each call returns, so the time
// from the walk's last call to a line handed over is the line's formatting.
class LineTimingRows : public exporting::ExportRowSource
{
public:
    explicit LineTimingRows(exporting::ExportRowSource& rows) : m_rows(rows) {}

    // Makes the call and notes when it returned.
    template <typename Call> auto noted(Call&& call)
    {
        if constexpr (std::is_void_v<decltype(call())>) {
            call();
            m_lastCall = m_clock.nsecsElapsed();
        } else {
            auto result = call();
            m_lastCall = m_clock.nsecsElapsed();
            return result;
        }
    }

    qint64 formattingNs = 0;
    qint64 writingNs = 0;

    void first() override
    {
        noted([&] { m_rows.first(); });
    }
    void next() override
    {
        noted([&] { m_rows.next(); });
    }
    bool eof() const override
    {
        return const_cast<LineTimingRows*>(this)->noted([&] { return m_rows.eof(); });
    }
    QString receiptDescription() override
    {
        return noted([&] { return m_rows.receiptDescription(); });
    }
    QString pluCode() override
    {
        return noted([&] { return m_rows.pluCode(); });
    }
    QStringView receiptDescriptionView() override
    {
        return noted([&] { return m_rows.receiptDescriptionView(); });
    }
    QStringView pluCodeView() override
    {
        return noted([&] { return m_rows.pluCodeView(); });
    }
    int multiplePortion() override
    {
        return noted([&] { return m_rows.multiplePortion(); });
    }
    int portionSize() override
    {
        return noted([&] { return m_rows.portionSize(); });
    }
    int quantity() override
    {
        return noted([&] { return m_rows.quantity(); });
    }
    platform::Currency amount() override
    {
        return noted([&] { return m_rows.amount(); });
    }

    void writeLine(const std::function<void()>& write)
    {
        const qint64 start = m_clock.nsecsElapsed();
        formattingNs += start - m_lastCall;
        write();
        m_lastCall = m_clock.nsecsElapsed();
        writingNs += m_lastCall - start;
    }
    void commit(const std::function<void()>& commit)
    {
        const qint64 start = m_clock.nsecsElapsed();
        commit();
        writingNs += m_clock.nsecsElapsed() - start;
    }

private:
    exporting::ExportRowSource& m_rows;
    QElapsedTimer m_clock = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    qint64 m_lastCall = 0;
};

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

// A walk as the window walks it: watched for progress and cancel, with the
// tally of what the file leaves out.
exporting::WalkOptions windowsWalk(exporting::ExportProgress& progress)
{
    exporting::WalkOptions options;
    options.progress = &progress;
    options.countLeftOut = true;
    return options;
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
    exporting::ExportProgress progress;
    const exporting::ExportCounts counts = exporting::writeExportFile(rows, path, windowsWalk(progress));
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    std::printf("open_s=%s ", fixed(openSeconds, 3).constData());
    printCounts(rows.rows, counts);
    std::printf(" seconds=%s cpu_s=%s peak_rss_kib=%ld\n", fixed(seconds, 3).constData(),
                fixed(processCpuSeconds() - cpuBefore, 3).constData(), peakRssKiB());
}

// What the walk reads of each row: a skipped row its description and (for
// the tally of what is left out) its amount, a counted one every column,
// "Quantity" only for a known portion size.
enum RowReads : quint8 { Counted = 1, ReadsQuantity = 2 };

// The steps of the profile, each adding one part to the step before.
enum Step { Moves, Texts, Numbers, SkipRule, StepCount };

// Reads the rows from memory as far as the step goes; returns a sum of
// what was read, so nothing read can be left out.
qint64 readRows(exporting::ExportRowSource& rows, const std::vector<quint8>& reads, Step step)
{
    qint64 sum = 0;
    std::size_t i = 0;
    for (rows.first(); !rows.eof(); rows.next(), ++i) {
        const quint8 r = reads[i];
        sum += r;
        if (step < Texts)
            continue;
        const QStringView description = rows.receiptDescriptionView();
        sum += description.size();
        if (r & Counted)
            sum += rows.pluCodeView().size();
        if (step >= Numbers) {
            sum += rows.amount().value; // a skipped row's too, for the tally of what is left out
            if (r & Counted)
                sum += rows.multiplePortion() + rows.portionSize();
            if (r & ReadsQuantity)
                sum += rows.quantity();
        }
        if (step >= SkipRule)
            sum += exporting::IsNoModifier(description) ? 1 : 0;
    }
    return sum;
}

// The walk from memory; see the top of the file.
void runProfile(double start, double end, const QString& path)
{
    constexpr int Runs = 5;
    db::Query query;
    query.setDatabaseName(QStringLiteral("AppDatabase"));
    query.setSessionName(QStringLiteral("RemoteSession"));
    query.setSql(exporting::exportSql(platform::dateOf(start), platform::dateOf(end)));
    query.setUnidirectional(false);
    query.open();
    exporting::QueryExportRows queryRows(query);

    std::vector<quint8> reads;
    for (queryRows.first(); !queryRows.eof(); queryRows.next()) {
        quint8 r = 0;
        if (!exporting::IsNoModifier(queryRows.receiptDescriptionView())) {
            r |= Counted;
            if (exporting::portionFactor(queryRows.portionSize()))
                r |= ReadsQuantity;
        }
        reads.push_back(r);
    }

    std::vector<double> steps[StepCount], walks, formatting, writing;
    exporting::ExportCounts counts;
    qint64 sink = 0;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer timer;
        for (int step = Moves; step < StepCount; ++step) {
            timer.start();
            sink += readRows(queryRows, reads, Step(step));
            steps[step].push_back(double(timer.nsecsElapsed()) / 1e9);
        }

        exporting::ExportProgress progress;
        timer.start();
        counts = exporting::writeExportFile(queryRows, path, windowsWalk(progress));
        walks.push_back(double(timer.nsecsElapsed()) / 1e9);

        // The same steps as writeExportFile, with the lines' formatting and
        // writing timed.
        LineTimingRows rows(queryRows);
        {
            platform::SafeTextFileWriter file(path);
            exporting::ExportProgress watched;
            exporting::walkExport(
                rows, [&](const exporting::ExportLine& line) { rows.writeLine([&] { file.writeLine(line.text); }); },
                exporting::regionalDecimalSymbol(), windowsWalk(watched));
            rows.commit([&] {
                file.commit();
                file.dropPrevious();
            });
        }
        formatting.push_back(double(rows.formattingNs) / 1e9);
        writing.push_back(double(rows.writingNs) / 1e9);
    }
    printCounts(qint64(reads.size()), counts);
    std::printf(" moves_s=%s texts_s=%s numbers_s=%s skip_rule_s=%s walk_s=%s formatting_s=%s writing_s=%s",
                fixed(median(steps[Moves]), 6).constData(), fixed(median(steps[Texts]), 6).constData(),
                fixed(median(steps[Numbers]), 6).constData(), fixed(median(steps[SkipRule]), 6).constData(),
                fixed(median(walks), 6).constData(), fixed(median(formatting), 6).constData(),
                fixed(median(writing), 6).constData());
    std::printf(" peak_rss_kib=%ld checksum=%lld\n", peakRssKiB(), static_cast<long long>(sink % 1000));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QStringLiteral("--sql")) {
        const QStringList lines =
            exporting::exportSql(QDate::fromString(args[2], Qt::ISODate), QDate::fromString(args[3], Qt::ISODate));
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
        testsupport::ProgramLogin login(args[1], args[2].toInt(), args[3]);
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

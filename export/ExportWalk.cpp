/*
 * Turns the export rows, which arrive in PLU code order, into one line per PLU code. It keeps
 * running totals per code and writes a code's line only when a row of another sort key arrives,
 * while tallying what the file leaves out. walkExport holds all of this logic. writeExportFile
 * routes its lines into a SafeTextFileWriter that commits only after the walk and a last cancel
 * check, and writeExportLines sends the same bytes to any device. The default view methods copy
 * each text into a member, so the view they return stays valid until the next call.
 */
#include "export/ExportWalk.h"

#include "export/ExportFormat.h"
#include "export/RoundToCents.h"
#include "platform/OrvError.h"
#include "platform/PrintableText.h"
#include "platform/SafeTextFileWriter.h"
#include "platform/TextFile.h"

#include <QFileDevice>
#include <QHash>
#include <QSet>

#include <vector>

namespace orv::exporting {

// The member copy keeps the returned view valid until this method is called again and overwrites
// it.
QStringView ExportRowSource::receiptDescriptionView()
{
    m_description = receiptDescription();
    return m_description;
}

QStringView ExportRowSource::pluCodeView()
{
    m_pluCode = pluCode();
    return m_pluCode;
}

// The message puts the printable form of the code before the value's own message; both parts are
// also kept separately.
RowValueError::RowValueError(const QString& pluCode, const QString& valueMessage)
    : ValueError(QStringLiteral("PLU code \"%1\": %2").arg(platform::printable(pluCode), valueMessage)),
      m_pluCode(pluCode), m_valueMessage(valueMessage)
{
}

namespace {
// Nobody watches: the counts go nowhere and nothing cancels.
ExportProgress& unwatched(const WalkOptions& options, ExportProgress& local)
{
    // A walk without a watcher counts into the caller's local object, so the walk never checks for
    // null.
    return options.progress ? *options.progress : local;
}

// What the walk holds of one PLU code until its line is written.
struct Group
{
    QString code;
    // Decided once per code by isWritablePluCode. An unwritable group still sums its items and
    // amount, which go to the left-out tally instead of a line.
    bool writable = true;
    double quantity = 0;
    platform::Currency amount;
    qint64 items = 0;
};

// Codes that a server's collation may sort as equal share this key: the
// code without trailing blanks (collations pad with blanks), case-folded.
QString sortKey(QStringView code)
{
    // Trailing blanks are cut before case folding, so "AB  " and "ab" share the key "ab".
    qsizetype end = code.size();
    while (end > 0 && code[end - 1] == u' ')
        --end;
    return code.first(end).toString().toCaseFolded();
}

void addAmount(platform::Currency& total, platform::Currency amount, const QString& whatIsTooLarge)
{
    // The builtin adds into total.value and reports overflow; on overflow an OrvError naming the
    // total is thrown instead of keeping a wrapped sum.
    if (__builtin_add_overflow(total.value, amount.value, &total.value))
        throw OrvError(QStringLiteral("%1 is too large.").arg(whatIsTooLarge));
}

QString amountTotalOf(const QString& code)
{
    return QStringLiteral("The amount total of PLU code \"%1\"").arg(platform::printable(code));
}
} // namespace

ExportCounts walkExport(ExportRowSource& rows, const std::function<void(const ExportLine& line)>& writeLine,
                        const QString& decimalSymbol, const WalkOptions& options)
{
    ExportProgress localProgress;
    ExportProgress& progress = unwatched(options, localProgress);
    ExportCounts counts;
    counts.decimalSymbol = decimalSymbol;
    LeftOutFigures& leftOut = counts.leftOut;
    // The codes of one sort key met so far (nearly always one): their lines
    // wait until a code of another key comes.
    std::vector<Group> run;
    QString runKey;
    qsizetype current = -1; // the current row's group in run
    // Guards against a code coming back in a later run after its line was already written.
    QSet<QString> written;  // codes whose line is written
    QList<UnwritableCode> unwritable;
    // Maps each unwritable code to its entry in unwritable, so a code met in several runs adds
    // into one entry, kept in first-met order.
    QHash<QString, qsizetype> unwritableAt;
    QString line;

    // Reuses one buffer and records where each part starts. For "A1", "2.00" and "3.5", the line
    // is "A1,2.00,3.5" with quantityStart 3 and amountStart 8, so quantity is sliced(3, 4) and
    // amount is sliced(8). The views point into line, so they hold only during writeLine.
    const auto writeGroup = [&](const Group& group) {
        ExportLine out;
        line.clear();
        line += group.code;
        line += QLatin1Char(',');
        const qsizetype quantityStart = line.size();
        line += formatQuantity(group.quantity, decimalSymbol);
        const qsizetype amountStart = line.size() + 1;
        line += QLatin1Char(',');
        line += formatAmount(group.amount, decimalSymbol);
        out.text = line;
        out.pluCode = out.text.first(group.code.size());
        out.quantity = out.text.sliced(quantityStart, amountStart - 1 - quantityStart);
        out.amount = out.text.sliced(amountStart);
        out.orderItems = group.items;
        out.amountTotal = group.amount;
        writeLine(out);
        ++counts.pluCodes;
        progress.lineWritten();
    };
    const auto leaveOut = [&](const Group& group) {
        auto at = unwritableAt.constFind(group.code);
        if (at == unwritableAt.cend()) {
            at = unwritableAt.insert(group.code, unwritable.size());
            unwritable.append(UnwritableCode{group.code, 0, platform::Currency()});
        }
        UnwritableCode& tally = unwritable[*at];
        tally.items += group.items;
        addAmount(tally.amount, group.amount, amountTotalOf(group.code));
        leftOut.unwritableItems += group.items;
        addAmount(leftOut.unwritableAmount, group.amount,
                  QStringLiteral("The amount total of the PLU codes that cannot be written"));
    };
    // Writes the run's groups in first-met order, then empties the run so the next row's code
    // starts a new one.
    const auto flushRun = [&] {
        for (const Group& group : run) {
            if (!group.writable) {
                leaveOut(group);
                continue;
            }
            // The code's rows were not all together within its key. Throwing here leaves
            // writeExportFile before its commit.
            if (written.contains(group.code))
                throw OrvError(QStringLiteral("The rows of PLU code \"%1\" came again after its line was written: "
                                              "the server does not sort the PLU codes so that each code's rows "
                                              "come together. Nothing was exported.")
                                   .arg(platform::printable(group.code)));
            written.insert(group.code);
            writeGroup(group);
        }
        run.clear();
        current = -1;
    };
    // A new key first writes out the held run. Within the same key, a code seen before rejoins its
    // group: rows "abc", "ABC", "abc" give two groups, and the third row adds to the first.
    const auto enterCode = [&](QStringView code) {
        QString key = sortKey(code);
        if (run.empty() || key != runKey) {
            flushRun();
            runKey = std::move(key);
        }
        for (std::size_t i = 0; i < run.size(); ++i) {
            if (run[i].code == code) {
                current = qsizetype(i);
                return;
            }
        }
        run.push_back(Group{code.toString(), isWritablePluCode(code), 0, platform::Currency(), 0});
        current = qsizetype(run.size() - 1);
    };

    rows.first();
    while (!rows.eof()) {
        progress.rowWalked();
        try {
            // Rows of a "No" modifier are skipped before their PLU code is read, and their amount
            // is read only when countLeftOut asks for the tally.
            if (IsNoModifier(rows.receiptDescriptionView())) {
                if (options.countLeftOut) {
                    ++leftOut.noModifierItems;
                    // By way of its nearest double.
                    addAmount(leftOut.noModifierAmount, RoundToCents(rows.amount()),
                              QStringLiteral("The amount total of the skipped \"No\" modifiers"));
                }
                rows.next();
                continue;
            }
            // A code other than the current group's ends that group or, for a
            // code of the same sort key, switches to its own group.
            const QStringView code = rows.pluCodeView();
            // A row with the current group's code skips the sort key work altogether.
            if (current < 0 || code != run[std::size_t(current)].code)
                enterCode(code);
            Group& group = run[std::size_t(current)];

            // Quantity and the exported item count apply only to writable codes; the amount and
            // the group's item count below apply to all codes.
            if (group.writable) {
                const int multiplePortion = rows.multiplePortion();
                const long double multiplier = portionMultiplier(multiplePortion);
                const auto factor = portionFactor(rows.portionSize());
                // An unknown portion size leaves the quantity unchanged while the amount still
                // counts; such rows, and those with a multiple portion of 0, are tallied below.
                if (factor)
                    group.quantity = addQuantity(group.quantity, rows.quantity(), multiplier, *factor);
                if (options.countLeftOut && (!factor || multiplePortion == 0))
                    ++leftOut.quantityNotCountedItems;
                ++counts.orderItems;
            }
            // By way of its nearest double.
            addAmount(group.amount, RoundToCents(rows.amount()), amountTotalOf(group.code));
            ++group.items;
        } catch (const ValueError& e) {
            // Any unreadable value is raised again with the code of its row, read afresh from the
            // source.
            throw RowValueError(rows.pluCodeView().toString(), e.message());
        }
        rows.next();
    }
    // The last run has no following key to end it, so it is written here.
    flushRun();

    // The count covers every unwritable code, while the list keeps only the first
    // kListedUnwritableCodes.
    leftOut.unwritableCodeCount = unwritable.size();
    leftOut.unwritableCodes = unwritable.first(std::min(unwritable.size(), kListedUnwritableCodes));
    return counts;
}

// Wraps a writer of plain text lines, with no progress and no left-out tally.
ExportCounts walkExport(ExportRowSource& rows, const std::function<void(QStringView line)>& writeLine,
                        const QString& decimalSymbol)
{
    return walkExport(
        rows, [&writeLine](const ExportLine& line) { writeLine(line.text); }, decimalSymbol, WalkOptions());
}

ExportCounts writeExportFile(ExportRowSource& rows, platform::SafeTextFileWriter& file, const WalkOptions& options)
{
    // The file's numbers use the regional decimal symbol as it stands during the walk.
    const ExportCounts counts = walkExport(
        rows, [&file](const ExportLine& line) { file.writeLine(line.text); }, regionalDecimalSymbol(), options);
    // A cancel that comes after the last row still keeps the old file.
    if (options.progress)
        options.progress->throwIfCancelled();
    // Reached only after a full walk and no cancel, so any exception before it leaves the old file
    // in place.
    file.commit();
    return counts;
}

ExportCounts writeExportFile(ExportRowSource& rows, const QString& path, const WalkOptions& options)
{
    platform::SafeTextFileWriter file(path);
    const ExportCounts counts = writeExportFile(rows, file, options);
    // A caller that records nothing afterwards has no use for the previous content, so it is
    // dropped at once.
    file.dropPrevious();
    return counts;
}

ExportCounts writeExportFile(ExportRowSource& rows, const QString& path)
{
    return writeExportFile(rows, path, WalkOptions());
}

ExportCounts writeExportLines(ExportRowSource& rows, QIODevice& out)
{
    return writeExportLines(rows, out, WalkOptions());
}

ExportCounts writeExportLines(ExportRowSource& rows, QIODevice& out, const WalkOptions& options)
{
    QByteArray bytes;
    // The byte buffer is reused for each line; a short write throws naming the device's error.
    const auto writeLine = [&](const ExportLine& line) {
        bytes.clear();
        platform::appendTextFileLine(bytes, line.text);
        if (out.write(bytes) != bytes.size())
            throw OrvError(QStringLiteral("Cannot write the export lines: %1").arg(out.errorString()));
    };
    const ExportCounts counts = walkExport(rows, writeLine, regionalDecimalSymbol(), options);
    // Only file devices are flushed, so data still buffered that fails to write is caught before
    // the counts are returned.
    if (auto* file = qobject_cast<QFileDevice*>(&out); file && !file->flush())
        throw OrvError(QStringLiteral("Cannot write the export lines: %1").arg(out.errorString()));
    return counts;
}

} // namespace orv::exporting

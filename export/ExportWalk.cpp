#include "export/ExportWalk.h"

#include "export/ExportFormat.h"
#include "export/RoundToCents.h"
#include "platform/OrvError.h"
#include "platform/TextFile.h"

#include <QFileDevice>

namespace orv::exporting {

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

namespace {
// Nobody watches: the counts go nowhere and nothing cancels.
ExportProgress& unwatched(const WalkOptions& options, ExportProgress& local)
{
    return options.progress ? *options.progress : local;
}
} // namespace

ExportCounts WalkExport(ExportRowSource& rows, const std::function<void(const ExportLine& line)>& writeLine,
                        const QString& decimalSymbol, const WalkOptions& options)
{
    ExportProgress localProgress;
    ExportProgress& progress = unwatched(options, localProgress);
    ExportCounts counts;
    counts.decimalSymbol = decimalSymbol;
    LeftOutFigures& leftOut = counts.leftOut;
    QString currentCode;
    bool groupPending = false;
    double quantityTotal = 0;
    platform::Currency amountTotal;
    qint64 groupItems = 0;
    QString line;

    const auto writeGroup = [&] {
        ExportLine out;
        line.clear();
        line += currentCode;
        line += QLatin1Char(',');
        const qsizetype quantityStart = line.size();
        line += FormatQuantity(quantityTotal, decimalSymbol);
        const qsizetype amountStart = line.size() + 1;
        line += QLatin1Char(',');
        line += FormatAmount(amountTotal, decimalSymbol);
        out.text = line;
        out.pluCode = out.text.first(currentCode.size());
        out.quantity = out.text.sliced(quantityStart, amountStart - 1 - quantityStart);
        out.amount = out.text.sliced(amountStart);
        out.orderItems = groupItems;
        out.amountTotal = amountTotal;
        writeLine(out);
        ++counts.pluCodes;
        progress.lineWritten();
    };

    rows.first();
    while (!rows.eof()) {
        progress.rowWalked();
        if (IsNoModifier(rows.receiptDescriptionView())) {
            if (options.countLeftOut) {
                ++leftOut.noModifierItems;
                const platform::Currency cents = RoundToCents(rows.amount()); // by way of its nearest double
                if (__builtin_add_overflow(leftOut.noModifierAmount.value, cents.value,
                                           &leftOut.noModifierAmount.value))
                    throw OrvError(QStringLiteral("The amount total of the skipped \"No\" modifiers is too large."));
            }
            rows.next();
            continue;
        }
        // A code other than the pending group's ends that group; this row's
        // code becomes the current one (copied only when it changes).
        const QStringView code = rows.pluCodeView();
        if (!groupPending || code != currentCode) {
            if (groupPending) {
                writeGroup();
                quantityTotal = 0;
                amountTotal = platform::Currency();
                groupItems = 0;
            }
            currentCode = code.toString();
            groupPending = true;
        }

        const int multiplePortion = rows.multiplePortion();
        const long double multiplier = PortionMultiplier(multiplePortion);
        const auto factor = PortionFactor(rows.portionSize());
        if (factor)
            quantityTotal = AddQuantity(quantityTotal, rows.quantity(), multiplier, *factor);
        if (options.countLeftOut && (!factor || multiplePortion == 0))
            ++leftOut.quantityNotCountedItems;

        const platform::Currency cents = RoundToCents(rows.amount()); // by way of its nearest double
        if (__builtin_add_overflow(amountTotal.value, cents.value, &amountTotal.value))
            throw OrvError(QStringLiteral("The amount total of PLU code %1 is too large.").arg(currentCode));

        ++counts.orderItems;
        ++groupItems;
        rows.next();
    }
    if (groupPending)
        writeGroup();
    return counts;
}

ExportCounts WalkExport(ExportRowSource& rows, const std::function<void(QStringView line)>& writeLine,
                        const QString& decimalSymbol)
{
    return WalkExport(
        rows, [&writeLine](const ExportLine& line) { writeLine(line.text); }, decimalSymbol, WalkOptions());
}

ExportCounts WriteExportFile(ExportRowSource& rows, const QString& path, const WalkOptions& options)
{
    platform::SafeTextFileWriter file(path);
    const ExportCounts counts = WalkExport(
        rows, [&file](const ExportLine& line) { file.writeLine(line.text); }, RegionalDecimalSymbol(), options);
    // A cancel that comes after the last row still keeps the old file.
    if (options.progress)
        options.progress->throwIfCancelled();
    file.commit();
    return counts;
}

ExportCounts WriteExportFile(ExportRowSource& rows, const QString& path)
{
    return WriteExportFile(rows, path, WalkOptions());
}

ExportCounts WriteExportLines(ExportRowSource& rows, QIODevice& out)
{
    return WriteExportLines(rows, out, WalkOptions());
}

ExportCounts WriteExportLines(ExportRowSource& rows, QIODevice& out, const WalkOptions& options)
{
    QByteArray bytes;
    const auto writeLine = [&](const ExportLine& line) {
        bytes.clear();
        platform::appendTextFileLine(bytes, line.text);
        if (out.write(bytes) != bytes.size())
            throw OrvError(QStringLiteral("Cannot write the export lines: %1").arg(out.errorString()));
    };
    const ExportCounts counts = WalkExport(rows, writeLine, RegionalDecimalSymbol(), options);
    if (auto* file = qobject_cast<QFileDevice*>(&out); file && !file->flush())
        throw OrvError(QStringLiteral("Cannot write the export lines: %1").arg(out.errorString()));
    return counts;
}

} // namespace orv::exporting

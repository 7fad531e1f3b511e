#include "ExportWalk.h"

#include "ExportFormat.h"
#include "OrvError.h"
#include "RoundToCents.h"
#include "TextFile.h"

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

ExportCounts WalkExport(ExportRowSource& rows, const std::function<void(QStringView line)>& writeLine,
                        const QString& decimalSymbol)
{
    ExportCounts counts;
    QString currentCode;
    bool groupPending = false;
    double quantityTotal = 0;
    platform::Currency amountTotal;
    QString line;

    const auto writeGroup = [&] {
        line.clear();
        line += currentCode;
        line += QLatin1Char(',');
        line += FormatQuantity(quantityTotal, decimalSymbol);
        line += QLatin1Char(',');
        line += FormatAmount(amountTotal, decimalSymbol);
        writeLine(line);
        ++counts.pluCodes;
    };

    rows.first();
    while (!rows.eof()) {
        if (IsNoModifier(rows.receiptDescriptionView())) {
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
            }
            currentCode = code.toString();
            groupPending = true;
        }

        const long double multiplier = PortionMultiplier(rows.multiplePortion());
        if (const auto factor = PortionFactor(rows.portionSize()))
            quantityTotal = AddQuantity(quantityTotal, rows.quantity(), multiplier, *factor);

        const platform::Currency cents = RoundToCents(rows.amount()); // by way of its nearest double
        if (__builtin_add_overflow(amountTotal.value, cents.value, &amountTotal.value))
            throw OrvError(QStringLiteral("The amount total of PLU code %1 is too large.").arg(currentCode));

        ++counts.orderItems;
        rows.next();
    }
    if (groupPending)
        writeGroup();
    return counts;
}

ExportCounts WriteExportFile(ExportRowSource& rows, const QString& path)
{
    platform::SafeTextFileWriter file(path);
    const ExportCounts counts = WalkExport(
        rows, [&file](QStringView line) { file.writeLine(line); }, RegionalDecimalSymbol());
    file.commit();
    return counts;
}

ExportCounts WriteExportLines(ExportRowSource& rows, QIODevice& out)
{
    QByteArray bytes;
    const auto writeLine = [&](QStringView line) {
        bytes.clear();
        platform::appendTextFileLine(bytes, line);
        if (out.write(bytes) != bytes.size())
            throw OrvError(QStringLiteral("Cannot write the export lines: %1").arg(out.errorString()));
    };
    const ExportCounts counts = WalkExport(rows, writeLine, RegionalDecimalSymbol());
    if (auto* file = qobject_cast<QFileDevice*>(&out); file && !file->flush())
        throw OrvError(QStringLiteral("Cannot write the export lines: %1").arg(out.errorString()));
    return counts;
}

} // namespace orv::exporting

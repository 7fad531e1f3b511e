/*
 * Runs one export from the user's dates to a written file. It refuses a backwards range or one
 * that reaches the current business day. It asks before exporting again over days at or before the
 * last export, and stops when open orders lie in the range. Otherwise it asks for a file name
 * seeded from setup.ini, opens the export query on the shared m_query, and writes it through
 * WriteExportFile. Only after that does it record the end date as the last export date and show
 * the counts.
 */
#include "ExportRun.h"

#include "AppPaths.h"
#include "IniFile.h"
#include "MessageBoxes.h"
#include "OpenOrders.h"
#include "QueryExportRows.h"
#include "Warning.h"
#include "db/Query.h"

#include <QDir>

namespace orv::exporting {

namespace {
// Section and key in setup.ini that remember the last chosen export file; kLastExportOption is the
// option name handed to the date option setter.
const QString kSetupSection = QStringLiteral("Setup");
const QString kExportFilenameKey = QStringLiteral("Export Filename");
const QString kLastExportOption = QStringLiteral("Last Ferromont Export Date");
} // namespace

ExportRun::ExportRun(db::Query& query, DateOptionSetter setDateOption, QWidget* parent)
    : m_query(query), m_setDateOption(std::move(setDateOption)), m_parent(parent)
{
}

ExportRun::Outcome ExportRun::run(const ExportRunDates& dates)
{
    using platform::MessageBoxes;
    // Reset first, so a refused, stopped or cancelled run leaves zero counts rather than those of
    // an earlier run.
    m_counts = ExportCounts();
    const double startDate = dates.startDate;
    const double endDate = dates.endDate;

    // Equal dates pass, giving a one-day range.
    if (startDate > endDate) {
        MessageBoxes::information(QStringLiteral("The Export Start Date must be before the Export End Date"));
        return Outcome::RangeRefused;
    }
    // The end date must lie strictly before the current business day, so the latest day allowed is
    // the one before it.
    if (endDate >= dates.currentBusinessDay) {
        MessageBoxes::information(
            QStringLiteral("The Export End Date cannot be the Current Business Day or any date in the future."));
        return Outcome::RangeRefused;
    }

    // A lastExportDate of 0 skips the overlap question; a start on or before the last export asks
    // the user, and a refusal sets stopping.
    bool stopping = false;
    if (dates.lastExportDate != 0 && startDate <= dates.lastExportDate)
        stopping = !ShowExportWarning();

    // The open orders are counted even when the user has already cancelled.
    if (CountOpenOrders(m_query, startDate, endDate) > 0 && !stopping) {
        // The report is given the SQL text that m_query holds after CountOpenOrders used it.
        ShowOpenOrders(m_query.sql());
        stopping = true;
    }
    if (stopping)
        return Outcome::Stopped;

    // The setup file is read for the dialog's starting folder and name, and written again once a
    // name is chosen.
    platform::IniFile setup(SetupFileName());
    const QString fileName = platform::FileDialogs::getSaveFileName(m_parent, SaveDialogStart(setup));
    // An empty name means the dialog was cancelled; nothing is written or recorded.
    if (fileName.isEmpty())
        return Outcome::Cancelled;
    // Remembered before the export runs, so the choice survives a failure.
    setup.writeString(kSetupSection, kExportFilenameKey, fileName);

    // m_query is reused here, now opened on the export query instead of the open-orders query.
    OpenExportQuery(m_query, startDate, endDate);
    QueryExportRows rows(m_query);
    m_counts = WriteExportFile(rows, fileName);

    // Reached only when WriteExportFile returns; an exception from it leaves the last export date
    // as it was.
    m_setDateOption(kLastExportOption, endDate);

    MessageBoxes::information(QStringLiteral("Ferromont order export is complete!\n\nPLU Codes Exported: ") +
                              QString::number(m_counts.pluCodes) + QStringLiteral("\nOrder Items Exported: ") +
                              QString::number(m_counts.orderItems));
    return Outcome::Completed;
}

int ExportRun::CountOpenOrders(db::Query& query, double startDate, double endDate)
{
    return exporting::CountOpenOrders(query, startDate, endDate);
}

void ExportRun::OpenExportQuery(db::Query& query, double startDate, double endDate)
{
    exporting::OpenExportQuery(query, startDate, endDate);
}

// Splits the remembered path at its last "/". For example, "C:/Exports/ORV.TXT" gives the folder
// "C:\Exports" on Windows and the name "ORV.TXT". "C:/ORV.TXT" cuts to "C:", which ends in ':', so
// the folder becomes "C:/". A path with no "/" leaves the folder unset and uses the whole text as
// the name.
platform::FileDialogs::SaveRequest ExportRun::SaveDialogStart(const platform::IniFile& setup)
{
    platform::FileDialogs::SaveRequest request;
    request.defaultSuffix = QStringLiteral("txt");
    request.filter = QStringLiteral("*.txt");
    if (setup.valueExists(kSetupSection, kExportFilenameKey)) {
        const QString stored = QDir::fromNativeSeparators(setup.readString(kSetupSection, kExportFilenameKey, {}));
        const qsizetype cut = stored.lastIndexOf(QLatin1Char('/'));
        if (cut >= 0) {
            request.folder = stored.left(cut);
            // A file in a root folder keeps the root's separator ("/", "C:/").
            if (request.folder.isEmpty() || request.folder.endsWith(QLatin1Char(':')))
                request.folder = stored.left(cut + 1);
            request.folder = QDir::toNativeSeparators(request.folder);
        }
        request.fileName = stored.mid(cut + 1);
    } else {
        request.folder = DefaultExportFolder();
        request.fileName = QStringLiteral("ORVANTA.TXT");
    }
    return request;
}

// A fixed folder on Windows; elsewhere an "Orvanta" folder under the user's home.
QString ExportRun::DefaultExportFolder()
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\Orvanta");
#else
    return QDir(QDir::homePath()).filePath(QStringLiteral("Orvanta"));
#endif
}

QString ExportRun::SetupFileName()
{
    return platform::besideExecutable(QStringLiteral("setup.ini"));
}

} // namespace orv::exporting

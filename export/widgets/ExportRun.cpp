/*
 * Runs an export through ExportProcedure and answers its questions with the window's dialogs. Each
 * call of run builds a WindowHost and a procedure on its own stack. The host shows the messages,
 * the overlap warning and the open-orders list, asks for the destination through the save dialog,
 * and reports completion with the file name it kept from that dialog. saveDialogStart turns the
 * "Export Filename" stored in the setup file into the dialog's starting folder and name, and
 * prepareDestination stores each new choice there.
 */
#include "export/widgets/ExportRun.h"

#include "export/ExportProcedure.h"
#include "export/widgets/OpenOrders.h"
#include "export/widgets/Warning.h"
#include "platform/AppPaths.h"
#include "platform/IniFile.h"
#include "platform/db/Query.h"
#include "platform/widgets/MessageBoxes.h"

#include <QDir>

namespace orv::exporting {

namespace {
const QString kSetupSection = QStringLiteral("Setup");
const QString kExportFilenameKey = QStringLiteral("Export Filename");

// The procedure's questions answered by the window's dialogs.
class WindowHost : public ExportProcedure::Host
{
public:
    WindowHost(QWidget* parent, WalkRunner& runner) : m_parent(parent), m_runner(runner) {}

    void rangeRefused(const QString& message) override { platform::MessageBoxes::information(message); }
    bool confirmOverlap(double) override { return ShowExportWarning(); }
    void anotherExportRunning(const QString& message) override { platform::MessageBoxes::information(message); }
    void openOrdersFound(db::Query& query) override { ShowOpenOrders(query.sql()); }

    std::optional<ExportDestination> prepareDestination() override
    {
        platform::IniFile setup = platform::settingsFile(ExportRun::kSetupFileName);
        m_fileName = platform::FileDialogs::getSaveFileName(m_parent, ExportRun::saveDialogStart(setup));
        // An empty name gives no destination, and nothing is written to the setup file.
        if (m_fileName.isEmpty())
            return std::nullopt;
        // Remembered before the export runs, so the choice survives a failure.
        setup.writeString(kSetupSection, kExportFilenameKey, m_fileName);
        return ExportDestination{m_fileName};
    }

    void completed(const ExportCounts& counts) override
    {
        platform::MessageBoxes::information(completionText(counts),
                                            completionDetails(counts, m_fileName).join(QLatin1Char('\n')));
    }

    WalkRunner& walkRunner() override { return m_runner; }

private:
    QWidget* m_parent;
    WalkRunner& m_runner;
    // Set by prepareDestination and read by completed, so the completion details name the file the
    // user chose in the same run.
    QString m_fileName;
};
} // namespace

// m_ownRunner is always built, even when the caller passes a runner. m_runner is declared after
// it, so binding to it here is valid. m_runner names the caller's runner when one is given.
ExportRun::ExportRun(db::Query& query, DateOptionGetter getDateOption, DateOptionSetter setDateOption, QWidget* parent,
                     BackgroundWalk* runner)
    : m_query(query), m_getDateOption(std::move(getDateOption)), m_setDateOption(std::move(setDateOption)),
      m_parent(parent), m_ownRunner(parent), m_runner(runner ? *runner : m_ownRunner)
{
}

ExportRun::Outcome ExportRun::run(const ExportRunDates& dates)
{
    // Reset first, so a run that ends in an exception leaves empty counts rather than the previous
    // run's.
    m_counts = ExportCounts();
    WindowHost host(m_parent, m_runner);
    ExportProcedure procedure(m_query, host, m_getDateOption, m_setDateOption);
    // A person may leave a dialog open for hours: the lock is held only for
    // the run itself.
    procedure.setExportLock(ExportProcedure::ExportLock::AfterQuestions);
    const Outcome outcome = procedure.run(dates);
    m_counts = procedure.counts();
    return outcome;
}

platform::FileDialogs::SaveRequest ExportRun::saveDialogStart(const platform::IniFile& setup)
{
    platform::FileDialogs::SaveRequest request;
    request.defaultSuffix = QStringLiteral("txt");
    request.filter = QStringLiteral("*.txt");
    // Example: a stored "C:\Orvanta\ORVANTA.TXT" becomes "C:/Orvanta/ORVANTA.TXT" and its last '/'
    // is at 10. The dialog starts in "C:/Orvanta", in native separators again, with the name
    // "ORVANTA.TXT".
    if (setup.valueExists(kSetupSection, kExportFilenameKey)) {
        const QString stored = QDir::fromNativeSeparators(setup.readString(kSetupSection, kExportFilenameKey, {}));
        const qsizetype cut = stored.lastIndexOf(QLatin1Char('/'));
        // With no separator the cut is -1: the folder stays unset and the whole stored value
        // becomes the file name.
        if (cut >= 0) {
            // For "/x.txt" the cut is 0, so this part is empty; for "C:/x.txt" it is "C:". Both
            // are widened by one character below.
            request.folder = stored.left(cut);
            // A file in a root folder keeps the root's separator ("/", "C:/").
            if (request.folder.isEmpty() || request.folder.endsWith(QLatin1Char(':')))
                request.folder = stored.left(cut + 1);
            request.folder = QDir::toNativeSeparators(request.folder);
        }
        request.fileName = stored.mid(cut + 1);
    } else {
        request.folder = defaultExportFolder();
        request.fileName = QStringLiteral("ORVANTA.TXT");
    }
    return request;
}

// The starting folder when the setup file holds no "Export Filename": a fixed drive path on
// Windows, and a folder in the home directory elsewhere.
QString ExportRun::defaultExportFolder()
{
#ifdef Q_OS_WIN
    return QStringLiteral("C:\\Orvanta");
#else
    return QDir(QDir::homePath()).filePath(QStringLiteral("Orvanta"));
#endif
}

// Beside the executable or in the user's config folder, as userSettingsFile decides.
QString ExportRun::setupFileName()
{
    return platform::userSettingsFile(kSetupFileName);
}

} // namespace orv::exporting

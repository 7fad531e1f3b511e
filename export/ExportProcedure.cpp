#include "export/ExportProcedure.h"

#include "data/ObjectNames.h"
#include "export/QueryExportRows.h"
#include "platform/OrvError.h"
#include "platform/SafeTextFileWriter.h"
#include "platform/db/Database.h"
#include "platform/db/NamedLock.h"
#include "platform/db/Query.h"
#include "platform/db/ServerSilent.h"
#include "platform/db/Session.h"

#include <memory>

namespace orv::exporting {

WalkRunner& ExportProcedure::Host::walkRunner()
{
    static WalkInPlace inPlace;
    return inPlace;
}

ExportProcedure::ExportProcedure(db::Query& query, Host& host, DateOptionGetter getDateOption,
                                 DateOptionSetter setDateOption)
    : m_query(query), m_host(host), m_getDateOption(std::move(getDateOption)), m_setDateOption(std::move(setDateOption))
{
}

ExportProcedure::Outcome ExportProcedure::run(const ExportRunDates& dates)
{
    m_counts = ExportCounts();
    if (const auto refusal = rangeRefusal(dates)) {
        m_host.rangeRefused(*refusal);
        return Outcome::RangeRefused;
    }

    std::unique_ptr<db::NamedLock> lock;
    if (m_exportLock == ExportLock::BeforeChecks) {
        lock = takeExportLock();
        if (!lock)
            return Outcome::AnotherExportRunning;
    }

    try {
        return runLocked(dates, lock);
    } catch (const db::ServerSilent&) {
        // Waiting for the lock's release would wait the whole time-out
        // again: the server frees it when it gets to the request.
        if (lock)
            lock->giveBack(0);
        throw;
    }
}

ExportProcedure::Outcome ExportProcedure::runLocked(const ExportRunDates& dates, std::unique_ptr<db::NamedLock>& lock)
{
    // Compared with the date stored now, not with one read earlier.
    const double lastExportDate = readLastExportDate(m_getDateOption);
    const bool overlapRefused =
        overlapsLastExport(dates.startDate, lastExportDate) && !m_host.confirmOverlap(lastExportDate);

    // The open orders are counted even when the overlap was refused.
    if (CountOpenOrders(m_query, dates.startDate, dates.endDate) > 0 && !overlapRefused) {
        m_host.openOrdersFound(m_query);
        return Outcome::OpenOrders;
    }
    if (overlapRefused)
        return Outcome::OverlapRefused;

    const std::optional<ExportDestination> destination = m_host.prepareDestination();
    if (!destination)
        return Outcome::Cancelled;

    if (m_exportLock == ExportLock::AfterQuestions) {
        lock = takeExportLock();
        if (!lock)
            return Outcome::AnotherExportRunning;
        // Another export may have run while the person was asked.
        const double nowStored = readLastExportDate(m_getDateOption);
        if (nowStored != lastExportDate && overlapsLastExport(dates.startDate, nowStored) &&
            !m_host.confirmOverlap(nowStored))
            return Outcome::OverlapRefused;
    }

    // Opened once the rows come, on the walk's thread; it lives on here
    // until the export is settled.
    std::optional<platform::SafeTextFileWriter> file;
    ExportCounts counts;
    // The left-out count runs beside the export query; made here, since
    // queries are made and destroyed on this thread only.
    db::Query leftOutQuery;
    const bool finished = m_host.walkRunner().run(
        [&](ExportProgress& progress) {
            counts = walkExportQuery(m_query, leftOutQuery, dates.startDate, dates.endDate, progress,
                                     [&](ExportRowSource& rows, const WalkOptions& options) {
                                         if (destination->lines)
                                             return writeExportLines(rows, *destination->lines, options);
                                         file.emplace(destination->filePath);
                                         return writeExportFile(rows, *file, options);
                                     });
        },
        [this] { m_query.interrupt(); });
    // Cancelled or failed, the file's destructor leaves it as it was.
    if (!finished)
        return Outcome::WalkCancelled;
    m_counts = counts;

    if (m_setDateOption) {
        try {
            m_setDateOption(kLastExportDateOption, dates.endDate);
        } catch (const OrvError& e) {
            if (!file)
                throw;
            // The file goes back to what it was, so the next run exports
            // these days again into a file that does not have them yet.
            QString restored;
            try {
                file->restorePrevious();
                restored = file->hadPrevious() ? QStringLiteral("The export file \"%1\" holds its previous content "
                                                                "again; nothing was exported.")
                                               : QStringLiteral("The export file \"%1\" was removed again; nothing "
                                                                "was exported.");
                restored = restored.arg(destination->filePath);
            } catch (const OrvError& r) {
                restored = r.message();
            }
            const QString message = e.message() + QStringLiteral("\n\n") + restored;
            if (dynamic_cast<const db::ServerSilent*>(&e))
                throw db::ServerSilent(message);
            throw OrvError(message);
        }
    }
    if (file) {
        try {
            file->dropPrevious();
        } catch (const OrvError& e) {
            m_counts.notes << e.message();
        }
    }
    if (lock) {
        try {
            lock->release();
        } catch (const OrvError& e) {
            m_counts.notes << e.message() +
                                  QStringLiteral(" The database server frees the lock when this program's connection "
                                                 "ends.");
        }
    }

    m_host.completed(m_counts);
    return Outcome::Completed;
}

std::unique_ptr<db::NamedLock> ExportProcedure::takeExportLock()
{
    db::Database* database = db::Database::find(data::kAppDatabaseName, data::kAppSessionName);
    if (!database)
        throw OrvError(QStringLiteral("The export needs the database \"%1\" of the session \"%2\".")
                           .arg(data::kAppDatabaseName, data::kAppSessionName));
    if (!database->connected())
        database->connect();
    auto lock = std::make_unique<db::NamedLock>(database->session(), exportLockName(database->remoteDatabase()));
    if (!lock->tryAcquire()) {
        m_host.anotherExportRunning(anotherExportRunningText(database->remoteDatabase()));
        return nullptr;
    }
    return lock;
}

QString ExportProcedure::exportLockName(const QString& remoteDatabase)
{
    // Lock names are at most 64 characters on the server.
    return (QStringLiteral("Ferromont order export: ") + remoteDatabase).left(64);
}

QString ExportProcedure::anotherExportRunningText(const QString& remoteDatabase)
{
    return QStringLiteral("Another Ferromont order export of \"%1\" is running on this database server, from this "
                          "or another workstation or as a scheduled export. Nothing was exported. Try again when it "
                          "has finished.")
        .arg(remoteDatabase);
}

} // namespace orv::exporting

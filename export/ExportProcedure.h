#pragma once

#include "export/ExportChecks.h"
#include "export/ExportWalk.h"
#include "export/WalkRunner.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QIODevice;

namespace orv::db {
class NamedLock;
class Query;
} // namespace orv::db

namespace orv::exporting {

// Where an export goes: the export file at the path the user gave, or, for
// a trial run, a device that gets the bytes the file would hold.
struct ExportDestination
{
    QString filePath;
    QIODevice* lines = nullptr;
};

// The steps of one export, the same for the window and the command line:
// check the range, warn about overlap with the last export, stop on open
// orders, settle the destination (the export lock is taken before the
// overlap check or after the destination, see ExportLock), walk the export
// query into the destination (on the thread of the host's walk runner) while
// what the export leaves out is counted beside it, record the end date as
// the last export date, give the lock back and report the counts. Database
// and file errors are raised as OrvError; nothing is recorded then, nor
// after a cancelled walk.
//
// The one way an export is committed: the file first, then the date. The
// file is opened as the rows come, written to a temporary file and put in
// place complete and synced, with its previous content kept; then the date
// is stored. Only then does the previous content go. When the date cannot
// be stored, the previous content is put back before the error is raised,
// so a run either completes (new file, date moved) or leaves the file as
// it was (or absent) and the date unmoved. A lock that cannot be given
// back afterwards, or a kept copy that cannot be removed, is a note of the
// completed run, not a failure.
//
// A server that stops answering ends the run after its time-out once:
// nothing after that waits for it again.
//
// The export lock is a named lock on the database server, one per POS
// database ("Ferromont order export: ORV Data"), held by the session's main
// connection until the date is recorded: a second export of the same data,
// from any workstation or a scheduled run, stops before it writes anything,
// and the server frees the lock when a program dies. When it is taken
// depends on who answers the questions (ExportLock).
class ExportProcedure
{
public:
    // What an export run asks of whoever drives it: the window with its
    // dialogs, or the command line with its options and output streams.
    class Host
    {
    public:
        virtual ~Host() = default;

        // The range is refused with this message.
        virtual void rangeRefused(const QString& message) = 0;
        // The start date reaches back to the last export, as the server holds it
        // now: true to export all the same.
        virtual bool confirmOverlap(double lastExportDate) = 0;
        // Open orders in the range stop the run; `query` holds the open-orders
        // query, open, with its lines.
        virtual void openOrdersFound(db::Query& query) = 0;
        // Another export of the same database holds the export lock; `message`
        // says so.
        virtual void anotherExportRunning(const QString& message) = 0;
        // Settles where the export goes; none stops the run as cancelled.
        virtual std::optional<ExportDestination> prepareDestination() = 0;
        // The export is written and its end date recorded; the counts carry
        // what the file leaves out and the run's notes.
        virtual void completed(const ExportCounts& counts) = 0;
        // Runs the walk: in place unless the host has a runner of its own.
        virtual WalkRunner& walkRunner();
    };

    enum class ExportLock {
        // Taken before the overlap check: a run whose answers are given in
        // advance (the command line) stops before it reads anything.
        BeforeChecks,
        // Taken once the questions are answered (after the destination), so
        // a person who leaves a dialog open holds up no other export. The
        // last export date is read again under the lock: when another export
        // has moved it since the person was asked, and the range now reaches
        // back to it, the overlap question is asked again.
        AfterQuestions,
        // None: a trial run writes and records nothing.
        None,
    };

    enum class Outcome {
        RangeRefused,   // the range checks refused it
        OverlapRefused, // the overlap was not confirmed
        OpenOrders,     // open orders in the range
        Cancelled,      // no destination
        WalkCancelled,  // the walk was cancelled: nothing written, no date recorded
        AnotherExportRunning,
        Completed,
    };

    // query: runs the open-orders and the export query on "AppDatabase" in
    // "RemoteSession"; getDateOption reads a date option from the server,
    // for the last export date at the overlap check; setDateOption stores
    // one (empty: the last export date is not recorded, as for a trial run).
    ExportProcedure(db::Query& query, Host& host, DateOptionGetter getDateOption, DateOptionSetter setDateOption);

    // BeforeChecks unless set.
    void setExportLock(ExportLock lock) { m_exportLock = lock; }

    Outcome run(const ExportRunDates& dates);

    // The lock's name for a POS database.
    static QString exportLockName(const QString& remoteDatabase);
    // What the second of two exports is told.
    static QString anotherExportRunningText(const QString& remoteDatabase);

    // The counts of the last completed run.
    ExportCounts counts() const { return m_counts; }

private:
    // The steps from the overlap check on; lock is the export lock once
    // taken (AfterQuestions takes it here).
    Outcome runLocked(const ExportRunDates& dates, std::unique_ptr<db::NamedLock>& lock);

    db::Query& m_query;
    Host& m_host;
    DateOptionGetter m_getDateOption;
    DateOptionSetter m_setDateOption;
    // The lock of the session's POS database, not yet taken; nullptr after
    // the host was told that another export holds it.
    std::unique_ptr<db::NamedLock> takeExportLock();

    ExportLock m_exportLock = ExportLock::BeforeChecks;
    ExportCounts m_counts;
};

} // namespace orv::exporting

#pragma once

#include "export/ExportChecks.h"
#include "export/ExportProcedure.h"
#include "export/ExportWalk.h"
#include "export/widgets/BackgroundWalk.h"
#include "platform/widgets/FileDialogs.h"

#include <QString>
#include <functional>

class QWidget;

namespace orv::db {
class Query;
}
namespace orv::platform {
class IniFile;
}

namespace orv::exporting {

// The export run behind "Export Order Data": the steps of ExportProcedure
// with the window's dialogs (range messages, overlap warning, open orders,
// save dialog, progress window, completion message with what the file
// leaves out behind "Show Details..."). The walk runs on a worker thread
// (BackgroundWalk). Every outcome is shown to the user; errors are raised
// as OrvError for the application's error box. The main window's handler
// is one call:
//
//   ExportRun(qryExport, [](const QString& name) { return ApplicationServices()->GetDateOption(name); },
//             [](const QString& name, double day) { ApplicationServices()->SetDateOption(name, day); }, this)
//       .run({startPickerDay, endPickerDay, FCurrentBusinessDay});
//
// The open-orders count and the export query are opened on `query` by the
// core's CountOpenOrders and OpenExportQuery (QueryExportRows.h), the same
// functions that TformMain's methods of those names call.
class ExportRun
{
public:
    // The procedure's own: the window adds no outcome of its own.
    using Outcome = ExportProcedure::Outcome;

    // query: the main window's export query; getDateOption and
    // setDateOption read and store a date option in the options table;
    // parent owns the save dialog and the progress window. runner: the
    // walk's runner when the caller keeps one (to cancel it), else one of
    // the run's own.
    ExportRun(db::Query& query, DateOptionGetter getDateOption, DateOptionSetter setDateOption,
              QWidget* parent = nullptr, BackgroundWalk* runner = nullptr);

    Outcome run(const ExportRunDates& dates);

    // The counts of the last completed run.
    ExportCounts counts() const { return m_counts; }

    // Where the save dialog starts: the folder and name of the stored
    // "Export Filename", or else the default folder and "ORVANTA.TXT".
    static platform::FileDialogs::SaveRequest saveDialogStart(const platform::IniFile& setup);
    static QString defaultExportFolder();
    // "setup.ini", and the path of the user's own (platform/AppPaths.h).
    static inline const QString kSetupFileName = QStringLiteral("setup.ini");
    static QString setupFileName();

private:
    db::Query& m_query;
    DateOptionGetter m_getDateOption;
    DateOptionSetter m_setDateOption;
    QWidget* m_parent;
    BackgroundWalk m_ownRunner;
    BackgroundWalk& m_runner;
    ExportCounts m_counts;
};

} // namespace orv::exporting

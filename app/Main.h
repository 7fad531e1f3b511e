#pragma once

#include "export/ExportChecks.h"
#include "export/widgets/BackgroundWalk.h"
#include "platform/db/Query.h"

#include <QWidget>

#include <memory>

namespace Ui {
class TformMain;
}

// The program's one main window: shows the last export date and the current
// business day, and runs the export over the chosen range.
class TformMain : public QWidget
{
    Q_OBJECT
public:
    explicit TformMain(QWidget* parent = nullptr);
    ~TformMain() override;

    // Brings up the data side and fills the dates. Exceptions are left to
    // the caller, which shows them in the error box.
    void FormCreate();
    // True when start-up decided that the program must end.
    bool terminateRequested() const { return m_terminateRequested; }

    double CurrentBusinessDay() const { return FCurrentBusinessDay; }
    double LastExportDate() const { return FLastExportDate; }
    Ui::TformMain& ui() { return *m_ui; }
    // The components keep the names the design gives them:
    //   RzPanel1   the upper panel: texts, dates and Export Order Data
    //   RzPanel2   the bottom row of buttons
    //   Label1     "This utility will export completed order data for use in"
    //   Label3     "Ferromont inventory software."
    //   Label5     the caption of the last export date (labLastExportDate)
    //   Label8     the caption of the current business day (labCurrentDay)
    //   Label2     the caption of the start date (dtpStart)
    //   Label6     the caption of the end date (dtpEnd)
    //   RzButton1  "About...", which opens the About box

    // The open orders of the pickers' range, and the export query of that
    // range, opened on qryExport. The export run's steps open the same
    // queries through the same core functions (QueryExportRows.h).
    int CountOpenOrders();
    void OpenExportQuery();

protected:
    // During an export or a preview, closing is Cancel first; the window
    // closes once the run has stopped.
    void closeEvent(QCloseEvent* event) override;

private:
    void LoadCurrentBusinessDay();
    orv::exporting::ExportRunDates runDates() const;
    // False, after telling the user, when a picker holds text that is no date.
    bool pickersReadable();
    void runExport(const orv::exporting::ExportRunDates& dates);
    void btnExportClick();
    void btnPreviewClick();
    void btnCloseClick();
    void RzButton1Click();

    std::unique_ptr<Ui::TformMain> m_ui;
    orv::db::Query qryExport;
    orv::exporting::BackgroundWalk m_walk{this};
    bool m_running = false;
    bool m_closeAfterRun = false;
    double FCurrentBusinessDay = 0;
    double FLastExportDate = 0;
    bool m_terminateRequested = false;
};

// Sets the application title that the task bar and the error box show. It
// is the application name only: a display name would be appended by the
// platform to every other window's caption ("Warning! - ...").
void setApplicationTitle();

// Gives every window the program's icon at each size the package installs,
// so task lists and high-DPI screens never scale a small picture up.
void setApplicationIcon();

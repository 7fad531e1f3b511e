#pragma once

#include "export/PreviewProcedure.h"
#include "export/widgets/BackgroundWalk.h"

#include <QDialog>

#include <memory>

class QSortFilterProxyModel;

namespace Ui {
class TformPreview;
}

namespace orv::db {
class Query;
}

namespace orv::exporting {

class PreviewTableModel;

// What an export of the range would write, and what it would leave out:
// the lines as a sortable table, totals, warnings, and the left-out
// figures; they can be printed (through the text viewer) or copied for a
// spreadsheet, and "Export..." goes on with the real export of the range.
class TformPreview : public QDialog
{
    Q_OBJECT

public:
    explicit TformPreview(const ExportPreviewData& data, QWidget* parent = nullptr);
    ~TformPreview() override;

    // True only when "Export..." was pressed.
    bool exportRequested() const { return m_exportRequested; }

    // The lines in the order the table shows them (indexes into data.lines).
    QList<int> shownOrder() const;
    Ui::TformPreview& ui() { return *m_ui; }

private:
    void btnPrintClick();
    void btnCopyClick();
    void btnExportClick();
    void btnCloseClick();

    std::unique_ptr<Ui::TformPreview> m_ui;
    const ExportPreviewData m_data;
    PreviewTableModel* m_model;
    QSortFilterProxyModel* m_sorted;
    bool m_exportRequested = false;
};

// The preview behind the main window's "Preview...": runs the preview's
// steps (a refused range gets the export's message; the last export date
// comes through getDateOption; the walk runs under `runner` with its
// progress window) and shows the result modally over `parent`. True when
// the user chose "Export..." there.
bool showExportPreview(db::Query& query, const ExportRunDates& dates, const DateOptionGetter& getDateOption,
                       BackgroundWalk& runner, QWidget* parent = nullptr);

} // namespace orv::exporting

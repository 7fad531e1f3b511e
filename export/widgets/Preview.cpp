/*
 * Shows what an export would write and lets the user print it, copy it, or go on to the export.
 * showExportPreview runs the PreviewProcedure and builds the dialog only when the procedure
 * completes. The dialog puts the lines in a PreviewTableModel behind a sort proxy. Print and Copy
 * both take shownOrder, so they follow whatever sort the table shows. The caller learns the user's
 * choice from exportRequested after the modal loop ends.
 */
#include "export/widgets/Preview.h"

#include "ui_Preview.h"

#include "export/PreviewTableModel.h"
#include "export/widgets/TextViewer.h"
#include "platform/DateText.h"
#include "platform/DateTimeValue.h"
#include "platform/widgets/MessageBoxes.h"
#include "platform/widgets/OrvApplication.h"
#include "platform/widgets/PaletteColors.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHeaderView>
#include <QSortFilterProxyModel>

#include <algorithm>

namespace orv::exporting {

// m_data is a value member, so the dialog keeps its own copy of the preview data.
TformPreview::TformPreview(const ExportPreviewData& data, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint),
      m_ui(new Ui::TformPreview), m_data(data), m_model(new PreviewTableModel(this)),
      m_sorted(new QSortFilterProxyModel(this))
{
    m_ui->setupUi(this);
    m_ui->labRange->setText(
        QStringLiteral("Order data from %1 to %2, as an export would write it. Nothing has been written.")
            .arg(platform::shortDateText(platform::dateOf(m_data.dates.startDate)),
                 platform::shortDateText(platform::dateOf(m_data.dates.endDate))));
    // Red as a warning, in whatever red reads on the window's background.
    platform::keepRoleDerived(m_ui->labWarnings, QPalette::WindowText, [](const QPalette& palette) {
        return platform::warningTextColor(palette.color(QPalette::Window));
    });
    platform::keepSelectionReadable(m_ui->tblPreview);
    // With no warnings, both the label and the box are hidden.
    m_ui->labWarnings->setVisible(!m_data.warnings.isEmpty());
    m_ui->edWarnings->setVisible(!m_data.warnings.isEmpty());
    // The open-orders report lines up its columns with blanks.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // The fixed font takes the box's own point size, so only the face changes.
    fixed.setPointSizeF(m_ui->edWarnings->font().pointSizeF());
    m_ui->edWarnings->setFont(fixed);
    m_ui->edWarnings->setPlainText(m_data.warnings.join(QLatin1Char('\n')));
    // As high as a few lines need; a long list of open orders scrolls.
    const int lines = int(std::min<qsizetype>(m_data.warnings.size() + 1, 6));
    m_ui->edWarnings->setFixedHeight(m_ui->edWarnings->fontMetrics().lineSpacing() * lines + 12);

    m_model->setLines(m_data.lines);
    m_sorted->setSourceModel(m_model);
    m_sorted->setSortRole(PreviewTableModel::SortRole);
    m_ui->tblPreview->setModel(m_sorted);
    // Unsorted at first: the file's order. A click on a heading sorts.
    m_ui->tblPreview->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Sorting by column -1 keeps the source order, so the rows start as the file lists them.
    m_sorted->sort(-1);
    // The PLU code column takes the spare width.
    m_ui->tblPreview->horizontalHeader()->setSectionResizeMode(PreviewTableModel::PluCode, QHeaderView::Stretch);
    // Rows are six pixels taller than the font.
    m_ui->tblPreview->verticalHeader()->setDefaultSectionSize(m_ui->tblPreview->fontMetrics().height() + 6);

    m_ui->labTotals->setText(previewTotalsText(m_data));
    m_ui->labLeftOut->setText(leftOutLines(m_data.counts.leftOut, m_data.decimalSymbol).join(QLatin1Char('\n')));

    using platform::reportErrors;
    connect(m_ui->btnPrint, &QPushButton::clicked, this, [this] { reportErrors([this] { btnPrintClick(); }); });
    connect(m_ui->btnCopy, &QPushButton::clicked, this, &TformPreview::btnCopyClick);
    connect(m_ui->btnExport, &QPushButton::clicked, this, &TformPreview::btnExportClick);
    connect(m_ui->btnClose, &QPushButton::clicked, this, &TformPreview::btnCloseClick);
}

TformPreview::~TformPreview() = default;

QList<int> TformPreview::shownOrder() const
{
    // Each proxy row is mapped back to its row in the model. Example: when a sort shows the fifth
    // line first, the list starts with 4.
    QList<int> order;
    order.reserve(m_sorted->rowCount());
    for (int row = 0; row < m_sorted->rowCount(); ++row)
        order.append(m_sorted->mapToSource(m_sorted->index(row, 0)).row());
    return order;
}

void TformPreview::btnPrintClick()
{
    showRichText(previewReportHtml(m_data, shownOrder()));
}

void TformPreview::btnCopyClick()
{
    QGuiApplication::clipboard()->setText(previewTabSeparated(m_data, shownOrder()));
}

void TformPreview::btnExportClick()
{
    // Set before close, so exportRequested is already true when exec returns.
    m_exportRequested = true;
    close();
}

void TformPreview::btnCloseClick()
{
    close();
}

bool showExportPreview(db::Query& query, const ExportRunDates& dates, const DateOptionGetter& getDateOption,
                       BackgroundWalk& runner, QWidget* parent)
{
    PreviewProcedure procedure(query, getDateOption, runner);
    // A refused range gets its message; a cancelled walk returns false without one.
    switch (procedure.run(dates)) {
    case PreviewProcedure::Outcome::RangeRefused:
        platform::MessageBoxes::information(procedure.refusal());
        return false;
    case PreviewProcedure::Outcome::Cancelled:
        return false;
    case PreviewProcedure::Outcome::Completed:
        break;
    }
    // Built only for a completed walk.
    auto window = std::make_unique<TformPreview>(procedure.data(), parent);
    window->exec();
    // Read after exec and before the window is destroyed at the end of the function.
    return window->exportRequested();
}

} // namespace orv::exporting

/*
 * Asks whether to export over the range of the last export. Continue sets FContinueExport to true
 * and closes; any other way of closing leaves it false.
 */
#include "export/widgets/Warning.h"

#include "ui_Warning.h"

#include "export/ExportChecks.h"

namespace orv::exporting {

TformExportWarning::TformExportWarning(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_ui(new Ui::TformExportWarning)
{
    m_ui->setupUi(this);
    setFixedSize(size());
    // The text is the one the command line prints for an overlap.
    const QStringList lines = overlapWarningLines();
    // value(i) gives an empty string past the end, so fewer than four lines leave the last labels
    // blank. Lines after the fourth are not shown.
    QLabel* const labels[] = {m_ui->Label1, m_ui->Label2, m_ui->Label3, m_ui->Label4};
    for (int i = 0; i < 4; ++i)
        labels[i]->setText(lines.value(i));
    connect(m_ui->btnContinue, &QPushButton::clicked, this, &TformExportWarning::btnContinueClick);
    connect(m_ui->btnCancel, &QPushButton::clicked, this, &TformExportWarning::btnCancelClick);
    m_ui->btnContinue->setFocus();
}

TformExportWarning::~TformExportWarning() = default;

void TformExportWarning::btnContinueClick()
{
    FContinueExport = true;
    close();
}

void TformExportWarning::btnCancelClick()
{
    FContinueExport = false;
    close();
}

bool ShowExportWarning()
{
    auto dialog = std::make_unique<TformExportWarning>();
    dialog->exec();
    // Read after exec and before the dialog is destroyed at the end of the function.
    return dialog->continueExport();
}

} // namespace orv::exporting

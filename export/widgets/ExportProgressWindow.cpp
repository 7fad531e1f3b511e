#include "export/widgets/ExportProgressWindow.h"

#include "ui_ExportProgressWindow.h"

#include <QCloseEvent>
#include <QLocale>

namespace orv::exporting {

TformExportProgress::TformExportProgress(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_ui(new Ui::TformExportProgress)
{
    m_ui->setupUi(this);
    setFixedSize(size());
    setWindowModality(Qt::ApplicationModal);
    connect(m_ui->btnCancel, &QPushButton::clicked, this, &TformExportProgress::btnCancelClick);
    showProgress(0, 0, 0);
}

TformExportProgress::~TformExportProgress() = default;

QString TformExportProgress::elapsedText(qint64 elapsedMs)
{
    const qint64 seconds = elapsedMs / 1000;
    if (seconds < 3600)
        return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void TformExportProgress::showProgress(qint64 itemsWalked, qint64 codesWritten, qint64 elapsedMs)
{
    const QLocale locale;
    m_ui->labItems->setText(locale.toString(itemsWalked));
    m_ui->labCodes->setText(locale.toString(codesWritten));
    m_ui->labElapsed->setText(elapsedText(elapsedMs));
    // Before the first row the server is still joining and sorting, which
    // is most of a long export's time.
    if (m_cancelled)
        m_ui->labStatus->setText(QStringLiteral("Cancelling..."));
    else if (itemsWalked == 0)
        m_ui->labStatus->setText(QStringLiteral("Waiting for the server to gather the order items..."));
    else
        m_ui->labStatus->setText(QStringLiteral("Reading the order items..."));
    m_elapsedMs = elapsedMs;
    announce(false);
}

QString TformExportProgress::announcement() const
{
    return QStringLiteral("%1 %2 order items walked, %3 PLU codes written, %4 elapsed.")
        .arg(m_ui->labStatus->text(), m_ui->labItems->text(), m_ui->labCodes->text(), m_ui->labElapsed->text());
}

void TformExportProgress::announce(bool now)
{
    // A screen reader presents a change of the focused control's description
    // (Cancel is the only control). Each new stage of the run is told at
    // once, the figures every kAnnounceIntervalMs: twenty updates a second
    // would leave the reader no time to say anything.
    const QString status = m_ui->labStatus->text();
    if (!now && status == m_announcedStatus && m_elapsedMs - m_announcedMs < kAnnounceIntervalMs)
        return;
    m_announcedStatus = status;
    m_announcedMs = m_elapsedMs;
    m_ui->btnCancel->setAccessibleDescription(announcement());
}

void TformExportProgress::btnCancelClick()
{
    if (m_cancelled)
        return;
    m_cancelled = true;
    m_ui->btnCancel->setEnabled(false);
    m_ui->labStatus->setText(QStringLiteral("Cancelling..."));
    announce(true);
    if (m_onCancel)
        m_onCancel();
}

void TformExportProgress::reject()
{
    btnCancelClick();
}

void TformExportProgress::closeEvent(QCloseEvent* event)
{
    // The window goes when the walk has stopped, not before.
    event->ignore();
    btnCancelClick();
}

} // namespace orv::exporting

/*
 * Shows the open-orders dialog. It keeps a reference to the caller's query lines and, each time
 * the program shows it, reruns them on a query of its own. Print turns that query's rows into a
 * report in the text viewer.
 */
#include "export/widgets/OpenOrders.h"

#include "data/ObjectNames.h"
#include "export/OpenOrdersReport.h"
#include "export/widgets/TextViewer.h"
#include "platform/widgets/OrvApplication.h"
#include "ui_OpenOrders.h"

#include <QShowEvent>

namespace orv::exporting {

// The title-bar hints give no close button, and the size is fixed to the designed one.
TformOpenOrders::TformOpenOrders(const QStringList& sql, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_ui(new Ui::TformOpenOrders),
      FOpenOrdersSQL(sql)
{
    m_ui->setupUi(this);
    setFixedSize(size());
    qryOpenOrders.setSessionName(data::kAppSessionName);
    qryOpenOrders.setDatabaseName(data::kAppDatabaseName);
    connect(m_ui->btnOK, &QPushButton::clicked, this, &TformOpenOrders::btnOKClick);
    // Errors from Print go to the error box instead of leaving the slot.
    connect(m_ui->btnPrint, &QPushButton::clicked, this,
            [this] { platform::reportErrors([this] { btnPrintClick(); }); });
    m_ui->btnPrint->setFocus();
}

TformOpenOrders::~TformOpenOrders() = default;

void TformOpenOrders::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A failed query is shown in the error box; the dialog still comes up.
    if (!event->spontaneous())
        platform::reportErrors([this] { FormShow(); });
}

void TformOpenOrders::FormShow()
{
    RunOpenOrdersQuery();
}

void TformOpenOrders::RunOpenOrdersQuery()
{
    // Closed first, so setSql replaces the lines of a query that is still open from an earlier
    // show.
    qryOpenOrders.close();
    qryOpenOrders.setSql(FOpenOrdersSQL);
    qryOpenOrders.setDatabaseName(data::kAppDatabaseName);
    qryOpenOrders.open();
}

QStringList TformOpenOrders::buildReport()
{
    return buildOpenOrdersReport(qryOpenOrders);
}

void TformOpenOrders::btnOKClick()
{
    close();
}

void TformOpenOrders::btnPrintClick()
{
    ShowText(buildReport());
}

void ShowOpenOrders(const QStringList& sql)
{
    // The dialog is destroyed when this returns, so the caller's lines, held by reference, outlive
    // it.
    auto dialog = std::make_unique<TformOpenOrders>(sql);
    dialog->exec();
}

} // namespace orv::exporting

#pragma once

#include "platform/db/Query.h"

#include <QDialog>
#include <QStringList>
#include <memory>

namespace Ui {
class TformOpenOrders;
}

namespace orv::exporting {

// Tells the user that open orders in the range stop the export, and lists
// them on request as a printable report.
class TformOpenOrders : public QDialog
{
    Q_OBJECT

public:
    // sql: the open-orders query lines; they must outlive the dialog.
    explicit TformOpenOrders(const QStringList& sql, QWidget* parent = nullptr);
    ~TformOpenOrders() override;

    // Runs the caller's lines again on a query of the dialog's own.
    void RunOpenOrdersQuery();
    // The report: heading, rule, one line per open order from the first row.
    QStringList buildReport();

    db::Query& query() { return qryOpenOrders; }
    Ui::TformOpenOrders& ui() { return *m_ui; }
    // The components keep the names the design gives them:
    //   RzPanel1           the panel of the instructions and Print
    //   RzPanel2           the bottom row (OK)
    //   Label1 to Label5   the lines of the instructions, top to bottom

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void btnOKClick();
    void btnPrintClick();

    std::unique_ptr<Ui::TformOpenOrders> m_ui;
    db::Query qryOpenOrders;
    const QStringList& FOpenOrdersSQL;
};

// Shows the open-orders dialog modally for the given query lines.
void ShowOpenOrders(const QStringList& sql);

} // namespace orv::exporting

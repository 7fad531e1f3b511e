/*
 * Builds each of the program's windows by name, so a test can loop over programWindowNames() and
 * pass each name to makeProgramWindow(), which returns the window filled but not shown, owned by
 * the caller. Names are matched by a chain of string comparisons. Any name not matched earlier,
 * "message box" included, falls through to the information box at the end, so a misspelt name
 * quietly yields that box. The preview is filled from samplePreviewData(). The discovery pages are
 * reached through the dialog's own protocol and page calls, with no network.
 */
#pragma once

// The program's windows as a person meets them, built without a server: the
// main window with its dates, the About box, the discovery dialog on each of
// its pages, the preview, the progress window, the two prompts, the viewer
// and a message box. The tests of the look, of the keyboard and of what a
// screen reader is told walk the same windows. The discovery pages write
// their trace beside the executable: point executablePathForTests() at a
// folder of the test's own first.
#include "app/AboutProgram.h"
#include "app/Main.h"
#include "discovery/FindServer.h"
#include "export/PreviewProcedure.h"
#include "export/widgets/ExportProgressWindow.h"
#include "export/widgets/OpenOrders.h"
#include "export/widgets/Preview.h"
#include "export/widgets/TextViewer.h"
#include "export/widgets/Warning.h"
#include "platform/Currency.h"
#include "platform/DateTimeValue.h"
#include "platform/widgets/DatePicker.h"
#include "ui_FindServer.h"
#include "ui_Main.h"
#include "ui_Preview.h"

#include <QHostAddress>
#include <QMessageBox>
#include <QStringList>
#include <QTableView>

#include <memory>

namespace orv::testsupport {

inline const QStringList& programWindowNames()
{
    // A function-local static, built once on the first call and shared by every caller; a loop
    // over it visits the windows in this order.
    static const QStringList names = {"main window",
                                      "About box",
                                      "discovery: searching",
                                      "discovery: not found",
                                      "discovery: servers",
                                      "discovery: adapters",
                                      "preview",
                                      "progress",
                                      "overlap warning",
                                      "open orders",
                                      "viewer",
                                      "message box"};
    return names;
}

// The preview of three days with an open order and a few lines.
inline exporting::ExportPreviewData samplePreviewData()
{
    using platform::Currency;
    exporting::ExportPreviewData data;
    data.dates = {platform::dateValue(QDate(2005, 12, 5)), platform::dateValue(QDate(2005, 12, 7)),
                  platform::dateValue(QDate(2005, 12, 8))};
    data.decimalSymbol = QStringLiteral(".");
    data.warnings = {QStringLiteral("There are open orders in this range. They must be closed or voided before an "
                                    "export:"),
                     QStringLiteral("Order Date                  Order Number"),
                     QStringLiteral("-----------------------------------------------"),
                     QStringLiteral("12-06-2005                  105")};
    // Takes each value in both its text and integer form and passes them in PreviewLine's order:
    // code, quantity text, amount text, items, quantity in hundredths, then amount. The amount
    // comes in as cents and is scaled by 100 to ten-thousandths, so 4320 becomes 432000, which is
    // 43.20.
    auto line = [](const char* code, const char* quantity, qint64 hundredths, const char* amount, qint64 cents,
                   qint64 items) {
        return exporting::PreviewLine{QString::fromLatin1(code),
                                      QString::fromLatin1(quantity),
                                      QString::fromLatin1(amount),
                                      items,
                                      hundredths,
                                      Currency::fromTenThousandths(cents * 100)};
    };
    // The lines hold 12 + 4 + 1 + 7 = 24 items, which matches orderItems below. pluCodes is 4, one
    // per line.
    data.lines = {line("1001", "12.00", 1200, "43.2", 4320, 12), line("1002", "3.50", 350, "17.5", 1750, 4),
                  line("1005", "0.33", 33, "1.25", 125, 1), line("2001", "7.00", 700, "24.5", 2450, 7)};
    data.counts.pluCodes = 4;
    data.counts.orderItems = 24;
    data.counts.leftOut.noPluCodeItems = 2;
    // 35000 ten-thousandths is 3.50, the amount left out with the two items that have no PLU code.
    data.counts.leftOut.noPluCodeAmount = Currency::fromTenThousandths(35000);
    data.counts.leftOut.noModifierItems = 1;
    data.counts.leftOut.voidedOrders = 1;
    return data;
}

// The window called `name` (one of programWindowNames()), filled as it is
// in use, not yet shown.
inline std::unique_ptr<QWidget> makeProgramWindow(const QString& name)
{
    using discovery::TformFindDatabaseServer;
    using Page = TformFindDatabaseServer::Page;
    if (name == "main window") {
        auto window = std::make_unique<TformMain>();
        // The labels take the dates as text, while the pickers take them as QDate. The range 5 to
        // 7 December falls after the last export on the 4th and before the current day on the 8th.
        window->ui().labLastExportDate->setText(QStringLiteral("12/4/2005"));
        window->ui().labCurrentDay->setText(QStringLiteral("12/8/2005"));
        window->ui().dtpStart->setDate(QDate(2005, 12, 5));
        window->ui().dtpEnd->setDate(QDate(2005, 12, 7));
        return window;
    }
    if (name == "About box") {
        auto box = std::make_unique<app::TformAbout>();
        box->LoadVersionInfo();
        return box;
    }
    // Each discovery page starts from a new dialog with application code "ORV". The searching page
    // is set directly. The not-found page comes from evaluateResponses() with no replies taken,
    // and the servers page from the same call after two replies from different addresses.
    if (name.startsWith("discovery: ")) {
        auto dialog = std::make_unique<TformFindDatabaseServer>();
        dialog->protocol().setApplicationCode(QStringLiteral("ORV"));
        if (name == "discovery: searching") {
            dialog->ui().meterRetry->setValue(30);
            dialog->showPage(Page::Searching);
        } else if (name == "discovery: not found") {
            dialog->evaluateResponses();
        } else if (name == "discovery: servers") {
            dialog->protocol().takeReply("dbsFound:BACKOFFICE`22007~22008", QHostAddress("10.222.0.11"));
            dialog->protocol().takeReply("dbsFound:KITCHEN-PC`22007~22008", QHostAddress("10.222.0.12"));
            dialog->evaluateResponses();
        } else {
            dialog->fillAdapterList({QStringLiteral("eth0\t192.168.1.20/255.255.255.0\t00-0C-29-3A-5B-7C"),
                                     QStringLiteral("eth1\t10.1.2.3/255.0.0.0\t00-0C-29-00-00-01")});
            dialog->ui().btnSelectAdapter->setVisible(true);
            dialog->showPage(Page::Adapter);
        }
        return dialog;
    }
    if (name == "preview")
        return std::make_unique<exporting::TformPreview>(samplePreviewData());
    // The three numbers are only sample figures for the window to display.
    if (name == "progress") {
        auto progress = std::make_unique<exporting::TformExportProgress>();
        progress->showProgress(123456, 78, 83000);
        return progress;
    }
    if (name == "overlap warning")
        return std::make_unique<exporting::TformExportWarning>();
    if (name == "open orders") {
        // The dialog keeps a reference to its query lines.
        static const QStringList sql = {QStringLiteral("SELECT 1")};
        return std::make_unique<exporting::TformOpenOrders>(sql);
    }
    if (name == "viewer") {
        auto viewer = std::make_unique<exporting::TformViewer>();
        viewer->setLines({QStringLiteral("Order Date                  Order Number"),
                          QStringLiteral("-----------------------------------------------"),
                          QStringLiteral("12-06-2005                  105")});
        return viewer;
    }
    // Reached both by "message box" and by any name that matched nothing above. The detailed text
    // gives the box its expandable details section.
    auto box = std::make_unique<QMessageBox>(QMessageBox::Information, QStringLiteral("Information"),
                                             QStringLiteral("Ferromont order export is complete!"), QMessageBox::Ok);
    box->setDetailedText(QStringLiteral("Export file: /home/office/Orvanta/ORVANTA.TXT"));
    return box;
}

} // namespace orv::testsupport

// The text viewer, the overlap warning and the open-orders dialog as real
// widgets (offscreen): texts, captions, sizes, focus, answers and printing.
#include "export/ExportChecks.h"
#include "export/widgets/OpenOrders.h"
#include "export/widgets/TextViewer.h"
#include "export/widgets/Warning.h"
#include "platform/widgets/DocumentPrinter.h"
#include "platform/widgets/FileDialogs.h"
#include "platform/widgets/MessageBoxes.h"
#include "platform/widgets/OrvApplication.h"
#include "tests/common/ModalStep.h"
#include "tests/common/TestMain.h"
#include "ui_OpenOrders.h"
#include "ui_TextViewer.h"
#include "ui_Warning.h"

#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>

#include <cmath>
#include <functional>
#include <optional>

using orv::platform::MessageBoxes;
using orv::platform::TestOverride;
using orv::testsupport::ModalStep;
using namespace orv::exporting;

namespace {

// Used wherever a press should act as a person's would; the print-error test also uses
// QAbstractButton::click, which emits clicked without any mouse event, so the two paths can be
// compared.
void click(QAbstractButton* button)
{
    // A real mouse click goes through the application's event handling, so
    // an error raised by the handler reaches the error box.
    QTest::mouseClick(button, Qt::LeftButton);
}

// With ORV_SCREENSHOT_DIR set, the form as drawn goes there as a PNG.
void saveShot(QWidget* widget, const QString& name)
{
    // With the variable unset or empty nothing is grabbed, so ordinary runs write no image files.
    const QString dir = qEnvironmentVariable("ORV_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        widget->grab().save(QDir(dir).filePath(name + QStringLiteral(".png")));
}

// The decompressed content streams of a PDF that Qt wrote, one per page.
QList<QByteArray> pdfPageContents(const QByteArray& pdf)
{
    // Each "stream" keyword is found in turn, and the bytes from the next line up to "endstream"
    // are taken. Only Flate-compressed streams are kept whose decompressed text holds both a " cm"
    // matrix operator and a "BT" text-begin operator; that is how page drawings are told apart
    // from other streams.
    QList<QByteArray> pages;
    qsizetype from = 0;
    while ((from = pdf.indexOf("stream", from)) >= 0) {
        // When no newline follows, indexOf gives -1 and start becomes 0; the check below then ends
        // the scan.
        qsizetype start = pdf.indexOf('\n', from) + 1;
        const qsizetype end = pdf.indexOf("endstream", start);
        if (start <= 0 || end < 0)
            break;
        // A stream's dictionary comes before its "stream" keyword, so the nearest "<<" before it
        // is searched for the filter name; streams without /FlateDecode are skipped.
        const qsizetype dictionary = pdf.lastIndexOf("<<", from);
        if (!pdf.mid(dictionary, from - dictionary).contains("/FlateDecode")) {
            // 9 is the length of "endstream", so the next search starts just past this stream's
            // end marker and cannot find the "stream" inside "endstream" again.
            from = end + 9;
            continue;
        }
        // qUncompress wants the expected size in front; a generous guess will do.
        QByteArray zipped = QByteArray::fromHex("00400000") + pdf.mid(start, end - start);
        // If decompression fails, qUncompress gives an empty array, which fails the checks below
        // and is dropped.
        const QByteArray content = qUncompress(zipped);
        if (content.contains(" cm") && content.contains("BT"))
            pages.append(content);
        from = end + 9;
    }
    return pages;
}

// Every QLabel below the parent, nested ones included, is collected and ordered top to bottom by
// y, so the expected list reads as the form does.
QStringList labelTexts(QWidget* parent)
{
    QList<QLabel*> labels = parent->findChildren<QLabel*>();
    std::sort(labels.begin(), labels.end(), [](QLabel* a, QLabel* b) { return a->y() < b->y(); });
    QStringList texts;
    for (QLabel* l : labels)
        texts.append(l->text());
    return texts;
}

} // namespace

// QTest runs the private slots in declaration order, with init before each test and cleanup after
// it; a slot ending in _data supplies the rows for the slot of the same name.
class TestExportForms : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void viewerShowsLinesAndCloses();
    void viewerEmptyListGivesMessage();
    void viewerPrintsToPdfWithInchMargins();
    void viewerPrintErrorGoesToErrorBox_data();
    void viewerPrintErrorGoesToErrorBox();
    void viewerWithoutPrinterPrintsToTheFileChosen();
    void viewerWithoutPrinterCancelledPrintsNothing();
    void printToFileTakesTheRegionalPaper_data();
    void printToFileTakesTheRegionalPaper();
    void viewerFollowsResize();

    void warningLooksAsWritten();
    void warningAnswers_data();
    void warningAnswers();

    void openOrdersLooksAsWritten();

    void completionDetailsKeepToOneLine();

private:
    // A fresh temporary folder for each test, where the default printer setup writes print.pdf.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Each override is held in an optional so init can install it anew for each test and cleanup
    // can end them in a chosen order.
    std::optional<TestOverride<bool>> m_recordBoxes;
    std::optional<TestOverride<bool>> m_recordDialogs;
    std::optional<TestOverride<orv::platform::DocumentPrinter::PrinterSetup>> m_printer;
};

void TestExportForms::init()
{
    // Turns on recording for message boxes and file dialogs; tests then read back the boxes they
    // caused with MessageBoxes::takeShown instead of answering them.
    m_recordBoxes.emplace(MessageBoxes::recordingForTests(), true);
    m_recordDialogs.emplace(orv::platform::FileDialogs::recordingForTests(), true);
    m_dir = std::make_unique<QTemporaryDir>();
    // Every print goes to a PDF in the temporary folder, so the print button yields a file to
    // inspect. The lambda reads m_dir when it runs, so it always uses the current test's folder.
    m_printer.emplace(orv::platform::DocumentPrinter::printerSetupForTests(), [this](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_dir->filePath(QStringLiteral("print.pdf")));
    });
}

void TestExportForms::cleanup()
{
    // Fails if a modal window is still up while top-level widgets remain, which would mean a step
    // left open what it was meant to close.
    QVERIFY(QApplication::topLevelWidgets().size() == 0 || !QApplication::activeModalWidget());
    // Overrides end in the reverse order of init; m_dir goes last because the printer lambda uses
    // it.
    m_printer.reset();
    m_recordDialogs.reset();
    m_recordBoxes.reset();
    m_dir.reset();
}

// The step runs against the modal window that ShowText opens, checks it, then clicks Close, which
// ends the modal loop so ShowText can return.
void TestExportForms::viewerShowsLinesAndCloses()
{
    const QStringList lines = {"Order Date                  Order Number", QString(47, '-'),
                               "12-10-2005                  7"};
    bool seen = false;
    const ModalStep driver([&](QWidget* w) {
        auto* viewer = dynamic_cast<TformViewer*>(w);
        QVERIFY(viewer);
        seen = true;
        QCOMPARE(viewer->windowTitle(), QStringLiteral("Viewer"));
        QCOMPARE(viewer->lineCount(), 3);
        // The three lines are joined with '\n' only, so the text carries no trailing newline.
        QCOMPARE(viewer->ui().wwDBRichEdit1->toPlainText(), lines.join('\n'));
        QVERIFY(viewer->ui().RzRichEdit->isReadOnly());
        QCOMPARE(viewer->ui().btnPrint->text(), QStringLiteral("&Print"));
        QCOMPARE(viewer->ui().btnClose->text(), QStringLiteral("&Close"));
        QVERIFY(viewer->ui().btnClose->isDefault());
        QVERIFY(!(viewer->windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!(viewer->windowFlags() & Qt::WindowMinMaxButtonsHint));
        saveShot(viewer, QStringLiteral("TextViewer"));
        click(viewer->ui().btnClose);
    });
    // Blocks in the viewer's modal loop until the driver clicks Close.
    ShowText(lines);
    QVERIFY(seen);
    // A filled list shows the window and no message box.
    QVERIFY(MessageBoxes::takeShown().isEmpty());
}

void TestExportForms::viewerEmptyListGivesMessage()
{
    // If a window came up the test would hang in exec(); close any that does.
    bool windowShown = false;
    const ModalStep driver([&](QWidget* w) {
        windowShown = true;
        w->close();
    });
    // An empty list gives exactly one Information box and no viewer window.
    ShowText({});
    QVERIFY(!windowShown);
    const auto shown = MessageBoxes::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].kind, MessageBoxes::Kind::Information);
    QCOMPARE(shown[0].title, QStringLiteral("Information"));
    QCOMPARE(shown[0].text, QStringLiteral("There is nothing to view."));
}

void TestExportForms::viewerPrintsToPdfWithInchMargins()
{
    QStringList lines;
    // 150 numbered lines, more than one page holds, so the per-page checks below run on at least
    // two pages.
    for (int i = 0; i < 150; ++i)
        lines.append(QStringLiteral("12-10-2005                  %1").arg(i + 1));
    TformViewer viewer;
    viewer.setLines(lines);
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    // Printing uses init's printer setup, so print.pdf appears in the temporary folder.
    click(viewer.ui().btnPrint);
    QVERIFY(MessageBoxes::takeShown().isEmpty());
    QFile pdf(m_dir->filePath(QStringLiteral("print.pdf")));
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QByteArray bytes = pdf.readAll();
    QVERIFY(bytes.startsWith("%PDF-"));
    // The MediaBox gives the page size in points; only the first match is read, so every page is
    // taken to have that size.
    const QRegularExpression mediaBox(QStringLiteral(R"(/MediaBox \[0 0 ([\d.]+) ([\d.]+)\])"));
    const auto box = mediaBox.match(QString::fromLatin1(bytes));
    QVERIFY(box.hasMatch());
    const double pageWidth = box.captured(1).toDouble();
    const double pageHeight = box.captured(2).toDouble();
    // Every page's drawing starts with the move to the top-left corner of
    // the area inside the margins (72 points = 1 inch), then clips to that
    // area; the text starts at its left edge.
    const QList<QByteArray> pages = pdfPageContents(bytes);
    QVERIFY2(pages.size() >= 2, "150 lines do not fit on one page");
    // Captures the first cm matrix on the page: scale, then the x and y translation. The negative
    // fourth entry flips y, so a y translation of page height minus 72 puts the origin one inch
    // below the top; on a 792-point-high page that is 720.
    const QRegularExpression origin(QStringLiteral(R"(^.*?([\d.]+) 0 0 -([\d.]+) ([\d.]+) ([\d.]+) cm)"),
                                    QRegularExpression::DotMatchesEverythingOption);
    // The clip path starts at 0 0, runs to the width, then to the width and height; these are in
    // scaled units, so they are multiplied by the scale below.
    const QRegularExpression clip(QStringLiteral(R"(0 0 m\n([\d.]+) 0 l\n[\d.]+ ([\d.]+) l)"));
    for (const QByteArray& page : pages) {
        const auto o = origin.match(QString::fromLatin1(page));
        QVERIFY2(o.hasMatch(), page.left(200).constData());
        const double scale = o.captured(1).toDouble();
        QCOMPARE(o.captured(3).toDouble(), 72.0);
        QCOMPARE(o.captured(4).toDouble(), pageHeight - 72.0);
        const auto c = clip.match(QString::fromLatin1(page));
        QVERIFY(c.hasMatch());
        // The area inside the margins is the page width minus two inches (144 points); a
        // 612-point-wide page gives 468. The one-point tolerance absorbs rounding.
        QVERIFY(std::abs(c.captured(1).toDouble() * scale - (pageWidth - 144.0)) < 1.0);
        QVERIFY(std::abs(c.captured(2).toDouble() * scale - (pageHeight - 144.0)) < 1.0);
    }
    // Pressing again prints the whole content again.
    pdf.close();
    // The file is removed first, so finding it again after the second press shows that a new print
    // was written.
    QFile::remove(pdf.fileName());
    click(viewer.ui().btnPrint);
    QVERIFY(QFile::exists(pdf.fileName()));
    viewer.close();
}

void TestExportForms::viewerPrintErrorGoesToErrorBox_data()
{
    QTest::addColumn<bool>("signalOnly");
    // The mouse click passes through the application's event handling.
    QTest::newRow("mouse click") << false;
    // No event passes the application object: only the handler itself can
    // put the failure into the error box.
    QTest::newRow("clicked signal alone") << true;
}

void TestExportForms::viewerPrintErrorGoesToErrorBox()
{
    QFETCH(bool, signalOnly);
    // Sends the PDF into a folder that does not exist, so writing it fails; this replaces init's
    // printer setup for this test only.
    const TestOverride printerSetup(orv::platform::DocumentPrinter::printerSetupForTests(), [this](QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_dir->filePath(QStringLiteral("missing folder/print.pdf")));
    });
    TformViewer viewer;
    viewer.setLines({"a line"});
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    if (signalOnly)
        viewer.ui().btnPrint->click();
    else
        click(viewer.ui().btnPrint);
    // Exactly one Error box must come up, and its text must name the path that failed.
    const auto shown = MessageBoxes::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].kind, MessageBoxes::Kind::Error);
    QVERIFY2(shown[0].text.contains(QStringLiteral("missing folder/print.pdf")), qPrintable(shown[0].text));
    QVERIFY(viewer.isVisible()); // the window stays
    viewer.close();
}

// No printer installed, or the print service not running: Qt's fallback is
// PDF output without a file name.
void takePrinterAway(QPrinter& printer)
{
    // Used as the printer setup by three tests to bring up the print dialog instead of printing
    // directly.
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString());
}

void TestExportForms::viewerWithoutPrinterPrintsToTheFileChosen()
{
    // With no output file name, pressing Print opens QPrintDialog; the step picks the
    // print-to-file entry and types a path.
    const TestOverride printer(orv::platform::DocumentPrinter::printerSetupForTests(), takePrinterAway);
    TformViewer viewer;
    viewer.setLines({"Order Date                  Order Number", QString(47, '-'), "12-10-2005                  7"});
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    const QString chosen = m_dir->filePath(QStringLiteral("open orders.pdf"));
    bool dialogShown = false;
    const ModalStep printDialog([&](QWidget* w) {
        auto* dialog = qobject_cast<QPrintDialog*>(w);
        QVERIFY2(dialog, qPrintable(w->metaObject()->className()));
        dialogShown = true;
        // "printers" and "filename" are object names inside Qt's own print dialog; findChild gives
        // null if they are absent, which the checks catch.
        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        QVERIFY(printers);
        // MatchStartsWith accepts an entry whose text continues after "Print to File".
        const int toFile = printers->findText(QStringLiteral("Print to File"), Qt::MatchStartsWith);
        QVERIFY(toFile >= 0);
        printers->setCurrentIndex(toFile);
        auto* fileName = dialog->findChild<QLineEdit*>(QStringLiteral("filename"));
        QVERIFY(fileName && fileName->isEnabled());
        fileName->setText(chosen);
        saveShot(dialog, QStringLiteral("PrintDialog"));
        // Pressing OK accepts the dialog, so the print goes to the chosen path.
        click(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok));
    });
    click(viewer.ui().btnPrint);
    QVERIFY(dialogShown);
    QVERIFY(MessageBoxes::takeShown().isEmpty());
    QFile pdf(chosen);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    QVERIFY(pdf.readAll().startsWith("%PDF-"));
    QVERIFY(viewer.isVisible());
    viewer.close();
}

void TestExportForms::viewerWithoutPrinterCancelledPrintsNothing()
{
    const TestOverride printer(orv::platform::DocumentPrinter::printerSetupForTests(), takePrinterAway);
    TformViewer viewer;
    viewer.setLines({"a line"});
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    bool dialogShown = false;
    const ModalStep printDialog([&](QWidget* w) {
        dialogShown = qobject_cast<QPrintDialog*>(w) != nullptr;
        // Closing the dialog counts as cancelling: no message box and no file in the temporary
        // folder.
        w->close();
    });
    click(viewer.ui().btnPrint);
    QVERIFY(dialogShown);
    QVERIFY(MessageBoxes::takeShown().isEmpty());
    // Not even print.pdf exists, so nothing was printed through any route.
    QVERIFY(QDir(m_dir->path()).entryList(QDir::Files).isEmpty());
    QVERIFY(viewer.isVisible());
    viewer.close();
}

void TestExportForms::printToFileTakesTheRegionalPaper_data()
{
    QTest::addColumn<QLocale>("locale");
    // The paper column holds a QPageSize::PageSizeId stored as int.
    QTest::addColumn<int>("paper"); // QPageSize::PageSizeId
    QTest::newRow("en_US: Letter") << QLocale(QLocale::English, QLocale::UnitedStates) << int(QPageSize::Letter);
    QTest::newRow("en_CA: Letter") << QLocale(QLocale::English, QLocale::Canada) << int(QPageSize::Letter);
    QTest::newRow("de_DE: A4") << QLocale(QLocale::German, QLocale::Germany) << int(QPageSize::A4);
    QTest::newRow("en_GB: A4") << QLocale(QLocale::English, QLocale::UnitedKingdom) << int(QPageSize::A4);
}

void TestExportForms::printToFileTakesTheRegionalPaper()
{
    QFETCH(QLocale, locale);
    QFETCH(int, paper);
    // A default-constructed QLocale copies the current default before it is changed; the scope
    // guard restores it even when a check returns early.
    const QLocale saved;
    QLocale::setDefault(locale);
    auto restore = qScopeGuard([saved] { QLocale::setDefault(saved); });
    const TestOverride printer(orv::platform::DocumentPrinter::printerSetupForTests(), takePrinterAway);
    TformViewer viewer;
    viewer.setLines({"Order Date                  Order Number", QString(47, '-'), "12-10-2005                  7"});
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    const QString chosen = m_dir->filePath(QStringLiteral("open orders.pdf"));
    // The same print-to-file steps as the earlier test, with fewer checks, since only the paper
    // size is in question here.
    const ModalStep printDialog([&](QWidget* w) {
        auto* dialog = qobject_cast<QPrintDialog*>(w);
        QVERIFY(dialog);
        auto* printers = dialog->findChild<QComboBox*>(QStringLiteral("printers"));
        QVERIFY(printers);
        printers->setCurrentIndex(printers->findText(QStringLiteral("Print to File"), Qt::MatchStartsWith));
        dialog->findChild<QLineEdit*>(QStringLiteral("filename"))->setText(chosen);
        click(dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok));
    });
    click(viewer.ui().btnPrint);
    QVERIFY(MessageBoxes::takeShown().isEmpty());
    QFile pdf(chosen);
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    const QRegularExpressionMatch box = QRegularExpression(QStringLiteral("/MediaBox \\[0 0 ([0-9.]+) ([0-9.]+)\\]"))
                                            .match(QString::fromLatin1(pdf.readAll()));
    QVERIFY(box.hasMatch());
    // The expected size in points, e.g. Letter 612 by 792 and A4 about 595 by 842; both sides must
    // match within one point.
    const QSizeF expected = QPageSize(QPageSize::PageSizeId(paper)).size(QPageSize::Point);
    QVERIFY2(std::abs(box.captured(1).toDouble() - expected.width()) < 1 &&
                 std::abs(box.captured(2).toDouble() - expected.height()) < 1,
             qPrintable(box.captured(0)));
    viewer.close();
}

void TestExportForms::viewerFollowsResize()
{
    TformViewer viewer;
    // Eight repeats of 60 'W's plus a space, 488 characters, long enough to wrap even at the first
    // size.
    const QString longLine = QString(60, 'W').append(' ').repeated(8);
    viewer.setLines({longLine});
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    QTextEdit* edit = viewer.ui().wwDBRichEdit1;
    // The wrapped height at the first size, to compare after shrinking.
    const int wideLines = edit->document()->documentLayout()->documentSize().height();
    viewer.resize(400, 300);
    // Lets the resize and relayout take effect before geometry is read.
    QCoreApplication::processEvents();
    // The edit sits 7 pixels in on each side, and its height leaves 39 pixels for the buttons
    // below: 386 by 261 at this size. RzRichEdit is one pixel further out on every side.
    QCOMPARE(edit->geometry(), QRect(7, 7, 400 - 14, 300 - 39));
    QCOMPARE(viewer.ui().RzRichEdit->geometry(), QRect(6, 6, 400 - 12, 300 - 37));
    // Close is anchored to the bottom-right corner, 8 pixels from the right and 4 from the bottom:
    // (392, 296) here.
    QCOMPARE(viewer.ui().btnClose->geometry().bottomRight(), QPoint(400 - 8, 300 - 4));
    QCOMPARE(viewer.ui().btnPrint->geometry().right() < viewer.ui().btnClose->geometry().left(), true);
    // Narrower means more wrapped lines.
    QVERIFY(edit->document()->documentLayout()->documentSize().height() > wideLines);
    viewer.close();
}

void TestExportForms::warningLooksAsWritten()
{
    // Most of the form is checked before showing it; focus is only checked once it is shown.
    TformExportWarning dialog;
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Warning!"));
    QVERIFY(!(dialog.windowFlags() & Qt::WindowCloseButtonHint));
    // Labels are ordered by y; the second text's trailing space is compared as written.
    QCOMPARE(labelTexts(&dialog),
             (QStringList{"If you continue orders that took place", "before the last export date will be exported ",
                          "causing overlap in your export data and", "duplicate sales in your Ferromont software."}));
    QCOMPARE(dialog.ui().btnCancel->text(), QStringLiteral("Cancel Export"));
    QCOMPARE(dialog.ui().btnCancel->width(), 95);
    QCOMPARE(dialog.ui().btnContinue->text(), QStringLiteral("Continue"));
    QVERIFY(dialog.ui().btnCancel->x() < dialog.ui().btnContinue->x());
    // Before any answer the dialog reports no continue.
    QVERIFY(!dialog.continueExport());
    dialog.show();
    // Waiting for the window to be active makes focusWidget reflect the dialog.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(QApplication::focusWidget(), dialog.ui().btnContinue);
    saveShot(&dialog, QStringLiteral("Warning"));
    dialog.close();
}

void TestExportForms::warningAnswers_data()
{
    // how picks the way the step ends the dialog; answer is the expected result of
    // ShowExportWarning. Only Continue and Enter give true, and Enter works because Continue holds
    // focus.
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("answer");
    QTest::newRow("Continue") << "continue" << true;
    QTest::newRow("Cancel Export") << "cancel" << false;
    QTest::newRow("Escape") << "escape" << false;
    QTest::newRow("closed") << "close" << false;
    QTest::newRow("Enter on the focused Continue") << "enter" << true;
}

void TestExportForms::warningAnswers()
{
    QFETCH(QString, how);
    QFETCH(bool, answer);
    // how is captured by value into the step.
    const ModalStep driver([how](QWidget* w) {
        auto* dialog = dynamic_cast<TformExportWarning*>(w);
        QVERIFY(dialog);
        if (how == "continue")
            click(dialog->ui().btnContinue);
        else if (how == "cancel")
            click(dialog->ui().btnCancel);
        else if (how == "escape")
            QTest::keyClick(dialog, Qt::Key_Escape);
        else if (how == "enter")
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        else
            dialog->close();
    });
    QCOMPARE(ShowExportWarning(), answer);
}

void TestExportForms::openOrdersLooksAsWritten()
{
    // No server here: showing the dialog runs its query, which fails, and the
    // failure reaches the error box while the dialog still comes up.
    const QStringList sql = {"SELECT 1"};
    bool seen = false;
    const ModalStep driver([&](QWidget* w) {
        auto* dialog = dynamic_cast<TformOpenOrders*>(w);
        QVERIFY(dialog);
        seen = true;
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Open Orders"));
        QVERIFY(!(dialog->windowFlags() & Qt::WindowCloseButtonHint));
        QCOMPARE(labelTexts(dialog),
                 (QStringList{"Any open orders must be closed or voided before", "they can be exported.",
                              "1. Print the list of open orders", "2. Close the open orders in Orvanta Order Entry",
                              "3. Open this utility and export the orders again "}));
        // The first two labels are bold and the third is not.
        QVERIFY(dialog->ui().Label1->font().bold());
        QVERIFY(dialog->ui().Label2->font().bold());
        QVERIFY(!dialog->ui().Label3->font().bold());
        QCOMPARE(dialog->ui().btnPrint->text(), QStringLiteral("View Open Orders..."));
        QCOMPARE(dialog->ui().btnPrint->width(), 133);
        QCOMPARE(dialog->ui().btnOK->text(), QStringLiteral("OK"));
        // OK lies in the right half of the dialog.
        QVERIFY(dialog->ui().btnOK->x() > dialog->width() / 2);
        // The first focus is on View Open Orders, not OK.
        QCOMPARE(QApplication::focusWidget(), dialog->ui().btnPrint);
        saveShot(dialog, QStringLiteral("OpenOrders"));
        QCOMPARE(dialog->query().sql(), sql);
        QCOMPARE(dialog->query().sessionName(), QStringLiteral("RemoteSession"));
        QCOMPARE(dialog->query().databaseName(), QStringLiteral("AppDatabase"));
        // Pressing OK ends the modal loop so ShowOpenOrders returns.
        click(dialog->ui().btnOK);
    });
    ShowOpenOrders(sql);
    QVERIFY(seen);
    // The one Error box is the failed query's.
    const auto shown = MessageBoxes::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].kind, MessageBoxes::Kind::Error);
}

void TestExportForms::completionDetailsKeepToOneLine()
{
    // The box as a person sees it, not recorded.
    const TestOverride shownForReal(MessageBoxes::recordingForTests(), false);
    // Large counts and amounts make the widest detail lines, which is what the one-line check
    // needs.
    ExportCounts counts;
    counts.pluCodes = 226;
    counts.orderItems = 1791088;
    counts.leftOut.noPluCodeItems = 86000;
    counts.leftOut.noPluCodeAmount = orv::platform::Currency::fromTenThousandths(10387958500);
    counts.leftOut.noModifierItems = 63762;
    counts.leftOut.quantityNotCountedItems = 12;
    counts.leftOut.voidedOrders = 4031;
    // A long path with spaces makes one of the longest lines.
    const QString path = m_dir->filePath(QStringLiteral("Food cost imports/ORVANTA order export.TXT"));
    const QStringList details = completionDetails(counts, path);
    QStringList shownLines;
    bool oneLineEach = false;
    int hiddenWidth = -1;
    // The step finds the button with ActionRole, which opens the detail area; if several had that
    // role, the last would be kept.
    const ModalStep look([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        QVERIFY(box);
        QAbstractButton* showDetails = nullptr;
        for (QAbstractButton* button : box->buttons())
            if (box->buttonRole(button) == QMessageBox::ActionRole)
                showDetails = button;
        QVERIFY(showDetails);
        click(showDetails);
        auto* area = box->findChild<QTextEdit*>();
        QVERIFY(area && area->isVisible());
        // A short wait gives the newly shown area time to lay out before its lines are counted.
        QTest::qWait(50);
        shownLines = area->toPlainText().split(QLatin1Char('\n'));
        oneLineEach = true;
        // Each text block is one paragraph; a line count of one means it did not wrap, and a block
        // without a layout counts as a failure.
        for (QTextBlock block = area->document()->begin(); block.isValid(); block = block.next())
            oneLineEach = oneLineEach && block.layout() && block.layout()->lineCount() == 1;
        // Nothing hidden to the right either.
        hiddenWidth = area->horizontalScrollBar()->maximum();
        saveShot(box, QStringLiteral("completionDetails"));
        click(box->button(QMessageBox::Ok));
    });
    // The details are joined with '\n', so each should come back as its own line in the detail
    // area.
    MessageBoxes::information(completionText(counts), details.join(QLatin1Char('\n')));
    QCOMPARE(shownLines, details);
    QVERIFY(oneLineEach);
    // A scroll bar maximum of 0 means there is no horizontal scroll range at all.
    QCOMPARE(hiddenWidth, 0);
}

int main(int argc, char** argv)
{
    // The application object must exist before any widget is made.
    orv::platform::OrvApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Ferromont Data Export Utility"));
    TestExportForms test;
    return orvtest::exitCode(QTest::qExec(&test, argc, argv));
}

#include "tst_exportforms.moc"

// The main window during an export or a preview, on a server of the test's
// own: "Preview..." on the bottom row with every other control where it
// was; the preview from the main window, sorted, printed and copied, then
// "Export..." writing exactly its table; and a run that waits for the
// server: the window repaints, takes no input, and closing it cancels the
// run first and closes afterwards.
#include "app/Main.h"
#include "data/dcApplicationService.h"
#include "data/dmORVMain.h"
#include "export/widgets/ExportProgressWindow.h"
#include "export/widgets/Preview.h"
#include "export/widgets/TextViewer.h"
#include "platform/DateText.h"
#include "platform/DateTimeValue.h"
#include "platform/IniFile.h"
#include "platform/TextFile.h"
#include "platform/widgets/FileDialogs.h"
#include "platform/widgets/MessageBoxes.h"
#include "platform/widgets/OrvApplication.h"
#include "tests/common/CraftedExportRows.h"
#include "tests/common/FocusKeys.h"
#include "tests/common/KitInstance.h"
#include "tests/common/ModalStep.h"
#include "tests/common/ProgramFolder.h"
#include "tests/common/TestFiles.h"
#include "tests/common/TestMain.h"
#include "ui_ExportProgressWindow.h"
#include "ui_Main.h"
#include "ui_Preview.h"
#include "ui_TextViewer.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLocale>
#include <QMessageBox>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <optional>

using orv::platform::dateValue;
using orv::platform::FileDialogs;
using orv::platform::MessageBoxes;
using orv::platform::TestOverride;
using orv::testsupport::ModalStep;
using orv::testsupport::pressOnFocus;
using orv::testsupport::ProgramFolder;
using namespace orv::exporting;

namespace {

QStringList tableColumn(const QAbstractItemModel* table, int column)
{
    QStringList cells;
    for (int row = 0; row < table->rowCount(); ++row)
        cells << table->index(row, column).data().toString();
    return cells;
}

// Counts the paint events of a widget.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// Keys go where the focus is once the window has it, as a person waits for
// the cursor before typing.
bool focusIn(QWidget* window)
{
    return QTest::qWaitFor(
        [window] { return QApplication::focusWidget() && QApplication::focusWidget()->window() == window; });
}

QString focusName()
{
    QWidget* focus = QApplication::focusWidget();
    return focus ? focus->objectName() : QStringLiteral("nothing");
}

bool visibleProgressWindowFor(const QWidget&)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (dynamic_cast<TformExportProgress*>(w) && w->isVisible())
            return true;
    return false;
}

} // namespace

class TestMainWindowRun : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void previewButtonOnTheBottomRow();
    void dateValuesLineUp_data();
    void dateValuesLineUp();
    void previewThenExport();
    void dailyExportAndPreviewWithKeysAlone();
    void waitingRunRepaintsTakesNoInputAndClosesAfterCancel();
    void lostServerIsFoundAgain_data();
    void lostServerIsFoundAgain();

private:
    std::unique_ptr<KitInstance> m_kit;
    const ProgramFolder m_exeDir;
    std::unique_ptr<QTemporaryDir> m_outDir;
    const TestOverride<QStringList> m_arguments{argumentsForTests(), {"ferromont-export"}};
};

void TestMainWindowRun::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    if (qEnvironmentVariableIsEmpty("ORV_NETNS") || qEnvironmentVariableIsEmpty("ORV_TEST_DB_PORT"))
        return; // the window's layout needs no server; the runs skip
    m_kit = std::make_unique<KitInstance>(QStringLiteral("127.0.0.6"), 22007);
    QVERIFY2(m_kit->started(), qPrintable(m_kit->output()));
    // The crafted rows with every kind of left-out row; the business day
    // open on 8 December 2005, the last export on the 4th.
    QVERIFY(m_kit->execute(orv::testdata::craftedSiteSql() + orv::testdata::craftedLeftOutSql()));
    orv::platform::IniFile(m_exeDir.filePath(QStringLiteral("ORVDS.ini")))
        .writeString(QStringLiteral("Database"), QStringLiteral("ServerIP"), QStringLiteral("127.0.0.6"));
}

void TestMainWindowRun::cleanupTestCase()
{
    delete DataModuleMain;
    DataModuleMain = nullptr;
    m_kit.reset();
}

void TestMainWindowRun::init()
{
    // Each test starts without the data modules of earlier start-ups, whose
    // sessions carry the same names.
    qDeleteAll(QCoreApplication::instance()->findChildren<TDataModuleMain*>(Qt::FindDirectChildrenOnly));
    DataModuleMain = nullptr;
    m_outDir = std::make_unique<QTemporaryDir>();
    MessageBoxes::takeShown();
    FileDialogs::takeRequests();
}

void TestMainWindowRun::cleanup()
{
    m_outDir.reset();
}

void TestMainWindowRun::previewButtonOnTheBottomRow()
{
    TformMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Ui::TformMain& ui = window.ui();
    QCOMPARE(ui.btnPreview->parentWidget(), ui.RzPanel2);
    QCOMPARE(ui.btnPreview->text(), QStringLiteral("Preview..."));
    // Between "About..." and "Close", with room on both sides.
    QVERIFY(ui.RzButton1->geometry().right() < ui.btnPreview->geometry().left() - 12);
    QVERIFY(ui.btnPreview->geometry().right() < ui.btnClose->geometry().left() - 12);
    // Tab order: the pickers, Export, then the bottom row from Close.
    const QStringList controls = {"dtpStart", "dtpEnd", "btnExport", "btnClose", "btnPreview", "RzButton1"};
    QStringList chain;
    QWidget* w = ui.dtpStart;
    do {
        if (controls.contains(w->objectName()))
            chain << w->objectName();
        w = w->nextInFocusChain();
    } while (w != ui.dtpStart);
    QCOMPARE(chain, (QStringList{"dtpStart", "dtpEnd", "btnExport", "btnClose", "btnPreview", "RzButton1"}));
}

void TestMainWindowRun::dateValuesLineUp_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("de_DE") << QLocale(QLocale::German, QLocale::Germany);
}

void TestMainWindowRun::dateValuesLineUp()
{
    QFETCH(QLocale, locale);
    QLocale::setDefault(locale);
    auto restore = qScopeGuard([] { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); });
    TformMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    Ui::TformMain& ui = window.ui();
    // The widest date of the locale, as start-up shows it.
    const QString widest = orv::platform::shortDateText(QDate(2026, 12, 28));
    ui.labLastExportDate->setText(widest);
    ui.labCurrentDay->setText(widest);
    // The two values start at one x, each clear of its caption's text, and
    // the whole date fits.
    QCOMPARE(ui.labLastExportDate->x(), ui.labCurrentDay->x());
    for (const auto& [caption, value] :
         {std::pair{ui.Label5, ui.labLastExportDate}, std::pair{ui.Label8, ui.labCurrentDay}}) {
        const int captionEnd = caption->x() + caption->fontMetrics().horizontalAdvance(caption->text());
        QVERIFY2(captionEnd + 4 <= value->x(), qPrintable(caption->text()));
        QVERIFY2(value->fontMetrics().horizontalAdvance(value->text()) <= value->width(), qPrintable(value->text()));
    }
}

void TestMainWindowRun::previewThenExport()
{
    if (!m_kit)
        ORV_SKIP("needs scripts/test (a private network namespace with the POS server kit)");
    TformMain window;
    window.FormCreate();
    QVERIFY(!window.terminateRequested());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const double lastExport = ApplicationServices()->GetDateOption(QStringLiteral("Last Ferromont Export Date"));

    QStringList fileOrder;
    QStringList amountsSorted;
    QString printed;
    bool resizable = false;
    const ModalStep look([&](QWidget* w) {
        auto* preview = dynamic_cast<TformPreview*>(w);
        QVERIFY(preview);
        QCOMPARE(preview->windowTitle(), QStringLiteral("Preview"));
        const QSize before = preview->size();
        preview->resize(before + QSize(120, 80));
        resizable = preview->size() == before + QSize(120, 80);
        QTableView* table = preview->ui().tblPreview;
        for (int row = 0; row < table->model()->rowCount(); ++row)
            fileOrder << QStringLiteral("%1,%2,%3")
                             .arg(table->model()->index(row, 0).data().toString(),
                                  table->model()->index(row, 1).data().toString(),
                                  table->model()->index(row, 2).data().toString());
        // A click on the "Amount" heading sorts by value.
        QHeaderView* header = table->horizontalHeader();
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(2) + header->sectionSize(2) / 2, header->height() / 2));
        amountsSorted = tableColumn(table->model(), 2);
        // "Print..." shows the report, in that order, in the text viewer.
        const ModalStep viewerStep([&](QWidget* v) {
            auto* viewer = dynamic_cast<TformViewer*>(v);
            QVERIFY(viewer);
            printed = viewer->ui().wwDBRichEdit1->toPlainText();
            QTest::mouseClick(viewer->ui().btnClose, Qt::LeftButton);
        });
        QTest::mouseClick(preview->ui().btnPrint, Qt::LeftButton);
        QTest::mouseClick(preview->ui().btnExport, Qt::LeftButton);
    });
    const QString target = m_outDir->filePath(QStringLiteral("ORVANTA.TXT"));
    FileDialogs::setNextFileName(target);
    QTest::mouseClick(window.ui().btnPreview, Qt::LeftButton);

    QVERIFY(resizable);
    QCOMPARE(amountsSorted,
             (QStringList{"-3.25", "0.00", "0.03", "0.75", "1.00", "1.00", "3.50", "5.00", "7.50", "12.00"}));
    QVERIFY2(printed.contains(QStringLiteral("Totals: 10 PLU codes, 20 order items")), qPrintable(printed));
    QVERIFY(printed.indexOf(QStringLiteral("1008")) < printed.indexOf(QStringLiteral("1002")));
    QVERIFY(printed.contains(QStringLiteral("Items without a PLU code: 6, amount 107.50")));

    // "Export..." went on with the real export of the same range.
    QCOMPARE(FileDialogs::takeRequests().size(), 1);
    QCOMPARE(fileOrder, orv::testdata::craftedPreviewRows('.'));
    QCOMPARE(fileBytes(target), orv::testdata::craftedFile('.'));
    const auto shown = MessageBoxes::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, QStringLiteral("Ferromont order export is complete!\n\nPLU Codes Exported: 10\nOrder Items "
                                           "Exported: 20"));
    QVERIFY(shown[0].details.startsWith(QStringLiteral("Export file: ") + QDir::toNativeSeparators(target) + "\n"));
    QVERIFY(ApplicationServices()->GetDateOption(QStringLiteral("Last Ferromont Export Date")) != lastExport);
    QCOMPARE(ApplicationServices()->GetDateOption(QStringLiteral("Last Ferromont Export Date")),
             dateValue(QDate(2005, 12, 7)));
    window.close();
}

void TestMainWindowRun::dailyExportAndPreviewWithKeysAlone()
{
    if (!m_kit)
        ORV_SKIP("needs scripts/test (a private network namespace with the POS server kit)");
    // Real dialogs and boxes, answered with keys where the focus is.
    const TestOverride realBoxes(MessageBoxes::recordingForTests(), false);
    const TestOverride realDialogs(FileDialogs::recordingForTests(), false);
    QVERIFY(m_kit->execute(
        QStringLiteral("USE \"ORV Data\"; REPLACE INTO \"ProgramOptions\" (\"Property\", \"Value\") VALUES "
                       "('Last Ferromont Export Dat', '%1');")
            .arg(dateValue(QDate(2005, 12, 4)))));
    TformMain window;
    window.FormCreate();
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY2(window.ui().dtpStart->hasFocus(), qPrintable(focusName()));

    // The preview: Tab to "Preview..." (the pickers, Export, Close, Preview),
    // Enter; in the preview the table has the focus; Tab twice to "Copy",
    // Enter copies; Tab twice to "Close", Enter.
    QGuiApplication::clipboard()->clear();
    QString previewFocus;
    const ModalStep preview(
        [&](QWidget* w) {
            QVERIFY(focusIn(w));
            previewFocus = focusName();
            for (int key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Return})
                QVERIFY(pressOnFocus(key));
        },
        [](QWidget* w) { return dynamic_cast<TformPreview*>(w) != nullptr; });
    for (int i = 0; i < 4; ++i)
        QVERIFY(pressOnFocus(Qt::Key_Tab));
    QCOMPARE(focusName(), QStringLiteral("btnPreview"));
    QVERIFY(pressOnFocus(Qt::Key_Return));
    QCOMPARE(previewFocus, QStringLiteral("tblPreview"));
    const QStringList copied = QGuiApplication::clipboard()->text().split('\n', Qt::SkipEmptyParts);
    QCOMPARE(copied.size(), 11); // the heading and ten PLU codes
    QVERIFY(copied[0].startsWith(QStringLiteral("PLU Code\t")));
    QVERIFY(FileDialogs::takeRequests().isEmpty());

    // The daily export: back to "Export Order Data", Enter; the save dialog
    // takes the file name where its focus is, Enter; the completion box
    // shows its details with Tab and Space, and Enter answers it.
    const QString target = m_outDir->filePath(QStringLiteral("ORVANTA.TXT"));
    QString saveFocus;
    bool detailsShown = false;
    bool answered = false;
    std::optional<ModalStep> completion;
    const ModalStep save(
        [&](QWidget* w) {
            QVERIFY(focusIn(w));
            saveFocus = QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "";
            QVERIFY(pressOnFocus(Qt::Key_A, Qt::ControlModifier));
            QTest::keyClicks(QApplication::focusWidget(), target);
            completion.emplace(
                [&](QWidget* box) {
                    QVERIFY(focusIn(box));
                    QVERIFY(pressOnFocus(Qt::Key_Tab));
                    QVERIFY(pressOnFocus(Qt::Key_Space));
                    detailsShown = box->findChild<QTextEdit*>() && box->findChild<QTextEdit*>()->isVisible();
                    QVERIFY(pressOnFocus(Qt::Key_Return));
                    answered = !box->isVisible();
                    if (!answered)
                        QTimer::singleShot(0, box, &QWidget::close);
                },
                [](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; });
            QVERIFY(pressOnFocus(Qt::Key_Return));
        },
        [](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; });
    // Whatever is still open after a minute was waiting for a key that did
    // not come: it is closed and named, and the test fails.
    QStringList leftOpen;
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, &window, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            leftOpen << QStringLiteral("%1 \"%2\" (focus on %3)")
                            .arg(modal->metaObject()->className(), modal->windowTitle(), focusName());
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        }
    });
    guard.start(60000);

    // The main window is active again, with the focus where it was (the
    // window manager's part: the offscreen platform has none).
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QCOMPARE(focusName(), QStringLiteral("btnPreview"));
    QVERIFY(pressOnFocus(Qt::Key_Backtab));
    QVERIFY(pressOnFocus(Qt::Key_Backtab));
    QCOMPARE(focusName(), QStringLiteral("btnExport"));
    QVERIFY(pressOnFocus(Qt::Key_Return));
    QVERIFY2(leftOpen.isEmpty(), qPrintable(leftOpen.join(QStringLiteral(", "))));
    QCOMPARE(saveFocus, QStringLiteral("QLineEdit"));
    QVERIFY(detailsShown);
    QVERIFY2(answered, "Enter did not answer the completion box");
    QCOMPARE(fileBytes(target), orv::testdata::craftedFile('.'));
    QCOMPARE(ApplicationServices()->GetDateOption(QStringLiteral("Last Ferromont Export Date")),
             dateValue(QDate(2005, 12, 7)));
    window.close();
}

void TestMainWindowRun::waitingRunRepaintsTakesNoInputAndClosesAfterCancel()
{
    if (!m_kit)
        ORV_SKIP("needs scripts/test (a private network namespace with the POS server kit)");
    QVERIFY(m_kit->execute(
        QStringLiteral("USE \"ORV Data\"; REPLACE INTO \"ProgramOptions\" (\"Property\", \"Value\") VALUES "
                       "('Last Ferromont Export "
                       "Dat', '%1');")
            .arg(dateValue(QDate(2005, 12, 4)))));
    TformMain window;
    window.FormCreate();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const double startPicked = window.ui().dtpStart->dateValue();
    const QString target = m_outDir->filePath(QStringLiteral("ORVANTA.TXT"));
    {
        QFile old(target);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("last week's export\r\n");
    }

    // The administrator holds a write lock on the items: the run waits.
    QProcess locker;
    locker.start(kitScript(), {QStringLiteral("sql"), QStringLiteral("--dir"), m_kit->dir()});
    QVERIFY(locker.waitForStarted());
    locker.write("USE \"ORV Data\"; LOCK TABLES \"OrderItems\" WRITE; SELECT SLEEP(15);\n");
    locker.closeWriteChannel();
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            QString out;
            m_kit->sql("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE INFO LIKE 'SELECT SLEEP(15)%'", &out);
            return out == QStringLiteral("1");
        }(),
        20000);

    // Before the progress window shows, and while it is up: input to the
    // main window goes nowhere, and it still repaints.
    PaintCounter paints(&window);
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, &window, qOverload<>(&QWidget::update));
    repaint.start(40);
    int paintsBeforeProgress = -1;
    QTimer::singleShot(250, [&] {
        QVERIFY(!visibleProgressWindowFor(window));
        QTest::keyClick(window.ui().dtpStart, Qt::Key_Up);
        QTest::mouseClick(window.ui().btnExport, Qt::LeftButton);
        paintsBeforeProgress = paints.paints;
    });
    bool locked = false;
    const ModalStep closeWindow([&](QWidget* w) {
        auto* progress = dynamic_cast<TformExportProgress*>(w);
        QVERIFY(progress);
        QTest::keyClick(window.ui().dtpStart, Qt::Key_Up);
        QTest::mouseClick(window.ui().btnPreview, Qt::LeftButton);
        QTest::qWait(200);
        window.close(); // as the title bar's close would
        QVERIFY(window.isVisible());
        locked = locker.state() == QProcess::Running;
    });
    FileDialogs::setNextFileName(target);
    QTest::mouseClick(window.ui().btnExport, Qt::LeftButton);
    QVERIFY(locked);
    QVERIFY(locker.state() == QProcess::Running); // the cancel did not wait for the server
    QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 5000);

    QVERIFY2(paintsBeforeProgress > 0, "the main window did not repaint during the run");
    QVERIFY(paints.paints > paintsBeforeProgress);
    QCOMPARE(window.ui().dtpStart->dateValue(), startPicked);
    QCOMPARE(FileDialogs::takeRequests().size(), 1); // no second run started
    QVERIFY(MessageBoxes::takeShown().isEmpty());
    QCOMPARE(fileBytes(target), QByteArray("last week's export\r\n"));
    QCOMPARE(QDir(m_outDir->path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{"ORVANTA.TXT"});
    QCOMPARE(ApplicationServices()->GetDateOption(QStringLiteral("Last Ferromont Export Date")),
             dateValue(QDate(2005, 12, 4)));
    QVERIFY(locker.waitForFinished(30000));
}

void TestMainWindowRun::lostServerIsFoundAgain_data()
{
    QTest::addColumn<bool>("preview");   // "Preview..." (else "Export Order Data") after the restart
    QTest::addColumn<bool>("downFirst"); // the server is still down at the first click
    QTest::newRow("restarted, then Export") << false << false;
    QTest::newRow("restarted, then Preview") << true << false;
    QTest::newRow("still down, then back") << false << true;
}

void TestMainWindowRun::lostServerIsFoundAgain()
{
    if (!m_kit)
        ORV_SKIP("needs scripts/test (a private network namespace with the POS server kit)");
    QFETCH(bool, preview);
    QFETCH(bool, downFirst);
    QVERIFY(m_kit->execute(orv::testdata::craftedSiteSql()));
    TformMain window;
    window.FormCreate();
    QVERIFY(!window.terminateRequested());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    // The server goes away while the window waits for the person.
    QVERIFY(m_kit->stop());
    auto restart = qScopeGuard([this] { m_kit->start(); });
    if (downFirst) {
        QTest::mouseClick(window.ui().btnExport, Qt::LeftButton);
        const auto shown = MessageBoxes::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, MessageBoxes::Kind::Error);
        QVERIFY2(shown[0].text.startsWith(QStringLiteral("The connection to the POS data server was lost and could "
                                                         "not be restored: ")),
                 qPrintable(shown[0].text));
        QVERIFY2(shown[0].text.contains(QStringLiteral("127.0.0.6:22007")), qPrintable(shown[0].text)); // the reason
        QVERIFY(FileDialogs::takeRequests().isEmpty());
    }
    QVERIFY2(m_kit->start(), qPrintable(m_kit->output()));
    restart.dismiss();

    // The next action connects once more and goes on as if nothing happened.
    const QString target = m_outDir->filePath(QStringLiteral("ORVANTA.TXT"));
    FileDialogs::setNextFileName(target);
    int rows = -1;
    const ModalStep look([&](QWidget* w) {
        auto* shownPreview = dynamic_cast<TformPreview*>(w);
        QVERIFY(shownPreview);
        rows = shownPreview->ui().tblPreview->model()->rowCount();
        QTest::mouseClick(shownPreview->ui().btnExport, Qt::LeftButton);
    });
    QTest::mouseClick(preview ? window.ui().btnPreview : window.ui().btnExport, Qt::LeftButton);
    if (preview)
        QCOMPARE(rows, orv::testdata::craftedCodes());
    const auto shown = MessageBoxes::takeShown();
    QCOMPARE(shown.size(), 1);
    QVERIFY2(shown[0].text.startsWith(QStringLiteral("Ferromont order export is complete!")),
             qPrintable(shown[0].text));
    QCOMPARE(fileBytes(target), orv::testdata::craftedFile('.'));
    QCOMPARE(ApplicationServices()->GetDateOption(QStringLiteral("Last Ferromont Export Date")),
             dateValue(QDate(2005, 12, 7)));
    window.close();
}

int main(int argc, char** argv)
{
    orv::platform::OrvApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Ferromont Data Export Utility"));
    TestMainWindowRun test;
    return orvtest::exitCode(QTest::qExec(&test, argc, argv));
}

#include "tst_mainwindowrun.moc"

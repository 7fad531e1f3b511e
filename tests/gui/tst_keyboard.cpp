// The keyboard alone, in every window (offscreen, real widgets): Enter
// presses the button that has the focus, each window starts with the focus
// where the person types or chooses, Enter after "Show Details..." answers
// the box instead of folding the details away, and Enter in the discovery
// dialog's address box connects.
#include "platform/AppPaths.h"
#include "platform/widgets/MessageBoxes.h"
#include "platform/widgets/OrvApplication.h"
#include "tests/common/FocusKeys.h"
#include "tests/common/ModalStep.h"
#include "tests/common/ProgramWindows.h"
#include "tests/common/TestMain.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <optional>

using orv::platform::MessageBoxes;
using orv::platform::TestOverride;
using orv::testsupport::makeProgramWindow;
using orv::testsupport::ModalStep;
using orv::testsupport::pressOnFocus;

namespace {

// Builds the named window with makeProgramWindow and shows it. A window that never becomes active
// only logs a warning and is still returned, so the focus checks that follow fail with their own,
// more telling messages.
std::unique_ptr<QWidget> shownWindow(const QString& name)
{
    std::unique_ptr<QWidget> window = makeProgramWindow(name);
    window->show();
    if (!QTest::qWaitForWindowActive(window.get()))
        qWarning("%s did not become active", qPrintable(name));
    return window;
}

} // namespace

// Every test function builds its window by name and drives it with real key presses. init and
// cleanup put the executable-path and message-box-recording overrides in place around each
// function, and each data row gets a fresh pair.
class TestKeyboard : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void focusStartsWhereThePersonTypes_data();
    void focusStartsWhereThePersonTypes();
    void tabLeavesThePreviewTable();
    void enterAfterShowDetailsAnswersTheBox();
    void enterInTheAddressBoxConnects();

private:
    QTemporaryDir m_dir;
    // Held in std::optional so init can construct a new override for each test function and
    // cleanup can end it with reset, which puts the previous value back before the next function
    // starts.
    std::optional<TestOverride<QString>> m_executable;
    std::optional<TestOverride<bool>> m_recordBoxes;
};

void TestKeyboard::init()
{
    QVERIFY(m_dir.isValid());
    // Points the program's executable path into this run's temporary folder.
    m_executable.emplace(orv::platform::executablePathForTests(), m_dir.filePath("ferromont-export"));
    // Recording of message boxes is switched on for every test; enterAfterShowDetailsAnswersTheBox
    // switches it off again for its own scope.
    m_recordBoxes.emplace(MessageBoxes::recordingForTests(), true);
}

void TestKeyboard::cleanup()
{
    // Released in the reverse order of init, so the overrides unwind like a stack.
    m_recordBoxes.reset();
    m_executable.reset();
}

void TestKeyboard::enterPressesTheFocusedButton_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("button");
    // Each pair lists the buttons of one window. Every button becomes a row of its own, named for
    // example "preview: btnCopy" with window "preview" and button "btnCopy".
    const QList<QPair<QString, QStringList>> buttons = {
        {"main window", {"btnExport", "btnPreview", "RzButton1", "btnClose"}},
        {"About box", {"btnClose"}},
        {"preview", {"btnPrint", "btnCopy", "btnExport", "btnClose"}},
        {"progress", {"btnCancel"}},
        {"overlap warning", {"btnCancel", "btnContinue"}},
        {"open orders", {"btnPrint", "btnOK"}},
        {"viewer", {"btnPrint", "btnClose"}},
        {"discovery: not found", {"btnClose", "btnSearchAgain", "btnAbort"}},
        {"discovery: servers", {"btnClose", "btnSearchAgain"}},
    };
    for (const auto& [window, names] : buttons)
        for (const QString& name : names)
            QTest::addRow("%s: %s", qPrintable(window), qPrintable(name)) << window << name;
}

void TestKeyboard::enterPressesTheFocusedButton()
{
    QFETCH(QString, window);
    QFETCH(QString, button);
    std::unique_ptr<QWidget> shown = shownWindow(window);
    // Which button Enter presses, not what the buttons then do.
    QList<QPushButton*> buttons = shown->findChildren<QPushButton*>();
    QPushButton* focused = nullptr;
    for (QPushButton* b : buttons) {
        // Each button's clicked connections are dropped, so pressing Close or Cancel cannot shut
        // the window or start its work partway through the test. Only the signal itself is
        // counted.
        QObject::disconnect(b, &QPushButton::clicked, nullptr, nullptr);
        if (b->objectName() == button)
            focused = b;
    }
    QVERIFY(focused);
    // One spy per button, built in the same order as buttons, so index i in both lists refers to
    // the same widget.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
    for (QPushButton* b : buttons)
        spies.push_back(std::make_unique<QSignalSpy>(b, &QPushButton::clicked));

    // Focus is set as if the person had tabbed to the button. hasFocus then confirms the window
    // accepted it before Enter is sent.
    focused->setFocus(Qt::TabFocusReason);
    QVERIFY(focused->hasFocus());
    QVERIFY(pressOnFocus(Qt::Key_Return));
    // The focused button's spy must count exactly one click and every other spy zero. If Enter
    // triggers a default button instead, the failure names that button and its count.
    for (std::size_t i = 0; i < spies.size(); ++i)
        QVERIFY2(
            spies[i]->count() == (buttons[i] == focused ? 1 : 0),
            qPrintable(QStringLiteral("%1 was pressed %2 times").arg(buttons[i]->objectName()).arg(spies[i]->count())));
}

void TestKeyboard::focusStartsWhereThePersonTypes_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("focused");
    QTest::newRow("main window: the start date") << "main window"
                                                 << "dtpStart";
    QTest::newRow("About box: Close") << "About box"
                                      << "btnClose";
    QTest::newRow("discovery, searching: Stop Searching") << "discovery: searching"
                                                          << "btnStopSearching";
    QTest::newRow("discovery, not found: the address box") << "discovery: not found"
                                                           << "edComputerIP";
    QTest::newRow("discovery, servers: the list") << "discovery: servers"
                                                  << "lbServers";
    QTest::newRow("discovery, adapters: the list") << "discovery: adapters"
                                                   << "lbAdapters";
    QTest::newRow("preview: the table") << "preview"
                                        << "tblPreview";
    QTest::newRow("progress: Cancel") << "progress"
                                      << "btnCancel";
    QTest::newRow("overlap warning: Continue") << "overlap warning"
                                               << "btnContinue";
    QTest::newRow("open orders: View Open Orders...") << "open orders"
                                                      << "btnPrint";
}

void TestKeyboard::focusStartsWhereThePersonTypes()
{
    QFETCH(QString, window);
    QFETCH(QString, focused);
    std::unique_ptr<QWidget> shown = shownWindow(window);
    // findChild searches all descendants by object name, so a misspelt name fails here and not as
    // a wrong focus.
    auto* expected = shown->findChild<QWidget*>(focused);
    QVERIFY(expected);
    // Read only for the failure message, which names where the focus actually went, or "nothing".
    QWidget* focus = QApplication::focusWidget();
    QVERIFY2(
        expected->hasFocus(),
        qPrintable(QStringLiteral("the focus is on %1").arg(focus ? focus->objectName() : QStringLiteral("nothing"))));
}

void TestKeyboard::tabLeavesThePreviewTable()
{
    // The table's cells are walked with the arrow keys; Tab goes on to the
    // buttons, as everywhere else.
    std::unique_ptr<QWidget> shown = shownWindow("preview");
    // The starting focus on the table is a precondition for Tab to mean anything here.
    QVERIFY(shown->findChild<QWidget*>("tblPreview")->hasFocus());
    QVERIFY(pressOnFocus(Qt::Key_Tab));
    QWidget* focus = QApplication::focusWidget();
    // With no focus widget the name compared is empty, so that case also fails.
    QCOMPARE(focus ? focus->objectName() : QString(), QStringLiteral("btnPrint"));
}

void TestKeyboard::enterAfterShowDetailsAnswersTheBox()
{
    // This test needs a real box with a Show Details button, so recording is switched off for this
    // scope only.
    const TestOverride realBoxes(MessageBoxes::recordingForTests(), false);
    bool detailsShown = false;
    bool answered = false;
    // The step receives the modal box. It first waits until keyboard focus is inside that box,
    // because keys sent earlier would reach whichever window still held the focus.
    const ModalStep keys([&](QWidget* box) {
        QVERIFY(QTest::qWaitFor(
            [box] { return QApplication::focusWidget() && QApplication::focusWidget()->window() == box; }));
        auto* details = box->findChild<QTextEdit*>();
        QVERIFY(details);
        // Tab to "Show Details...", Space presses it, Enter answers the box.
        QVERIFY(pressOnFocus(Qt::Key_Tab));
        QVERIFY(pressOnFocus(Qt::Key_Space));
        // Read before Enter, because answering the box hides the details along with it.
        detailsShown = details->isVisible();
        QVERIFY(pressOnFocus(Qt::Key_Return));
        answered = !box->isVisible();
        // If Enter left the box open, it is closed from the event loop. information() then returns
        // and the test fails on the flag instead of hanging.
        if (!answered)
            QTimer::singleShot(0, box, &QWidget::close);
    });
    // Blocks in the box's modal loop; all the key presses come from the step above, which runs
    // inside that loop.
    MessageBoxes::information(QStringLiteral("Ferromont order export is complete!"),
                              QStringLiteral("Export file: /tmp/ORVANTA.TXT"));
    QVERIFY(detailsShown);
    QVERIFY2(answered, "Enter folded the details away instead of answering the box");
}

void TestKeyboard::enterInTheAddressBoxConnects()
{
    std::unique_ptr<QWidget> shown = shownWindow("discovery: not found");
    // The "discovery: not found" window is this dialog type, which is what gives access to ui(),
    // aborted() and the selected server.
    auto* dialog = static_cast<orv::discovery::TformFindDatabaseServer*>(shown.get());
    QSignalSpy finished(dialog, &QDialog::finished);
    // Typed where the focus starts, then Enter: Connect to Server.
    QWidget* focus = QApplication::focusWidget();
    QVERIFY(focus);
    // Keys go to whichever widget holds the focus, so the text reaches edComputerIP only if the
    // focus started there; the next line checks that.
    QTest::keyClicks(focus, QStringLiteral("10.222.0.11"));
    QCOMPARE(dialog->ui().edComputerIP->text(), QStringLiteral("10.222.0.11"));
    QVERIFY(pressOnFocus(Qt::Key_Return));
    // One finished emission with result Accepted, and aborted() false, show that Enter connected
    // once and did not take the Abort path.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(dialog->result(), int(QDialog::Accepted));
    QVERIFY(!dialog->aborted());
    // The typed address must come back as the server at the index the protocol reports as
    // selected.
    QCOMPARE(dialog->GetSelectedServer(dialog->protocol().selectedIndex()), QStringLiteral("10.222.0.11"));
}

int main(int argc, char** argv)
{
    // The application object has to exist before any widget is built and before qExec runs the
    // slots.
    orv::platform::OrvApplication app(argc, argv);
    setApplicationTitle();
    TestKeyboard test;
    return orvtest::exitCode(QTest::qExec(&test, argc, argv));
}

#include "tst_keyboard.moc"

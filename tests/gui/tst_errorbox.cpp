/*
 * Checks how a failure becomes an error message box, and how MessageBoxes records boxes and queued
 * answers when tests turn recording on. init installs a recording guard before every slot and
 * cleanup removes it, so boxes collect as Shown entries read with takeShown;
 * realBoxShowsTextAsItIs lifts the guard to open a real QMessageBox. The tests throw from an event
 * handler, from a zero-delay timer and inside reportErrors, and each time they expect the text
 * after errorBoxText's full stop rule, with the application display name set in main as the title.
 */
#include "platform/OrvError.h"
#include "platform/widgets/MessageBoxes.h"
#include "platform/widgets/OrvApplication.h"
#include "tests/common/TestMain.h"

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <optional>

using orv::platform::TestOverride;
using namespace orv::platform;

namespace {

// An object whose event handler fails, as a button handler might.
class Failing : public QObject
{
public:
    QString message;
    int handled = 0;
    // handled is counted before the throw, so the test can see that the second event was still
    // delivered after the first one failed.
    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::User) {
            ++handled;
            throw orv::OrvError(message);
        }
        // All other events take QObject's usual path, so the object still takes part in normal
        // event handling.
        return QObject::event(e);
    }
};

} // namespace

class TestErrorBox : public QObject
{
    Q_OBJECT

private slots:
    // Every test starts with no boxes recorded and none left for the next.
    void init() { m_recordBoxes.emplace(MessageBoxes::recordingForTests(), true); }
    // The guard is destroyed after every slot, so recording and any queued answers do not carry
    // over into the next test.
    void cleanup() { m_recordBoxes.reset(); }

    void fullStopRule_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        // The rows check one rule: a full stop is added only when the last character sorts after
        // '.'. For example '1' sorts after it, so "Error 1045" gains one, while '!', ')' and '\''
        // sort before it and stay as they are. Empty text stays empty.
        QTest::newRow("ends in a full stop") << "Table 'Audit' does not exist."
                                             << "Table 'Audit' does not exist.";
        QTest::newRow("exclamation mark sorts before it") << "Server gone!"
                                                          << "Server gone!";
        QTest::newRow("letter sorts after it") << "Access denied for user 'ORV Usera"
                                               << "Access denied for user 'ORV Usera.";
        QTest::newRow("closing parenthesis sorts before it") << "Can't connect (111)"
                                                             << "Can't connect (111)";
        QTest::newRow("digit sorts after it") << "Error 1045"
                                              << "Error 1045.";
        QTest::newRow("quote sorts before it") << "Unknown database 'ORV Sample'"
                                               << "Unknown database 'ORV Sample'";
        QTest::newRow("empty") << ""
                               << "";
    }
    void fullStopRule()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(errorBoxText(message), shown);
    }

    // An exception escaping an event handler reaches the error box, and the
    // program goes on handling events.
    void escapingExceptionIsShown_data() { fullStopRule_data(); }
    void escapingExceptionIsShown()
    {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        Failing target;
        target.message = message;
        // Two events are posted, and both must be handled, showing that the first exception
        // neither stops the event loop nor drops the second event.
        QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
        QCoreApplication::postEvent(&target, new QEvent(QEvent::User));
        QCoreApplication::processEvents();
        QCOMPARE(target.handled, 2);
        const QList<MessageBoxes::Shown> boxes = MessageBoxes::takeShown();
        QCOMPARE(boxes.size(), 2);
        for (const auto& box : boxes) {
            QCOMPARE(box.kind, MessageBoxes::Kind::Error);
            QCOMPARE(box.title, QString("Ferromont Data Export Utility"));
            QCOMPARE(box.text, shown);
        }
    }

    // The one module for message boxes: titles, kinds and queued answers.
    void messageBoxesAnswerInTests()
    {
        MessageBoxes::information("Ferromont order export is complete!");
        // One Yes is queued, so it answers only the first question; the second has nothing queued
        // and gets No.
        MessageBoxes::setNextAnswer(true);
        const bool first = MessageBoxes::warningYesNo("Connect to the other server?");
        const bool second = MessageBoxes::warningYesNo("Again?"); // nothing queued: No
        QVERIFY(first);
        QVERIFY(!second);
        const QList<MessageBoxes::Shown> boxes = MessageBoxes::takeShown();
        // The information box is recorded too, giving three boxes, and the recorded kinds keep
        // information and questions apart.
        QCOMPARE(boxes.size(), 3);
        QCOMPARE(boxes[0].kind, MessageBoxes::Kind::Information);
        QCOMPARE(boxes[0].title, QString("Information"));
        QCOMPARE(boxes[1].kind, MessageBoxes::Kind::Question);
        QCOMPARE(boxes[1].text, QString("Connect to the other server?"));
    }

    // A handler run through reportErrors shows its own failure, whatever
    // calls it: nothing reaches the caller, so nothing crosses Qt's code.
    void reportErrorsShowsTheFailure_data()
    {
        // The callable counts its own run, so the test can check that reportErrors calls it
        // exactly once; ok is true only when nothing was thrown.
        QTest::addColumn<int>("thrown"); // 0: nothing, 1: OrvError, 2: another std::exception
        QTest::addColumn<QString>("shown");
        QTest::newRow("no failure") << 0 << QString();
        QTest::newRow("program error") << 1 << QString("There is no default printer currently selected.");
        // Exceptions other than OrvError are shown with their text under the same full stop rule.
        QTest::newRow("other exception") << 2 << QString("std::bad_alloc.");
    }
    void reportErrorsShowsTheFailure()
    {
        QFETCH(int, thrown);
        QFETCH(QString, shown);
        int runs = 0;
        const bool ok = reportErrors([&] {
            ++runs;
            if (thrown == 1)
                throw orv::OrvError("There is no default printer currently selected");
            if (thrown == 2)
                throw std::bad_alloc();
        });
        QCOMPARE(runs, 1);
        QCOMPARE(ok, thrown == 0);
        const QList<MessageBoxes::Shown> boxes = MessageBoxes::takeShown();
        QCOMPARE(boxes.size(), thrown == 0 ? 0 : 1);
        if (thrown != 0) {
            QCOMPARE(boxes[0].kind, MessageBoxes::Kind::Error);
            QCOMPARE(boxes[0].title, QString("Ferromont Data Export Utility"));
            QCOMPARE(boxes[0].text, shown);
        }
    }

    // Answers queued under one recording guard do not reach the next one.
    void queuedAnswersEndWithTheirGuard()
    {
        MessageBoxes::setNextAnswer(true);
        MessageBoxes::information("left unread");
        // Replacing the guard discards both the unread box and the unused Yes, so the next
        // question gets No.
        m_recordBoxes.reset();
        m_recordBoxes.emplace(MessageBoxes::recordingForTests(), true);
        QVERIFY(MessageBoxes::takeShown().isEmpty());
        QVERIFY(!MessageBoxes::warningYesNo("Connect to the other server?"));
    }

    void timerHandlerFailureIsShown()
    {
        bool ran = false;
        // A zero-delay single shot runs from the event loop, which QTRY_VERIFY spins until ran is
        // set; the exception leaves the lambda with no reportErrors around it.
        QTimer::singleShot(0, [&] {
            ran = true;
            throw orv::OrvError("Lost connection to server during query");
        });
        QTRY_VERIFY(ran);
        const QList<MessageBoxes::Shown> boxes = MessageBoxes::takeShown();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].text, QString("Lost connection to server during query."));
    }

    // Messages carry a server's or a network's text (a PLU code, a value):
    // a real box shows it as it is, never as markup.
    void realBoxShowsTextAsItIs()
    {
        // The guard from init is dropped first, so the guard below that turns recording off is the
        // only one alive; it is destroyed when the slot returns.
        m_recordBoxes.reset();
        const TestOverride<bool> shown(MessageBoxes::recordingForTests(), false);
        const QString text = "PLU code \"<b>BOLD</b><img src=x>\": 'x' is not a valid integer value";
        Qt::TextFormat format = Qt::AutoText;
        QString label;
        // The single shot runs inside the modal box's own event loop, so it can read the open box
        // and then close it, letting warning return.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            format = box->textFormat();
            label = box->text();
            box->accept();
        });
        MessageBoxes::warning(text);
        // Plain text format shows the tags and quotes in the message as written, and the label
        // keeps every character of it.
        QCOMPARE(format, Qt::PlainText);
        QCOMPARE(label, text);
    }

private:
    // Held in an optional so that a test can destroy the guard and make a new one partway through.
    std::optional<TestOverride<bool>> m_recordBoxes;
};

int main(int argc, char** argv)
{
    OrvApplication app(argc, argv);
    // Error boxes take this name as their title, and the tests above compare against it.
    app.setApplicationDisplayName("Ferromont Data Export Utility");
    TestErrorBox test;
    return orvtest::exitCode(QTest::qExec(&test, argc, argv));
}

#include "tst_errorbox.moc"

// Start-up against something on 127.0.0.1:22007 that accepts the connection
// and then never answers (a hung server, or a program that is no database
// server): the data module gives up within the connect part of the
// session's time-out and keeps a reason that says what happened, which the
// window shows before the program ends. The test runs in a network namespace
// of its own, so that port is free for the silent listener.
#include "data/dmORVMain.h"
#include "platform/AppPaths.h"
#include "platform/IniFile.h"
#include "platform/TestSetting.h"
#include "platform/widgets/MessageBoxes.h"
#include "tests/common/SilentRelay.h"
#include "tests/common/TestMain.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <sched.h>

using orv::platform::TestOverride;

class TestSilentServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void startupEndsWithReason();

private:
    QTemporaryDir m_exeDir;
    // The test case's settings, put back when it ends.
    std::optional<TestOverride<QString>> m_executable;
    std::optional<TestOverride<bool>> m_recordBoxes;
    std::optional<TestOverride<QStringList>> m_arguments;
};

void TestSilentServer::initTestCase()
{
    if (qEnvironmentVariable("ORV_NETNS") != QLatin1String("1"))
        ORV_SKIP("needs scripts/test (root in a private network namespace)");
    // Only this thread, and what it starts later, moves to the new namespace.
    QVERIFY2(::unshare(CLONE_NEWNET) == 0, "unshare(CLONE_NEWNET) failed");
    QCOMPARE(QProcess::execute(QStringLiteral("ip"), {"link", "set", "lo", "up"}), 0);
    m_executable.emplace(orv::platform::executablePathForTests(),
                         m_exeDir.filePath(QStringLiteral("ferromont-export")));
    orv::platform::IniFile(m_exeDir.filePath(QStringLiteral("ORVDS.ini")))
        .writeString(QStringLiteral("Database"), QStringLiteral("LocalServer"), QStringLiteral("1"));
    m_recordBoxes.emplace(orv::platform::MessageBoxes::recordingForTests(), true);
    m_arguments.emplace(argumentsForTests(), QStringList{QStringLiteral("ferromont-export")});
}

void TestSilentServer::startupEndsWithReason()
{
    SilentRelay silent(0, 22007);
    QVERIFY2(silent.port() == 22007, "cannot listen on 127.0.0.1:22007");

    TDataModuleMain module;
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!module.Connect());
    const double seconds = timer.elapsed() / 1000.0;

    QVERIFY(silent.accepted() >= 1);
    // The session's time-out is 300 seconds; the connect part of it is capped
    // at 5, so a person waits that long and no longer.
    QCOMPARE(module.sesAppSession.remoteTimeout(), 300);
    QVERIFY2(seconds >= 4.5 && seconds < 10, qPrintable(QString::number(seconds)));
    const QString reason = module.connectError();
    QVERIFY2(reason.startsWith(QStringLiteral("Unable to connect to the database server at 127.0.0.1:22007: it "
                                              "accepted the connection but did not answer within 5 seconds")),
             qPrintable(reason));
    // The window tells it, not the data module.
    QVERIFY(orv::platform::MessageBoxes::takeShown().isEmpty());
}

ORV_TEST_MAIN(TestSilentServer)
#include "tst_silentserver.moc"

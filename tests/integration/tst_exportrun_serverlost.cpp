// The export run when the server goes away in the middle of the walk, or
// stops answering there: the run fails with a message that says so, the file
// of the chosen name keeps its old content, no temporary file is left
// behind, and the last export date is not stored. Runs a kit instance of its
// own, since it stops it.
#include "export/widgets/ExportProgressWindow.h"
#include "export/widgets/ExportRun.h"
#include "platform/DateTimeValue.h"
#include "platform/OrvError.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Session.h"
#include "platform/widgets/FileDialogs.h"
#include "platform/widgets/MessageBoxes.h"
#include "platform/widgets/OrvApplication.h"
#include "tests/common/ModalStep.h"
#include "tests/common/ProgramFolder.h"
#include "tests/common/ProgramLogin.h"
#include "tests/common/SilentRelay.h"
#include "tests/common/TestFiles.h"
#include "tests/common/TestMain.h"
#include "ui_ExportProgressWindow.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <optional>
#include <thread>

using orv::OrvError;
using orv::platform::FileDialogs;
using orv::platform::MessageBoxes;
using orv::testsupport::ModalStep;
using orv::testsupport::ProgramFolder;
using orv::testsupport::ProgramLogin;
using namespace orv::exporting;

namespace {
const QString Scratch = QStringLiteral("ORV Export Lost");
// Far more than the socket buffers between server and client can hold, so
// that most rows are still on the server when it goes.
const int Items = 1000000;
// Rows that the server sorts well within the short time-out of the silent
// server's case, yet several times what the relay lets through.
const QString SilentScratch = QStringLiteral("ORV Export Silent");
const int SilentItems = 60000;

// Exports 1-19 December 2005 into `target` as the window does; the error's
// message, empty when the run succeeded. Stored dates are collected, and
// the run's outcome where it ended without an error.
QString exportInto(const QString& target, QList<double>& storedDates, ExportRun::Outcome* outcome = nullptr)
{
    orv::db::Query query;
    ExportRun run(
        query, [](const QString&) { return 0.0; }, [&](const QString&, double value) { storedDates.append(value); });
    FileDialogs::setNextFileName(target);
    try {
        const ExportRun::Outcome ended =
            run.run({orv::platform::dateValue(QDate(2005, 12, 1)), orv::platform::dateValue(QDate(2005, 12, 19)),
                     orv::platform::dateValue(QDate(2005, 12, 20))});
        if (outcome)
            *outcome = ended;
    } catch (const OrvError& e) {
        return e.message();
    }
    return QString();
}
} // namespace

class TestExportRunServerLost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void serverSilentMidWalk_data();
    void serverSilentMidWalk();
    void cancelWhileTheServerIsSilent();
    void serverGoneMidWalk();

private:
    // The target file with last week's content, in a folder of its own.
    QString oldExport(const QTemporaryDir& out);
    void checkNothingChanged(const QTemporaryDir& out, const QString& target, const QList<double>& storedDates);
    bool kit(const QStringList& args, const QString& input = QString());
    bool createScratch(const QString& name, int items);

    std::unique_ptr<QTemporaryDir> m_kitDir;
    int m_port = 0;
    bool m_started = false;
    // Each test's: boxes and file dialogs recorded, setup.ini in a folder
    // away from the export's, and the target with last week's content.
    std::optional<ProgramFolder> m_exeDir;
    std::unique_ptr<QTemporaryDir> m_out;
    QString m_target;
};

bool TestExportRunServerLost::kit(const QStringList& args, const QString& input)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(qEnvironmentVariable("ORV_SOURCE_DIR") + QStringLiteral("/server/pos-server"), args);
    if (!p.waitForStarted())
        return false;
    p.write(input.toUtf8());
    p.closeWriteChannel();
    p.waitForFinished(300000);
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void TestExportRunServerLost::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("ORV_TEST_DB_PORT"))
        ORV_SKIP("ORV_TEST_DB_PORT is not set: this test needs the POS data server kit (scripts/test)");
    m_kitDir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_kitDir->isValid());
    QTcpServer probe; // a port that is free now
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    m_port = probe.serverPort();
    probe.close();
    m_started = kit({"start", "--dir", m_kitDir->path(), "--port", QString::number(m_port), "--sample-orders", "20"});
    QVERIFY(m_started);

    QVERIFY(createScratch(Scratch, Items));
    QVERIFY(createScratch(SilentScratch, SilentItems));
}

bool TestExportRunServerLost::createScratch(const QString& name, int items)
{
    QFile tables(qEnvironmentVariable("ORV_SOURCE_DIR") + QStringLiteral("/server/sql/pos-tables.sql"));
    if (!tables.open(QIODevice::ReadOnly))
        return false;
    return kit({"sql", "--dir", m_kitDir->path()}, QStringLiteral("CREATE DATABASE \"%1\"; USE \"%1\";\n").arg(name) +
                                                       QString::fromUtf8(tables.readAll()) +
                                                       QStringLiteral(R"SQL(
INSERT INTO "Product" ("Code", "PLU Code") SELECT seq, CONCAT('P', LPAD(seq, 5, '0')) FROM seq_1_to_1000;
INSERT INTO "Order" ("Number", "Business Day", "Status") SELECT seq, '2005-12-10', 'Closed' FROM seq_1_to_1000;
INSERT INTO "OrderItems" ("Order Number", "Product", "Quantity", "Amount", "Receipt Description")
    SELECT 1 + seq % 1000, 1 + seq % 1000, 1, 1.25, 'An item with a description' FROM seq_1_to_%2;
GRANT SELECT ON "%1".* TO 'ORV User'@'%';
)SQL")
                                                           .arg(name)
                                                           .arg(items));
}

void TestExportRunServerLost::cleanupTestCase()
{
    if (m_started)
        kit({"stop", "--dir", m_kitDir->path()});
}

void TestExportRunServerLost::init()
{
    m_exeDir.emplace();
    m_out = std::make_unique<QTemporaryDir>();
    m_target = oldExport(*m_out);
}

void TestExportRunServerLost::cleanup()
{
    m_target.clear();
    m_out.reset();
    m_exeDir.reset();
}

QString TestExportRunServerLost::oldExport(const QTemporaryDir& out)
{
    const QString target = out.filePath(QStringLiteral("ORVANTA.TXT"));
    QFile old(target);
    if (old.open(QIODevice::WriteOnly))
        old.write("last week's export\r\n");
    return target;
}

void TestExportRunServerLost::checkNothingChanged(const QTemporaryDir& out, const QString& target,
                                                  const QList<double>& storedDates)
{
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"ORVANTA.TXT"});
    QCOMPARE(fileBytes(target), QByteArray("last week's export\r\n"));
    QVERIFY(storedDates.isEmpty());
    QVERIFY(MessageBoxes::takeShown().isEmpty());
}

// The server keeps the connection open but sends nothing more once the rows
// stream: the walk ends after the session's time-out with a message that
// says the server did not answer, instead of waiting for ever. Once it has
// waited that time-out, the run ends: nothing after it asks that server
// again (the export lock's release waited the whole time-out a second time).
void TestExportRunServerLost::serverSilentMidWalk_data()
{
    QTest::addColumn<int>("timeout");
    QTest::addColumn<double>("waitedBelow"); // seconds after the server went silent
    QTest::newRow("3 s: the rows on their way are read first") << 3 << 3 + 5.0;
    // Long enough that waiting twice cannot pass for waiting once. The
    // program's keep-alive (every 60 seconds) does not come round meanwhile,
    // as in a run from the command line, which has none.
    QTest::newRow("6 s: waited once") << 6 << 6 * 1.5;
}

void TestExportRunServerLost::serverSilentMidWalk()
{
    QFETCH(int, timeout);
    QFETCH(double, waitedBelow);
    const QTemporaryDir& out = *m_out;
    const QString& target = m_target;

    SilentRelay relay{quint16(m_port)};
    QVERIFY(relay.port());
    // Far beyond the log-in and the small queries before the walk, far
    // below the walk's rows.
    relay.goSilentAfter(512 * 1024);
    const ProgramLogin login(QStringLiteral("127.0.0.1"), relay.port(), SilentScratch, timeout);

    QList<double> storedDates;
    const QString error = exportInto(target, storedDates);
    const auto ended = SilentRelay::Clock::now();

    QVERIFY2(relay.silent(), qPrintable(QStringLiteral("the run ended before the server went silent: ") + error));
    QVERIFY2(!error.isEmpty(), "the run should have failed when the server stopped answering");
    const double waited = std::chrono::duration<double>(ended - relay.silentSince()).count();
    QVERIFY2(waited >= timeout - 0.5 && waited < waitedBelow, qPrintable(QString::number(waited)));
    QVERIFY2(error.contains(QStringLiteral("did not answer within %1 seconds").arg(timeout)), qPrintable(error));
    QVERIFY2(error.contains(QStringLiteral("127.0.0.1:%1").arg(relay.port())), qPrintable(error));
    checkNothingChanged(out, target, storedDates);
}

// The session's keep-alive does not hold the window while the walk waits
// for a silent server: Cancel still ends the run at once.
void TestExportRunServerLost::cancelWhileTheServerIsSilent()
{
    const QTemporaryDir& out = *m_out;
    const QString& target = m_target;

    SilentRelay relay{quint16(m_port)};
    QVERIFY(relay.port());
    relay.goSilentAfter(512 * 1024);
    const int timeout = 6;
    ProgramLogin login(QStringLiteral("127.0.0.1"), relay.port(), QString(), timeout);
    // The program's session pings the server; here every second, so pings
    // come round while the server is silent.
    login.session.setRemotePing(true);
    login.session.setRemotePingInterval(1);
    login.database.setRemoteDatabase(SilentScratch);
    login.database.connect();

    SilentRelay::Clock::time_point clicked{};
    const ModalStep cancel([&](QWidget* window) {
        auto* progress = dynamic_cast<TformExportProgress*>(window);
        QVERIFY(progress);
        QTRY_VERIFY_WITH_TIMEOUT(relay.silent(), 5000);
        QTest::qWait(2500);
        clicked = SilentRelay::Clock::now();
        QTest::mouseClick(progress->ui().btnCancel, Qt::LeftButton);
    });
    QList<double> storedDates;
    ExportRun::Outcome outcome = ExportRun::Outcome::Completed;
    const QString error = exportInto(target, storedDates, &outcome);
    const auto ended = SilentRelay::Clock::now();

    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(outcome, ExportRun::Outcome::WalkCancelled);
    QVERIFY(clicked != SilentRelay::Clock::time_point{});
    // Well before the time-out that a ping would have waited out.
    const double sinceSilent = std::chrono::duration<double>(ended - relay.silentSince()).count();
    QVERIFY2(sinceSilent < timeout - 1, qPrintable(QString::number(sinceSilent)));
    checkNothingChanged(out, target, storedDates);
}

void TestExportRunServerLost::serverGoneMidWalk()
{
    const QTemporaryDir& out = *m_out;
    const QString& target = m_target;
    QVERIFY(QFile::exists(target));
    const ProgramLogin login(QStringLiteral("127.0.0.1"), m_port, Scratch, 30);

    // As soon as the export's temporary file is open in the target's folder
    // (the query is open and streaming), the server is killed. The file may
    // have no name there yet, so it is found among this process's open files.
    QFile pidFile(m_kitDir->filePath(QStringLiteral("mariadbd.pid")));
    QVERIFY(pidFile.open(QIODevice::ReadOnly));
    const pid_t serverPid = pid_t(pidFile.readAll().trimmed().toLongLong());
    QVERIFY(serverPid > 0);
    std::atomic<bool> done{false};
    std::atomic<bool> killed{false};
    const std::filesystem::path folder = out.path().toStdString();
    std::thread watcher([&] {
        while (!done) {
            std::error_code ec;
            for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
                const std::string link = std::filesystem::read_symlink(entry.path(), ec).string();
                if (!ec && link.rfind(folder.string() + "/", 0) == 0) {
                    ::kill(serverPid, SIGKILL);
                    killed = true;
                    return;
                }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });

    QList<double> storedDates;
    const QString error = exportInto(target, storedDates);
    done = true;
    watcher.join();
    m_started = false; // killed: nothing left to stop but its files

    QVERIFY(killed);
    QVERIFY2(!error.isEmpty(), "the run should have failed when the server went away");
    QVERIFY2(error.contains(QStringLiteral("Lost connection")), qPrintable(error));
    QCOMPARE(QFile(target).size(), qint64(QByteArray("last week's export\r\n").size()));
    QVERIFY(QFile(target).open(QIODevice::ReadOnly));
    checkNothingChanged(out, target, storedDates);
}

int main(int argc, char** argv)
{
    orv::platform::OrvApplication app(argc, argv);
    TestExportRunServerLost test;
    return orvtest::exitCode(QTest::qExec(&test, argc, argv));
}

#include "tst_exportrun_serverlost.moc"

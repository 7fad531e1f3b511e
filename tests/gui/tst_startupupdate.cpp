/*
 * Runs the main window's start-up against the shared server kit, once for each row of a data
 * table, and judges what start-up decided. init builds a fresh temporary program folder for each
 * row. The folder holds an ORVDS.ini naming the server and a shell-script installer that writes
 * its arguments to args.txt. startup then builds a program file carrying the row's version block
 * and registers the row's build number in the kit's Installables table. It runs FormCreate and
 * checks four things: the terminate flag, the installer's record, the recorded message boxes and
 * any OrvError text. initTestCase reads the registered build once so that cleanupTestCase can
 * write it back. cleanup deletes the global data module that FormCreate leaves behind.
 */
#include "app/Main.h"
#include "data/dmORVMain.h"
#include "platform/AppPaths.h"
#include "platform/IniFile.h"
#include "platform/OrvError.h"
#include "platform/widgets/MessageBoxes.h"
#include "tests/common/TestMain.h"

#include "tests/support/BinaryVariants.h"
#include "ui_Main.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

using orv::platform::TestOverride;

// Start-up against the shared server kit: the update check runs right after
// the connection, and a newer registered build hands over to the installer.
namespace {

// A stand-in installer: records its argument count, its arguments (one a
// line) and ends.
const QByteArray kInstaller = R"(#!/bin/sh
here=$(dirname "$0")
{ echo "$#"; for a in "$@"; do echo "$a"; done; } > "$here/args.tmp"
mv "$here/args.tmp" "$here/args.txt"
)";

QByteArray versionBlock(const QByteArray& fileVersion)
{
    return "ORV-VERSION 1\nTranslation=0409 04E4\n[040904E4]\nFileVersion=" + fileVersion + "\n";
}

} // namespace

class TestStartupUpdate : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void startup_data();
    void startup();

private:
    bool setRegisteredBuild(int build);
    QString makeProgram(const QString& fileName, const QByteArray& block);
    QStringList installerRecord(int waitMs);

    // Makes the program copies that carry a given version block; makeProgram moves each copy out
    // into the row's program folder.
    BinaryVariants m_variants;
    // Recreated by init for every data row, so no row sees the program copy, the args.txt or the
    // ownership change of an earlier row.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_programFolder;
    QString m_kitDir;
    // The registered build as the kit printed it, trimmed; it stays empty if initTestCase skipped
    // before reading it, and then cleanupTestCase writes nothing back.
    QString m_originalBuild;
    // For the whole test object, message boxes are recorded instead of shown; startup and cleanup
    // read and drain them with takeShown.
    const TestOverride<bool> m_recordBoxes{orv::platform::MessageBoxes::recordingForTests(), true};
    // The program's arguments as start-up sees them, as if it had been started as
    // ferromont-export.
    const TestOverride<QStringList> m_arguments{argumentsForTests(), {QStringLiteral("ferromont-export")}};
};

// Sets the build number registered for ferromont-export through the kit's sql command. It is true
// only when the command finishes within 30 seconds, exits normally and returns code 0. A command
// that cannot start makes waitForFinished return false, and so gives false here too.
bool TestStartupUpdate::setRegisteredBuild(int build)
{
    QProcess process;
    process.start(qEnvironmentVariable("ORV_SOURCE_DIR") + QStringLiteral("/server/pos-server"),
                  {QStringLiteral("sql"), QStringLiteral("--dir"), m_kitDir, QStringLiteral("-e"),
                   QStringLiteral("UPDATE \"Install\".\"Installables\" SET \"Build Number\" = %1 "
                                  "WHERE \"Program Name\" = 'ferromont-export'")
                       .arg(build)});
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Asks m_variants for a copy carrying the block, then renames it into the program folder, so that
// ORVDS.ini and AppInstaller.exe lie beside it. QFile::rename does not overwrite an existing file;
// init gives each row a new folder, so the target name is free. An empty result means either step
// failed.
QString TestStartupUpdate::makeProgram(const QString& fileName, const QByteArray& block)
{
    const QString variant = m_variants.withBlock(QStringLiteral("variant"), block);
    const QString program = QDir(m_programFolder).filePath(fileName);
    if (variant.isEmpty() || !QFile::rename(variant, program))
        return {};
    return program;
}

// Polls every 20 ms until args.txt appears or waitMs runs out. The script writes args.tmp first
// and renames it afterwards, so an args.txt that exists is already complete. The result holds one
// line per entry: first the argument count, then each argument. It is empty if no installer ran
// within the wait.
QStringList TestStartupUpdate::installerRecord(int waitMs)
{
    const QString record = QDir(m_programFolder).filePath(QStringLiteral("args.txt"));
    QDeadlineTimer deadline(waitMs);
    while (!QFile::exists(record) && !deadline.hasExpired())
        QTest::qWait(20);
    QFile file(record);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Skips the whole case unless the kit's environment is there. It then reads the current build with
// --batch and --skip-column-names, so standard output carries only the value.
void TestStartupUpdate::initTestCase()
{
    if (qEnvironmentVariableIsEmpty("ORV_TEST_DB_PORT"))
        ORV_SKIP("ORV_TEST_DB_PORT is not set: start-up needs the POS server kit (run scripts/test)");
    if (qEnvironmentVariableIntValue("ORV_TEST_DB_PORT") != 22007)
        ORV_SKIP("the settings file can only name a server on port 22007, and the kit listens elsewhere");
    if (qEnvironmentVariableIsEmpty("ORV_TEST_KIT_DIR"))
        ORV_SKIP("ORV_TEST_KIT_DIR is not set: the test registers builds with the kit's administrator SQL");
    m_kitDir = qEnvironmentVariable("ORV_TEST_KIT_DIR");
    QProcess process;
    process.start(qEnvironmentVariable("ORV_SOURCE_DIR") + QStringLiteral("/server/pos-server"),
                  {QStringLiteral("sql"), QStringLiteral("--dir"), m_kitDir, QStringLiteral("--batch"),
                   QStringLiteral("--skip-column-names"), QStringLiteral("-e"),
                   QStringLiteral("SELECT \"Build Number\" FROM \"Install\".\"Installables\" "
                                  "WHERE \"Program Name\" = 'ferromont-export'")});
    QVERIFY(process.waitForFinished(30000));
    // trimmed drops the line end the kit prints after the value; an empty result means the query
    // returned no row.
    m_originalBuild = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    QVERIFY2(!m_originalBuild.isEmpty(), "the kit has no row for ferromont-export");
}

void TestStartupUpdate::cleanupTestCase()
{
    // Puts the kit back as other tests expect it; setRegisteredBuild is reused with the value read
    // in initTestCase.
    if (!m_originalBuild.isEmpty())
        QVERIFY(setRegisteredBuild(m_originalBuild.toInt()));
}

void TestStartupUpdate::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The program folder sits two levels deep and its names hold spaces. This lets the installer
    // record show that the program path reaches the installer as one argument.
    m_programFolder = m_dir->filePath(QStringLiteral("Back Office/Ferromont Tools"));
    QVERIFY(QDir().mkpath(m_programFolder));
    orv::platform::IniFile(QDir(m_programFolder).filePath(QStringLiteral("ORVDS.ini")))
        .writeString(QStringLiteral("Database"), QStringLiteral("ServerIP"),
                     qEnvironmentVariable("ORV_TEST_DB_HOST", QStringLiteral("127.0.0.1")));
    QFile installer(QDir(m_programFolder).filePath(QStringLiteral("AppInstaller.exe")));
    QVERIFY(installer.open(QIODevice::WriteOnly));
    installer.write(kInstaller);
    installer.close();
    // The installer is a shell script under the name AppInstaller.exe; the owner's execute bit
    // lets it be started directly.
    QVERIFY(installer.setPermissions(installer.permissions() | QFileDevice::ExeOwner));
}

void TestStartupUpdate::cleanup()
{
    // FormCreate leaves the global data module set in every outcome; deleting and clearing it lets
    // the next row's start-up build its own.
    delete DataModuleMain;
    DataModuleMain = nullptr;
    // Drops boxes that a failing row left unread, so the next row's checks count only its own.
    orv::platform::MessageBoxes::takeShown();
    m_dir.reset();
}

void TestStartupUpdate::startup_data()
{
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QByteArray>("fileVersion");
    QTest::addColumn<int>("registered");
    // "none" deletes the installer before start-up, and "another user's" hands it to the user
    // nobody with chown.
    QTest::addColumn<QString>("installer"); // "trusted", "none" (a package's folder) or "another user's"
    QTest::addColumn<QString>("expected");  // "installer", "box", "window" or "error"

    QTest::newRow("build 17, 18 registered") << "ferromont-export" << QByteArray("2.5.0.17") << 18 << "trusted"
                                             << "installer";
    QTest::newRow("build 17, 17 registered") << "ferromont-export" << QByteArray("2.5.0.17") << 17 << "trusted"
                                             << "window";
    QTest::newRow("build 17, 16 registered") << "ferromont-export" << QByteArray("2.5.0.17") << 16 << "trusted"
                                             << "window";
    // A two-part version against a registered build of 6 is still expected to hand over to the
    // installer.
    QTest::newRow("version 2.5, 6 registered") << "ferromont-export" << QByteArray("2.5") << 6 << "trusted"
                                               << "installer";
    QTest::newRow("another file name") << "ferromont-export-old" << QByteArray("2.5.0.17") << 18 << "trusted"
                                       << "window";
    // A version with an empty last part must make start-up throw an OrvError that quotes the
    // version.
    QTest::newRow("version ending in a dot") << "ferromont-export" << QByteArray("2.5.0.") << 18 << "trusted"
                                             << "error";
    QTest::newRow("no installer beside the program") << "ferromont-export" << QByteArray("2.5.0.17") << 18 << "none"
                                                     << "box";
    QTest::newRow("an installer of another user")
        << "ferromont-export" << QByteArray("2.5.0.17") << 18 << "another user's"
        << "box";
}

void TestStartupUpdate::startup()
{
    QFETCH(QString, fileName);
    QFETCH(QByteArray, fileVersion);
    QFETCH(int, registered);
    QFETCH(QString, installer);
    QFETCH(QString, expected);

    const QString installerFile = QDir(m_programFolder).filePath(QStringLiteral("AppInstaller.exe"));
    // Removing the installer leaves start-up nothing to start, which must lead to the information
    // box.
    if (installer == QLatin1String("none")) {
        QVERIFY(QFile::remove(installerFile));
    } else if (installer == QLatin1String("another user's")) {
        // Only root can give a file to another user, so the row skips when the effective user is
        // not root.
        if (::geteuid() != 0)
            ORV_SKIP("needs root: the installer is given to another user with chown");
        const passwd* nobody = ::getpwnam("nobody");
        QVERIFY(nobody);
        QVERIFY(::chown(QFile::encodeName(installerFile).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
    }
    const QString program = makeProgram(fileName, versionBlock(fileVersion));
    QVERIFY(!program.isEmpty());
    // While this override lives, start-up takes the program copy as its own executable, so its
    // version block and file name are the ones checked.
    const TestOverride executable(orv::platform::executablePathForTests(), program);
    // Registration happens after the program exists and before FormCreate, because the update
    // check reads it during start-up.
    QVERIFY(setRegisteredBuild(registered));

    TformMain window;
    QString error;
    // Catching the OrvError keeps its text for the "error" row and lets the shared checks below
    // run in every outcome.
    try {
        window.FormCreate();
    } catch (const orv::OrvError& e) {
        error = e.message();
    }

    // Whatever the outcome, the update check's install session, software database and table are
    // closed again, while the application's own session stays active.
    QVERIFY(DataModuleMain);
    QVERIFY(!DataModuleMain->sessionInstall.active());
    QVERIFY(!DataModuleMain->dbSoftware.connected());
    QVERIFY(!DataModuleMain->tblSoftware.isOpen());
    QVERIFY(DataModuleMain->sesAppSession.active());

    if (expected == QLatin1String("installer")) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(window.terminateRequested());
        // The script records the argument count followed by each argument: "2", then "u", then the
        // program path. Ten seconds allows time for the started process to write its record.
        QCOMPARE(installerRecord(10000), (QStringList{QStringLiteral("2"), QStringLiteral("u"), program}));
    } else if (expected == QLatin1String("box")) {
        // No installer takes over: the program says why it ends, and ends.
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(window.terminateRequested());
        // 500 ms is how long a late installer start would have to show itself; an empty list means
        // none ran.
        QCOMPARE(installerRecord(500), QStringList());
        const QList<orv::platform::MessageBoxes::Shown> shown = orv::platform::MessageBoxes::takeShown();
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown[0].kind, orv::platform::MessageBoxes::Kind::Information);
        QString text = QStringLiteral("Build 18 of this program is registered on the server; this is build 17.\n\n"
                                      "The administrator updates it with the package manager. The program ends now.");
        // The installer owned by another user gets one more paragraph that names the file that was
        // not started.
        if (installer == QLatin1String("another user's"))
            text += QStringLiteral("\n\n%1 was not started: it belongs to another user.").arg(installerFile);
        QCOMPARE(shown[0].text, text);
        // The boxes were already taken and checked above, so the final empty-boxes check is not
        // reached for this row.
        return;
    } else if (expected == QLatin1String("window")) {
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(!window.terminateRequested());
        // A filled current-day label shows that start-up went on to set up the window after the
        // check.
        QVERIFY(!window.ui().labCurrentDay->text().isEmpty());
        QCOMPARE(installerRecord(500), QStringList());
    } else {
        // The "error" row: the message quotes the malformed version, and start-up neither ends the
        // program nor starts the installer.
        QVERIFY2(error.contains(QLatin1String("\"2.5.0.\"")), qPrintable(error));
        QVERIFY(!window.terminateRequested());
        QCOMPARE(installerRecord(500), QStringList());
    }
    // Every outcome except the information box must show no message box at all.
    QVERIFY(orv::platform::MessageBoxes::takeShown().isEmpty());
}

ORV_TEST_MAIN(TestStartupUpdate)
#include "tst_startupupdate.moc"

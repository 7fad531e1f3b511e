#include "data/UpdateCheck.h"
#include "platform/AppPaths.h"
#include "platform/widgets/MessageBoxes.h"
#include "tests/common/TestMain.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using orv::platform::TestOverride;

namespace {

// A stand-in installer: records its argument count, its arguments (one a
// line) and its working folder, then holds on until the test lets it end,
// which shows that the program does not wait for it.
const QByteArray kInstaller = R"(#!/bin/sh
here=$(dirname "$0")
{ echo "$#"; for a in "$@"; do echo "$a"; done; pwd; } > "$here/args.tmp"
mv "$here/args.tmp" "$here/args.txt"
i=0
while [ ! -e "$here/release" ] && [ $i -lt 100 ]; do sleep 0.1; i=$((i+1)); done
touch "$here/done"
)";

// Polls every 20 ms, turning the event loop through qWait, for up to 10 seconds, then checks once
// more, so a file that appears right at the deadline still counts.
bool waitForFile(const QString& path)
{
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(path) && !deadline.hasExpired())
        QTest::qWait(20);
    return QFile::exists(path);
}

} // namespace

class TestInstallerHandOff : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void installerGetsUAndTheFullPath_data();
    void installerGetsUAndTheFullPath();
    void installerThatCannotStart_data();
    void installerThatCannotStart();
    void installerOthersCouldChange_data();
    void installerOthersCouldChange();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    // Kept true for the object's whole life, so every box any test causes is recorded and can be
    // collected with takeShown instead of being shown.
    const TestOverride<bool> m_recordBoxes{orv::platform::MessageBoxes::recordingForTests(), true};
};

void TestInstallerHandOff::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Drops boxes recorded before this test, so the later emptiness checks see only this test's
    // boxes.
    orv::platform::MessageBoxes::takeShown();
}

void TestInstallerHandOff::cleanup()
{
    // Let a stand-in that is still waiting end now.
    QFile release(m_dir->filePath(QStringLiteral("release")));
    if (release.open(QIODevice::WriteOnly))
        release.close();
    m_dir.reset();
}

void TestInstallerHandOff::installerGetsUAndTheFullPath_data()
{
    QTest::addColumn<QString>("folder");
    // Spaces and quotes in the folder check that the full path arrives as a single argument,
    // unsplit and unquoted.
    QTest::newRow("plain folder") << "programs";
    QTest::newRow("spaces in the path") << "Back Office/Ferromont Data Export";
    QTest::newRow("quotes and spaces") << "Joe's \"Diner\" Tools";
}

void TestInstallerHandOff::installerGetsUAndTheFullPath()
{
    QFETCH(QString, folder);
    QDir base(m_dir->path());
    QVERIFY(base.mkpath(folder));
    const QString programFolder = base.filePath(folder);
    // Only this path's folder is used to find the installer; no file is created under this name.
    const QString program = QDir(programFolder).filePath(QStringLiteral("ferromont-export"));
    QFile installer(QDir(programFolder).filePath(QStringLiteral("AppInstaller.exe")));
    QVERIFY(installer.open(QIODevice::WriteOnly));
    installer.write(kInstaller);
    installer.close();
    // Adds the owner's execute bit, so the script can be started through its shebang line.
    QVERIFY(installer.setPermissions(installer.permissions() | QFileDevice::ExeOwner));
    const TestOverride executable(orv::platform::executablePathForTests(), program);

    QCOMPARE(orv::data::installerPath(), installer.fileName());
    QCOMPARE(int(orv::data::handOffToInstaller().result), int(orv::data::HandOff::Result::Started));

    const QString record = QDir(programFolder).filePath(QStringLiteral("args.txt"));
    QVERIFY(waitForFile(record));
    // Started and recorded its arguments, and still running: not waited for.
    QVERIFY(!QFile::exists(QDir(programFolder).filePath(QStringLiteral("done"))));
    QFile recorded(record);
    QVERIFY(recorded.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(recorded.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines, (QStringList{QStringLiteral("2"), QStringLiteral("u"), program, QDir::currentPath()}));

    QFile release(QDir(programFolder).filePath(QStringLiteral("release")));
    QVERIFY(release.open(QIODevice::WriteOnly));
    release.close();
    QVERIFY(waitForFile(QDir(programFolder).filePath(QStringLiteral("done"))));
    QVERIFY(orv::platform::MessageBoxes::takeShown().isEmpty());
}

void TestInstallerHandOff::installerThatCannotStart_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<int>("result"); // HandOff::Result
    QTest::newRow("missing") << false << int(orv::data::HandOff::Result::NoInstaller);
    QTest::newRow("not executable") << true << int(orv::data::HandOff::Result::StartFailed);
}

void TestInstallerHandOff::installerThatCannotStart()
{
    QFETCH(bool, present);
    QFETCH(int, result);
    if (present) {
        QFile installer(m_dir->filePath(QStringLiteral("AppInstaller.exe")));
        QVERIFY(installer.open(QIODevice::WriteOnly));
        installer.write(kInstaller);
        installer.close();
        // Setting only owner read and write clears every execute bit, so the file exists yet
        // cannot be started.
        QVERIFY(installer.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    const TestOverride executable(orv::platform::executablePathForTests(),
                                  m_dir->filePath(QStringLiteral("ferromont-export")));
    QCOMPARE(int(orv::data::handOffToInstaller().result), result);
    // The core shows nothing: the window tells why no installer took over.
    QVERIFY(orv::platform::MessageBoxes::takeShown().isEmpty());
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("args.txt"))));
}

void TestInstallerHandOff::installerOthersCouldChange_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");
    QTest::newRow("planted by another user in a folder all may write") << "planted"
                                                                       << "it belongs to another user";
    QTest::newRow("the user's own, in a folder all may write") << "open folder"
                                                               << "other users may write the folder {folder}";
    QTest::newRow("the user's own, writable for all") << "open file"
                                                      << "other users may change it";
    QTest::newRow("a link to the user's own installer") << "link"
                                                        << "it is a symbolic link";
    QTest::newRow("under a folder of another user") << "foreign parent"
                                                    << "the folder {parent} belongs to another user";
}

void TestInstallerHandOff::installerOthersCouldChange()
{
    // Anyone else's program would run with the user's rights (and root's):
    // an installer is started only where nobody but root and the user could
    // have put it or changed it.
    QFETCH(QString, how);
    QFETCH(QString, reason);
    // Both setpriv with another user's ids and chown to another user need root.
    if (::geteuid() != 0)
        ORV_SKIP("needs root: the other user plants through setpriv and owns folders through chown");
    const passwd* nobody = ::getpwnam("nobody");
    QVERIFY(nobody);
    // Lets the user nobody pass through the test's folder to read the staged script and reach the
    // programs folder.
    QVERIFY(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755) == 0);
    const QString parent = m_dir->filePath(QStringLiteral("parent"));
    const QString folder = parent + QStringLiteral("/programs");
    QVERIFY(QDir().mkpath(folder));
    const QString installer = folder + QStringLiteral("/AppInstaller.exe");
    const QString marker = m_dir->filePath(QStringLiteral("ran"));
    // The script only creates the marker, so the marker's existence shows that an installer was
    // started.
    const QByteArray script = "#!/bin/sh\ntouch '" + QFile::encodeName(marker) + "'\n";
    auto writeScript = [&](const QString& path) {
        QFile file(path);
        // Owner gets read, write and execute; others get read and execute; nobody but the owner
        // may write. Each case below then opens exactly one way for others to change it.
        return file.open(QIODevice::WriteOnly) && file.write(script) == script.size() &&
               file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                   QFileDevice::ReadOther | QFileDevice::ExeOther);
    };
    if (how == QLatin1String("planted")) {
        // Makes the programs folder writable by all, so nobody can copy a file into it; the parent
        // stays 0755.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
        QVERIFY(::chmod(QFile::encodeName(parent).constData(), 0755) == 0);
        const QString staged = m_dir->filePath(QStringLiteral("staged.sh"));
        QVERIFY(writeScript(staged));
        // The other user copies it in: the file is theirs.
        QProcess plant;
        // setpriv runs cp with nobody's user and group ids and no supplementary groups, so the
        // copy is created owned by nobody.
        plant.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=%1").arg(nobody->pw_uid), QStringLiteral("--regid=%1").arg(nobody->pw_gid),
                     QStringLiteral("--clear-groups"), QStringLiteral("--"), QStringLiteral("cp"), staged, installer});
        QVERIFY(plant.waitForFinished(30000) && plant.exitCode() == 0);
        QCOMPARE(QFileInfo(installer).ownerId(), nobody->pw_uid);
        // Then the folder goes back to root, as an upgrade does: the file stays.
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
    } else if (how == QLatin1String("open folder")) {
        QVERIFY(writeScript(installer));
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0777) == 0);
    } else if (how == QLatin1String("open file")) {
        QVERIFY(writeScript(installer));
        // 0777 gives group and others write access to the user's own installer.
        QVERIFY(::chmod(QFile::encodeName(installer).constData(), 0777) == 0);
    } else if (how == QLatin1String("link")) {
        const QString real = m_dir->filePath(QStringLiteral("real-installer"));
        QVERIFY(writeScript(real));
        // The link's target belongs to the user and is closed to others, so only the link itself
        // can be the reason for refusing.
        QVERIFY(QFile::link(real, installer));
    } else {
        QVERIFY(writeScript(installer));
        // The installer and its folder stay root's; only the parent passes to nobody, so the
        // refusal must come from a folder above the installer's.
        QVERIFY(::chown(QFile::encodeName(parent).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
    }
    const TestOverride executable(orv::platform::executablePathForTests(),
                                  folder + QStringLiteral("/ferromont-export"));

    const orv::data::HandOff handOff = orv::data::handOffToInstaller();
    QCOMPARE(int(handOff.result), int(orv::data::HandOff::Result::Refused));
    // For example, the "open folder" row expects "other users may write the folder <temporary
    // folder>/parent/programs".
    reason.replace(QStringLiteral("{folder}"), folder).replace(QStringLiteral("{parent}"), parent);
    QCOMPARE(handOff.reason, reason);
    // Gives a wrongly started script time to create the marker before its absence is checked.
    QTest::qWait(300);
    QVERIFY(!QFile::exists(marker));
    // The window says which build is registered and why nothing started.
    QCOMPARE(orv::data::updateWithoutInstallerText({17, 18}, handOff),
             QStringLiteral("Build 18 of this program is registered on the server; this is build 17.\n\n"
                            "The administrator updates it with the package manager. The program ends now.\n\n"
                            "%1 was not started: %2.")
                 .arg(installer, reason));
}

ORV_TEST_MAIN(TestInstallerHandOff)
#include "tst_installerhandoff.moc"

using orv::platform::TestOverride;

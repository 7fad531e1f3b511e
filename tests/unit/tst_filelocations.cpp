// Where the settings files and the trace live, for a program in a folder of
// the user's own and for one in a folder the user cannot write (an
// installation), and what another user of the computer can do about them.
// Root passes every permission check, so "another user" is "nobody":
// what they plant is planted through setpriv, and the real program runs as
// them for the installation's side.
#include "discovery/ServerSettings.h"
#include "platform/AppPaths.h"
#include "platform/IniFile.h"
#include "platform/OrvError.h"
#include "platform/TextFile.h"
#include "tests/common/ReadOnlyFolder.h"
#include "tests/common/TestFiles.h"
#include "tests/common/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using orv::platform::TestOverride;

namespace {

// Writes the bytes to the path, truncating any existing file; true only when the open succeeds and
// every byte is written, so callers can wrap it in QVERIFY.
bool put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Uses lstat, so for a symbolic link it reports the link itself, not its target; on failure the
// zero-initialised struct comes back, and its mode and owner read as 0.
struct stat statOf(const QString& path)
{
    struct stat st = {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// Sets an environment variable for the guard's lifetime.
class EnvironmentOverride
{
public:
    // Remembers whether the variable was set at all, so a variable set to an empty value is told
    // apart from one never set; the new value is encoded as a file name would be.
    EnvironmentOverride(const char* name, const QString& value) : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_previous = qgetenv(name);
        qputenv(name, QFile::encodeName(value));
    }
    // Puts back the earlier value, or removes the variable if there was none before the guard.
    ~EnvironmentOverride()
    {
        if (m_previous)
            qputenv(m_name, *m_previous);
        else
            qunsetenv(m_name);
    }
    // Copying is refused because two guards for one variable would each restore it on destruction.
    EnvironmentOverride(const EnvironmentOverride&) = delete;
    EnvironmentOverride& operator=(const EnvironmentOverride&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the guard; every caller here passes a
    // string literal.
    const char* m_name;
    // Empty when the variable was unset before the guard was made.
    std::optional<QByteArray> m_previous;
};

} // namespace

// Each slot gets a fresh base folder from init, with the program folder and the XDG paths beneath
// it. Slots that chown or plant as another user call requireRoot first.
class TestFileLocations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void whereFilesLive_data();
    void whereFilesLive();
    void administratorsFileUntilTheUsersOwn();
    void linksInThePlaceOfAFileAreReplaced_data();
    void linksInThePlaceOfAFileAreReplaced();
    void foldersOfAnotherUserAreRefused_data();
    void foldersOfAnotherUserAreRefused();
    void linksAreReadOnlyWhereNobodyElseWrites_data();
    void linksAreReadOnlyWhereNobodyElseWrites();
    void theProgramTellsWhereItsFilesAre_data();
    void theProgramTellsWhereItsFilesAre();

private:
    // As the user "nobody": plants, or runs the program.
    bool asOtherUser(const QStringList& command, QByteArray* output = nullptr,
                     const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());
    void requireRoot();
    QString makeFolder(const QString& name, mode_t mode);

    // The uid and gid of "nobody", looked up once in initTestCase and used for chown and setpriv.
    uid_t m_other = 0;
    gid_t m_otherGroup = 0;
    // Recreated in init and destroyed in cleanup, which removes the folder and everything in it.
    std::unique_ptr<QTemporaryDir> m_base;
    QString m_program; // the folder the program is in
    // The guards are optional members so init can emplace them for each slot and cleanup can drop
    // them in a set order.
    std::optional<TestOverride<QString>> m_executable;
    std::optional<EnvironmentOverride> m_configHome;
    std::optional<EnvironmentOverride> m_configDirs;
    std::optional<EnvironmentOverride> m_stateHome;
};

void TestFileLocations::initTestCase()
{
    // If the account is missing, the whole test case fails here, since the root slots plant and
    // run as that user.
    const passwd* nobody = ::getpwnam("nobody");
    QVERIFY2(nobody, "the user \"nobody\" is needed as the other user");
    m_other = nobody->pw_uid;
    m_otherGroup = nobody->pw_gid;
}

void TestFileLocations::init()
{
    // QTemporaryDir replaces XXXXXX with a unique suffix, so no two runs share a base.
    m_base = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/orv-file-locations-XXXXXX"));
    QVERIFY(m_base->isValid());
    // The other user may enter it, as they may enter /opt or /etc.
    QVERIFY(::chmod(QFile::encodeName(m_base->path()).constData(), 0755) == 0);
    // The program folder, 0755 and owned by whoever runs the suite; the slots chown it, make it
    // read-only or open it to all from here.
    m_program = makeFolder(QStringLiteral("program"), 0755);
    // Points the executable path the platform code works from into m_program, so "beside the
    // executable" means m_program in every expectation below.
    m_executable.emplace(orv::platform::executablePathForTests(), m_program + QStringLiteral("/ferromont-export"));
    m_configHome.emplace("XDG_CONFIG_HOME", m_base->filePath(QStringLiteral("home/config")));
    // Two entries, etc/site first: whereFilesLive expects sharedSettingsFolders in this order, and
    // administratorsFileUntilTheUsersOwn puts its file only in the second.
    m_configDirs.emplace("XDG_CONFIG_DIRS", m_base->filePath(QStringLiteral("etc/site")) + QLatin1Char(':') +
                                                m_base->filePath(QStringLiteral("etc/xdg")));
    m_stateHome.emplace("XDG_STATE_HOME", m_base->filePath(QStringLiteral("home/state")));
}

void TestFileLocations::cleanup()
{
    // Dropped in reverse order of init, so each variable is restored before the base folder its
    // value named is removed.
    m_stateHome.reset();
    m_configDirs.reset();
    m_configHome.reset();
    m_executable.reset();
    m_base.reset();
}

void TestFileLocations::requireRoot()
{
    // Only the effective uid counts, since it alone governs chown and setpriv.
    if (::geteuid() != 0)
        ORV_SKIP("needs root: folders of another user are made with chown");
}

// mkpath makes any missing parents with the process's default mode; only the last folder gets the
// given mode. Returns an empty string if either step fails.
QString TestFileLocations::makeFolder(const QString& name, mode_t mode)
{
    const QString path = m_base->filePath(name);
    if (!QDir().mkpath(path) || ::chmod(QFile::encodeName(path).constData(), mode) != 0)
        return {};
    return path;
}

bool TestFileLocations::asOtherUser(const QStringList& command, QByteArray* output, const QProcessEnvironment& env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QStringList args;
    // Without root the command runs as the current user. setpriv sets real and effective uid and
    // gid, drops supplementary groups, and "--" keeps the command's own options from being read as
    // setpriv's.
    if (::geteuid() == 0)
        args << QStringLiteral("setpriv") << QStringLiteral("--reuid=%1").arg(m_other)
             << QStringLiteral("--regid=%1").arg(m_otherGroup) << QStringLiteral("--clear-groups")
             << QStringLiteral("--");
    args << command;
    // The first word, setpriv or the command itself, becomes the program and the rest its
    // arguments.
    process.start(args.takeFirst(), args);
    // Waits up to 60 seconds; stdout and stderr arrive merged in the output.
    const bool done = process.waitForFinished(60000);
    if (output)
        *output = process.readAll();
    // True only if the process finished in time, was not killed by a signal, and exited with 0.
    return done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void TestFileLocations::whereFilesLive_data()
{
    QTest::addColumn<QString>("programFolder"); // "own", "read-only", "another user's"
    QTest::addColumn<bool>("beside");
    QTest::newRow("a folder of the user's own: beside the executable") << "own" << true;
    QTest::newRow("a folder the user cannot write: the XDG folders") << "read-only" << false;
    QTest::newRow("a folder of another user: the XDG folders") << "another user's" << false;
}

void TestFileLocations::whereFilesLive()
{
    QFETCH(QString, programFolder);
    QFETCH(bool, beside);
    std::optional<ReadOnlyFolder> readOnly;
    // The read-only row keeps a ReadOnlyFolder guard on m_program for the rest of the slot; its
    // error text is shown if it could not be set up.
    if (programFolder == QLatin1String("read-only")) {
        readOnly.emplace(m_program);
        QVERIFY2(readOnly->ready(), qPrintable(readOnly->error()));
    } else if (programFolder == QLatin1String("another user's")) {
        requireRoot();
        // The folder goes to nobody with its mode still 0755: root could still write there, yet
        // the row expects the XDG folders, so the choice must follow the folder's owner.
        QVERIFY(::chown(QFile::encodeName(m_program).constData(), m_other, m_otherGroup) == 0);
    }
    using namespace orv::platform;
    QCOMPARE(keepsFilesBesideExecutable(), beside);
    // Beside the executable there are no shared folders to consult.
    if (beside) {
        QCOMPARE(userSettingsFile(QStringLiteral("ORVDS.ini")), m_program + QStringLiteral("/ORVDS.ini"));
        QCOMPARE(userSettingsFile(QStringLiteral("setup.ini")), m_program + QStringLiteral("/setup.ini"));
        QCOMPARE(logFile(QStringLiteral("SDTraceLog.txt")), m_program + QStringLiteral("/SDTraceLog.txt"));
        QCOMPARE(sharedSettingsFolders(), QStringList());
    } else {
        // Not beside: user files go under $XDG_CONFIG_HOME and the trace under $XDG_STATE_HOME,
        // each in a ferromont-export folder; the shared folders are every $XDG_CONFIG_DIRS entry
        // with that folder appended, in order.
        QCOMPARE(userSettingsFile(QStringLiteral("ORVDS.ini")),
                 m_base->filePath(QStringLiteral("home/config/ferromont-export/ORVDS.ini")));
        QCOMPARE(userSettingsFile(QStringLiteral("setup.ini")),
                 m_base->filePath(QStringLiteral("home/config/ferromont-export/setup.ini")));
        QCOMPARE(logFile(QStringLiteral("SDTraceLog.txt")),
                 m_base->filePath(QStringLiteral("home/state/ferromont-export/SDTraceLog.txt")));
        QCOMPARE(sharedSettingsFolders(), (QStringList{m_base->filePath(QStringLiteral("etc/site/ferromont-export")),
                                                       m_base->filePath(QStringLiteral("etc/xdg/ferromont-export"))}));
    }
}

void TestFileLocations::administratorsFileUntilTheUsersOwn()
{
    // An installation: the program's folder is root's, read-only here.
    ReadOnlyFolder readOnly(m_program);
    QVERIFY2(readOnly.ready(), qPrintable(readOnly.error()));
    // The administrator's file in the second folder of $XDG_CONFIG_DIRS.
    const QString shared = makeFolder(QStringLiteral("etc/xdg/ferromont-export"), 0755);
    // CRLF lines with a comment line, so the user's copy made later can be checked byte for byte.
    const QByteArray administrators = "[Database]\r\n; the back office's server\r\nServerIP=192.168.1.20\r\n"
                                      "[Network]\r\nAdapter=00-0C-29-3A-5B-7C\r\n";
    QVERIFY(put(shared + QStringLiteral("/ORVDS.ini"), administrators));

    using orv::discovery::ServerSettings;
    // With no user file yet, load falls back on the administrator's file.
    ServerSettings settings = ServerSettings::load(QStringLiteral("ORV"));
    QCOMPARE(settings.serverIP, QStringLiteral("192.168.1.20"));
    QCOMPARE(settings.savedAdapter, QStringLiteral("00-0C-29-3A-5B-7C"));

    // The first write makes the user's own file from the administrator's.
    orv::discovery::ServerSettingsChange change;
    change.address = QStringLiteral("192.168.1.20");
    change.serverName = QStringLiteral("192.168.1.20");
    change.adapter = QStringLiteral("00-0C-29-3A-5B-7C");
    orv::discovery::saveServerSettings(QStringLiteral("ORV"), change);
    const QString own = m_base->filePath(QStringLiteral("home/config/ferromont-export"));
    // The copy keeps the administrator's comment and line ends, and LastServerName goes in right
    // after the last line of [Database], before [Network].
    QCOMPARE(fileBytes(own + QStringLiteral("/ORVDS.ini")),
             QByteArray("[Database]\r\n; the back office's server\r\nServerIP=192.168.1.20\r\n"
                        "LastServerName=192.168.1.20\r\n[Network]\r\nAdapter=00-0C-29-3A-5B-7C\r\n"));
    // The administrator's file itself is left as it was.
    QCOMPARE(fileBytes(shared + QStringLiteral("/ORVDS.ini")), administrators);
    // Made for the user alone, as the XDG base directories ask.
    QCOMPARE(int(statOf(own).st_mode & 07777), 0700);
    // home/config did not exist before the write, so both folders were made by the code under
    // test.
    QCOMPARE(int(statOf(m_base->filePath(QStringLiteral("home/config"))).st_mode & 07777), 0700);

    // From now on the user's own file is the one read.
    QVERIFY(put(shared + QStringLiteral("/ORVDS.ini"), "[Database]\r\nServerIP=10.0.0.9\r\n"));
    settings = ServerSettings::load(QStringLiteral("ORV"));
    QCOMPARE(settings.serverIP, QStringLiteral("192.168.1.20"));
    QCOMPARE(settings.lastServerName, QStringLiteral("192.168.1.20"));

    // setup.ini follows the same rule; the trace goes to $XDG_STATE_HOME.
    orv::platform::IniFile setup = orv::platform::settingsFile(QStringLiteral("setup.ini"));
    // setup.ini had neither a user copy nor a shared one, so its file is created holding only the
    // written key.
    setup.writeString(QStringLiteral("Setup"), QStringLiteral("Export Filename"), QStringLiteral("/srv/ORVANTA.TXT"));
    QCOMPARE(fileBytes(own + QStringLiteral("/setup.ini")),
             QByteArray("[Setup]\r\nExport Filename=/srv/ORVANTA.TXT\r\n"));
    // MissingFolder::Create lets writeTextFile make home/state/ferromont-export, which the next
    // lines expect to hold one CRLF-ended line and to have mode 0700.
    orv::platform::writeTextFile(orv::platform::logFile(QStringLiteral("SDTraceLog.txt")), {QStringLiteral("trace")},
                                 orv::platform::MissingFolder::Create);
    QCOMPARE(fileBytes(m_base->filePath(QStringLiteral("home/state/ferromont-export/SDTraceLog.txt"))),
             QByteArray("trace\r\n"));
    QCOMPARE(int(statOf(m_base->filePath(QStringLiteral("home/state/ferromont-export"))).st_mode & 07777), 0700);
    // Nothing was written beside the program.
    QCOMPARE(QDir(m_program).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void TestFileLocations::linksInThePlaceOfAFileAreReplaced_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("beside");
    QTest::newRow("ORVDS.ini beside the program") << "ORVDS.ini" << true;
    QTest::newRow("setup.ini beside the program") << "setup.ini" << true;
    QTest::newRow("SDTraceLog.txt beside the program") << "SDTraceLog.txt" << true;
    QTest::newRow("ORVDS.ini in the user's XDG folder") << "ORVDS.ini" << false;
    QTest::newRow("SDTraceLog.txt in the user's XDG folder") << "SDTraceLog.txt" << false;
}

void TestFileLocations::linksInThePlaceOfAFileAreReplaced()
{
    // Another user planted a link where the file goes, to a file of the
    // user's own: the folder lets anyone in (mode 1777 beside the program,
    // as in /tmp; a folder of the user's own made writable for all in the
    // XDG case), and writing through the link would change the victim.
    QFETCH(QString, file);
    QFETCH(bool, beside);
    // Planting as nobody needs root.
    requireRoot();
    std::optional<ReadOnlyFolder> readOnly;
    QString folder = m_program;
    if (!beside) {
        readOnly.emplace(m_program);
        QVERIFY2(readOnly->ready(), qPrintable(readOnly->error()));
        // In the XDG rows the program folder is made read-only so the XDG folder is used, and that
        // folder is made 0700 before it is opened to everyone.
        folder = makeFolder(file == QLatin1String("SDTraceLog.txt") ? QStringLiteral("home/state/ferromont-export")
                                                                    : QStringLiteral("home/config/ferromont-export"),
                            0700);
    }
    // 01777 lets nobody create entries here; the sticky bit only stops users removing entries that
    // are not theirs.
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), 01777) == 0);
    const QString victim = makeFolder(QStringLiteral("victim"), 0700) + QStringLiteral("/.profile");
    QVERIFY(put(victim, "PATH=/usr/bin:/bin\n"));
    // nobody may link to a path it cannot read, so the link, owned by nobody, sits where the file
    // goes.
    QVERIFY(asOtherUser({QStringLiteral("ln"), QStringLiteral("-s"), victim, folder + QLatin1Char('/') + file}));
    QVERIFY(QFileInfo(folder + QLatin1Char('/') + file).isSymLink());
    QCOMPARE(orv::platform::keepsFilesBesideExecutable(), beside);

    // The trace is written without MissingFolder::Create, as its folder already exists.
    if (file == QLatin1String("SDTraceLog.txt"))
        orv::platform::writeTextFile(orv::platform::logFile(file), {QStringLiteral("echo planted")});
    else
        orv::platform::settingsFile(file).writeString(QStringLiteral("Database"), QStringLiteral("LastServerName"),
                                                      QStringLiteral("echo planted"));

    // The link's target keeps its bytes, and the link is replaced by a regular file holding the
    // new text; statOf uses lstat, so st_uid is the owner of that entry itself.
    QCOMPARE(fileBytes(victim), QByteArray("PATH=/usr/bin:/bin\n"));
    const QString written = folder + QLatin1Char('/') + file;
    QVERIFY(!QFileInfo(written).isSymLink());
    QVERIFY(fileBytes(written).contains("echo planted"));
    QCOMPARE(statOf(written).st_uid, ::geteuid());
}

void TestFileLocations::foldersOfAnotherUserAreRefused_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("ORVDS.ini") << "ORVDS.ini";
    QTest::newRow("SDTraceLog.txt") << "SDTraceLog.txt";
}

void TestFileLocations::foldersOfAnotherUserAreRefused()
{
    // $XDG_CONFIG_HOME or $XDG_STATE_HOME points into a folder of another
    // user (made by them in a shared place before this user ever wrote
    // there): nothing is written into it, and the settings say why.
    QFETCH(QString, file);
    requireRoot();
    ReadOnlyFolder readOnly(m_program);
    QVERIFY2(readOnly.ready(), qPrintable(readOnly.error()));
    // State or config folder by the file, as in linksInThePlaceOfAFileAreReplaced.
    const QString folder =
        m_base->filePath(file == QLatin1String("SDTraceLog.txt") ? QStringLiteral("home/state/ferromont-export")
                                                                 : QStringLiteral("home/config/ferromont-export"));
    QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
    // The parent is opened to everyone, 01777, so nobody can make the ferromont-export folder in
    // it before the user does.
    QVERIFY(::chmod(QFile::encodeName(QFileInfo(folder).absolutePath()).constData(), 01777) == 0);
    // mkdir -m gives the folder exactly 0777 whatever nobody's umask, so the user could write into
    // it, and the refusal still has to come.
    QVERIFY(asOtherUser({QStringLiteral("mkdir"), QStringLiteral("-m"), QStringLiteral("0777"), folder}));

    QString error;
    // error stays empty if nothing throws, and the checks below then fail.
    try {
        if (file == QLatin1String("SDTraceLog.txt")) {
            orv::platform::writeTextFile(orv::platform::logFile(file), {QStringLiteral("trace")},
                                         orv::platform::MissingFolder::Create);
        } else {
            // Only the server name is set, enough to make saveServerSettings write ORVDS.ini.
            orv::discovery::ServerSettingsChange change;
            change.serverName = QStringLiteral("BACKOFFICE");
            orv::discovery::saveServerSettings(QStringLiteral("ORV"), change);
        }
    } catch (const orv::OrvError& e) {
        error = e.message();
    }
    if (file == QLatin1String("ORVDS.ini"))
        QCOMPARE(error, QStringLiteral("Unable to write to %1/ORVDS.ini: the folder %1 belongs to another user, and "
                                       "settings are written only into folders of the user's own")
                            .arg(folder));
    else
        QVERIFY2(error.contains(QLatin1String("belongs to another user")), qPrintable(error));
    // The folder, hidden entries counted, must still be empty after the refused write.
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void TestFileLocations::linksAreReadOnlyWhereNobodyElseWrites_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<bool>("otherUserPlants");
    QTest::addColumn<QString>("serverIP"); // read through the link
    QTest::newRow("the user's link in a folder only the user writes") << 0755 << false << "192.168.1.20";
    QTest::newRow("a link in a folder others may write") << 0777 << true << "";
    QTest::newRow("a link in a sticky folder others may write") << 01777 << true << "";
}

void TestFileLocations::linksAreReadOnlyWhereNobodyElseWrites()
{
    // Settings that someone else could have linked in are not read: a
    // planted ServerIP would send the user's log-in to their server.
    QFETCH(int, folderMode);
    QFETCH(bool, otherUserPlants);
    QFETCH(QString, serverIP);
    // Only the planted rows need root; the first row runs as any user.
    if (otherUserPlants)
        requireRoot();
    // The target lives outside the program folder and can be read by all.
    const QString target = makeFolder(QStringLiteral("elsewhere"), 0755) + QStringLiteral("/ORVDS.ini");
    QVERIFY(put(target, "[Database]\r\nServerIP=192.168.1.20\r\n"));
    // The mode is set before the link is made, so nobody has write access to m_program when
    // planting in the last two rows.
    QVERIFY(::chmod(QFile::encodeName(m_program).constData(), mode_t(folderMode)) == 0);
    const QString link = m_program + QStringLiteral("/ORVDS.ini");
    if (otherUserPlants)
        QVERIFY(asOtherUser({QStringLiteral("ln"), QStringLiteral("-s"), target, link}));
    else
        QVERIFY(QFile::link(target, link));
    // Every row expects files kept beside the executable, even with m_program writable by others,
    // so only the reading of the link differs between rows.
    QVERIFY(orv::platform::keepsFilesBesideExecutable());
    // The two planted rows expect an empty ServerIP, as if no file were there.
    QCOMPARE(orv::discovery::ServerSettings::load(QStringLiteral("ORV")).serverIP, serverIP);
}

void TestFileLocations::theProgramTellsWhereItsFilesAre_data()
{
    QTest::addColumn<bool>("otherUser");
    QTest::newRow("the user's own copy") << false;
    QTest::newRow("root's copy, run by another user") << true;
}

void TestFileLocations::theProgramTellsWhereItsFilesAre()
{
    // The real program, copied into the program folder (root's, 0755): its
    // --help names the folders it uses for the user who runs it.
    QFETCH(bool, otherUser);
    if (otherUser)
        requireRoot();
    // The copy is placed at the same path that m_executable names.
    const QString program = m_program + QStringLiteral("/ferromont-export");
    // ORV_BIN_DIR must name the folder holding the built program; the copy fails if that file is
    // missing or the target already exists.
    QVERIFY(QFile::copy(qEnvironmentVariable("ORV_BIN_DIR") + QStringLiteral("/ferromont-export"), program));
    const QString home = makeFolder(QStringLiteral("home"), 0755);
    // In the second row nobody owns home, so the defaults under HOME are folders of its own.
    if (otherUser)
        QVERIFY(::chown(QFile::encodeName(home).constData(), m_other, m_otherGroup) == 0);
    // systemEnvironment includes the overrides set in init, so the XDG variables are removed or
    // replaced here and the program falls back on HOME/.config and HOME/.local/state.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.remove(QStringLiteral("XDG_CONFIG_HOME"));
    env.remove(QStringLiteral("XDG_STATE_HOME"));
    env.insert(QStringLiteral("XDG_CONFIG_DIRS"), m_base->filePath(QStringLiteral("etc/xdg")));
    // Fixes the child's locale so its --help text does not depend on the machine's settings.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    QByteArray output;
    if (otherUser) {
        // asOtherUser merges stderr into output, which is shown if the run fails.
        QVERIFY2(asOtherUser({program, QStringLiteral("--help")}, &output, env), output.constData());
    } else {
        QProcess process;
        process.setProcessEnvironment(env);
        // Runs as the current user, who owns m_program, so the files are expected beside the
        // program.
        process.start(program, {QStringLiteral("--help")});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 0);
        output = process.readAllStandardOutput();
    }
    // section with 1 keeps all the text after the first header; if the header is missing, files is
    // empty and the checks below fail.
    const QString files = QString::fromUtf8(output).section(QStringLiteral("\nFiles, for this user:\n"), 1);
    if (otherUser) {
        // The trailing newline keeps a longer path that merely begins with this one from matching.
        QVERIFY2(files.contains(home + QStringLiteral("/.config/ferromont-export\n")), qPrintable(files));
        QVERIFY2(files.contains(m_base->filePath(QStringLiteral("etc/xdg/ferromont-export"))), qPrintable(files));
        QVERIFY2(files.contains(home + QStringLiteral("/.local/state/ferromont-export\n")), qPrintable(files));
        // For nobody the program folder is another user's, so it must not be named at all.
        QVERIFY2(!files.contains(m_program), qPrintable(files));
    } else {
        QVERIFY2(files.contains(QStringLiteral("beside the program, in a folder of the user's own: ") + m_program),
                 qPrintable(files));
        // For the owner, nothing under HOME is named.
        QVERIFY2(!files.contains(home), qPrintable(files));
    }
}

ORV_TEST_GUILESS_MAIN(TestFileLocations)
#include "tst_filelocations.moc"

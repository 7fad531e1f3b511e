// The export file where an ordinary user may write the file but not its
// folder (a shared drop folder), over hard links, in a shared folder with
// the sticky bit, and behind a symbolic link (also one another user put in
// a shared folder). Root passes every permission check, so when the suite
// runs as root (as in CI) the writing runs as the user "nobody" (setpriv);
// as any other user it runs as that user.
#include "tests/common/TestFiles.h"
#include "tests/common/TestMain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Run
{
    int exitCode = -1;
    QString error;
};

struct stat statOf(const QString& path)
{
    struct stat st = {};
    ::lstat(QFile::encodeName(path).constData(), &st);
    return st;
}

// The file the writer makes of n generated rows.
QByteArray expectedExport(int rows)
{
    QByteArray out;
    for (int i = 0; i < rows; ++i)
        out += QStringLiteral("P%1,1.00,1\r\n").arg(i, 6, 10, QLatin1Char('0')).toLatin1();
    return out;
}

const QByteArray kOld = "previous export\r\n";

} // namespace

class TestExportFileAccess : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void folderNotWritable_data();
    void folderNotWritable();
    void hardLinksKeepTheirContent();
    void sharedStickyFolderFileOfAnotherUser();
    void ownFileInWritableFolderIsReplacedByRename();
    void symbolicLinkStaysALink();
    void linkInSharedFolder_data();
    void linkInSharedFolder();

private:
    Run runWriter(const QString& file, int rows, int failAt = -1);
    // A file with content, owned by the writing user (or by root), with mode.
    void makeFile(const QString& path, const QByteArray& content, bool ownedByWriter, mode_t mode);
    void chown(const QString& path, uid_t uid, gid_t gid);
    QStringList leftovers(const QString& folder) const;

    bool m_asRoot = false;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    std::unique_ptr<QTemporaryDir> m_base;
    QString m_writer;
    QString m_tmp;
    QString m_drop;
};

void TestExportFileAccess::initTestCase()
{
    m_asRoot = ::geteuid() == 0;
    if (m_asRoot) {
        const passwd* nobody = ::getpwnam("nobody");
        QVERIFY2(nobody, "the user \"nobody\" is needed to write as an ordinary user");
        m_uid = nobody->pw_uid;
        m_gid = nobody->pw_gid;
        QProcess setpriv;
        setpriv.start("setpriv", {"--version"});
        QVERIFY2(setpriv.waitForFinished() && setpriv.exitCode() == 0, "setpriv (util-linux) is needed");
    } else {
        m_uid = ::geteuid();
        m_gid = ::getegid();
    }
}

void TestExportFileAccess::init()
{
    // Everything lies in a folder the writing user may enter, with a copy of
    // the writer there (the build tree may not be reachable for "nobody").
    m_base = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/orv-export-access-XXXXXX");
    QVERIFY(m_base->isValid());
    QVERIFY(::chmod(QFile::encodeName(m_base->path()).constData(), 0755) == 0);
    m_writer = m_base->filePath("export-file-writer");
    QVERIFY(QFile::copy(ORV_EXPORT_FILE_WRITER, m_writer));
    QVERIFY(::chmod(QFile::encodeName(m_writer).constData(), 0755) == 0);
    // The writing user's own temporary folder.
    m_tmp = m_base->filePath("tmp");
    QVERIFY(QDir().mkdir(m_tmp));
    chown(m_tmp, m_uid, m_gid);
    QVERIFY(::chmod(QFile::encodeName(m_tmp).constData(), 0700) == 0);
    m_drop = m_base->filePath("drop");
    QVERIFY(QDir().mkdir(m_drop));
}

void TestExportFileAccess::cleanup()
{
    // Give the folders back to this user, so the temporary folder can go.
    ::chmod(QFile::encodeName(m_drop).constData(), 0755);
    m_base.reset();
}

void TestExportFileAccess::chown(const QString& path, uid_t uid, gid_t gid)
{
    if (m_asRoot)
        QVERIFY(::lchown(QFile::encodeName(path).constData(), uid, gid) == 0);
}

void TestExportFileAccess::makeFile(const QString& path, const QByteArray& content, bool ownedByWriter, mode_t mode)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(content);
    f.close();
    if (ownedByWriter)
        chown(path, m_uid, m_gid);
    QVERIFY(::chmod(QFile::encodeName(path).constData(), mode) == 0);
}

QStringList TestExportFileAccess::leftovers(const QString& folder) const
{
    QStringList names =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    std::sort(names.begin(), names.end());
    return names;
}

Run TestExportFileAccess::runWriter(const QString& file, int rows, int failAt)
{
    QStringList args{file, QString::number(rows)};
    if (failAt >= 0)
        args << QString::number(failAt);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", m_tmp);
    env.insert("LC_ALL", "C.UTF-8");
    env.remove("LANG");
    p.setProcessEnvironment(env);
    if (m_asRoot)
        p.start("setpriv", QStringList{"--reuid", QString::number(m_uid), "--regid", QString::number(m_gid),
                                       "--clear-groups", "--", m_writer} +
                               args);
    else
        p.start(m_writer, args);
    Run run;
    if (!p.waitForFinished(60000))
        return run;
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.error = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    return run;
}

void TestExportFileAccess::folderNotWritable_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<int>("failAt");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("error");
    QTest::newRow("file writable") << true << 0644 << -1 << true << "";
    QTest::newRow("file writable, walk fails")
        << true << 0644 << 2500 << false << "Lost connection to server during query";
    QTest::newRow("file read-only") << true << 0444 << -1 << false << "Cannot create file";
    QTest::newRow("no file yet") << false << 0 << -1 << false << "Cannot create file";
}

// The drop folder belongs to someone else and only its file may be written.
void TestExportFileAccess::folderNotWritable()
{
    QFETCH(bool, fileExists);
    QFETCH(int, fileMode);
    QFETCH(int, failAt);
    QFETCH(bool, written);
    QFETCH(QString, error);
    const QString file = m_drop + "/ORVANTA.TXT";
    if (fileExists)
        makeFile(file, kOld, true, mode_t(fileMode));
    QVERIFY(::chmod(QFile::encodeName(m_drop).constData(), 0555) == 0);
    const struct stat before = statOf(file);

    const int rows = 5000; // more than the buffers hold, so part reaches the disk before a failure
    const Run run = runWriter(file, rows, failAt);
    QCOMPARE(run.exitCode, written ? 0 : 1);
    QVERIFY2(run.error.contains(error), qPrintable(run.error));
    if (!written && error.startsWith("Cannot create file")) {
        QVERIFY2(run.error.contains(file), qPrintable(run.error));
        QVERIFY2(run.error.contains("Permission denied"), qPrintable(run.error));
    }
    if (!fileExists) {
        QVERIFY(!QFile::exists(file));
    } else {
        QCOMPARE(fileBytes(file), written ? expectedExport(rows) : kOld);
        const struct stat after = statOf(file);
        QCOMPARE(after.st_ino, before.st_ino); // the same file, written in place
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_mode, before.st_mode);
    }
    QCOMPARE(leftovers(m_drop), fileExists ? QStringList{"ORVANTA.TXT"} : QStringList{});
    QCOMPARE(leftovers(m_tmp), QStringList{}); // the temporary file is gone
}

void TestExportFileAccess::hardLinksKeepTheirContent()
{
    // The food-cost software reads the file under a second name.
    chown(m_drop, m_uid, m_gid);
    const QString file = m_drop + "/ORVANTA.TXT";
    const QString link = m_drop + "/import.txt";
    makeFile(file, kOld, true, 0644);
    QVERIFY(::link(QFile::encodeName(file).constData(), QFile::encodeName(link).constData()) == 0);
    const Run run = runWriter(file, 3);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(fileBytes(file), expectedExport(3));
    QCOMPARE(fileBytes(link), expectedExport(3));
    QCOMPARE(statOf(file).st_nlink, nlink_t(2));
    QCOMPARE(statOf(file).st_ino, statOf(link).st_ino);
    QCOMPARE(leftovers(m_drop), (QStringList{"ORVANTA.TXT", "import.txt"}));

    // A walk that fails leaves both names with the old content.
    const Run failed = runWriter(file, 3000, 1500);
    QCOMPARE(failed.exitCode, 1);
    QCOMPARE(fileBytes(link), expectedExport(3));
    QCOMPARE(leftovers(m_drop), (QStringList{"ORVANTA.TXT", "import.txt"}));
}

void TestExportFileAccess::sharedStickyFolderFileOfAnotherUser()
{
    if (!m_asRoot)
        ORV_SKIP("a file of another user can only be prepared as root; the suite runs as root in CI");
    // A shared folder (sticky bit, like /tmp) holding root's file, which
    // everybody may write: renaming over it is refused to other users.
    QVERIFY(::chmod(QFile::encodeName(m_drop).constData(), 01777) == 0);
    const QString file = m_drop + "/ORVANTA.TXT";
    makeFile(file, kOld, false, 0666);
    const struct stat before = statOf(file);
    const Run run = runWriter(file, 4);
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.error.isEmpty(), qPrintable(run.error));
    QCOMPARE(fileBytes(file), expectedExport(4));
    QCOMPARE(statOf(file).st_uid, uid_t(0)); // still root's file
    QCOMPARE(statOf(file).st_ino, before.st_ino);
    QCOMPARE(leftovers(m_drop), QStringList{"ORVANTA.TXT"});
}

void TestExportFileAccess::ownFileInWritableFolderIsReplacedByRename()
{
    // The user's own folder and file: the new content takes the file's place
    // in one step (a new inode), with the file's permissions.
    chown(m_drop, m_uid, m_gid);
    const QString file = m_drop + "/ORVANTA.TXT";
    makeFile(file, kOld, true, 0640);
    const struct stat before = statOf(file);
    const Run run = runWriter(file, 2);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(fileBytes(file), expectedExport(2));
    const struct stat after = statOf(file);
    QVERIFY(after.st_ino != before.st_ino);
    QCOMPARE(after.st_mode & 07777, mode_t(0640));
    QCOMPARE(after.st_uid, m_uid);
    QCOMPARE(leftovers(m_drop), QStringList{"ORVANTA.TXT"});
    QCOMPARE(leftovers(m_tmp), QStringList{});
}

void TestExportFileAccess::symbolicLinkStaysALink()
{
    // The chosen name is a link into the drop folder, which may not be written.
    const QString file = m_drop + "/ORVANTA.TXT";
    makeFile(file, kOld, true, 0644);
    QVERIFY(::chmod(QFile::encodeName(m_drop).constData(), 0555) == 0);
    const QString mine = m_base->filePath("mine");
    QVERIFY(QDir().mkdir(mine));
    chown(mine, m_uid, m_gid);
    const QString link = mine + "/export.txt";
    QVERIFY(QFile::link(file, link));
    chown(link, m_uid, m_gid);
    const Run run = runWriter(link, 2);
    QCOMPARE(run.exitCode, 0);
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(fileBytes(file), expectedExport(2));
    QCOMPARE(leftovers(mine), QStringList{"export.txt"});
}

void TestExportFileAccess::linkInSharedFolder_data()
{
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<QString>("linkOwner"); // "other", "writer" or "folder owner"
    QTest::addColumn<bool>("followed");
    QTest::newRow("another user's link, sticky folder") << 01777 << "other" << false;
    QTest::newRow("another user's link, world-writable folder") << 0777 << "other" << false;
    QTest::newRow("the writer's own link, sticky folder") << 01777 << "writer" << true;
    QTest::newRow("the folder owner's link, sticky folder") << 01777 << "folder owner" << true;
}

// A shared folder like /tmp, where anyone may put a link under the name the
// writer exports to. Another user's link there would lead the export into
// the writer's own private file; it is refused, as the kernel's
// protected_symlinks would refuse it, whether the machine enforces that or not.
void TestExportFileAccess::linkInSharedFolder()
{
    QFETCH(int, folderMode);
    QFETCH(QString, linkOwner);
    QFETCH(bool, followed);
    if (!m_asRoot)
        ORV_SKIP("links of other users can only be prepared as root; the suite runs as root in CI");
    const uid_t other = 4242; // an account of nobody in particular
    QVERIFY(m_uid != other);

    const QString mine = m_base->filePath("mine");
    QVERIFY(QDir().mkdir(mine));
    chown(mine, m_uid, m_gid);
    const QString notes = mine + "/notes.txt";
    const QByteArray privateNotes = "the writer's private notes\n";
    makeFile(notes, privateNotes, true, 0600);

    const QString shared = m_base->filePath("shared");
    QVERIFY(QDir().mkdir(shared));
    QVERIFY(::chmod(QFile::encodeName(shared).constData(), mode_t(folderMode)) == 0);
    const QString link = shared + "/ORVANTA.TXT";
    QVERIFY(QFile::link(notes, link));
    const uid_t owner = linkOwner == "other" ? other : linkOwner == "writer" ? m_uid : 0;
    chown(link, owner, owner == m_uid ? m_gid : 0);

    const Run run = runWriter(link, 3);
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(statOf(link).st_uid, owner);
    QCOMPARE(leftovers(shared), QStringList{"ORVANTA.TXT"});
    QCOMPARE(leftovers(mine), QStringList{"notes.txt"});
    if (followed) {
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(fileBytes(notes), expectedExport(3));
        return;
    }
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.error.contains(QStringLiteral("Cannot create file \"%1\"").arg(link)), qPrintable(run.error));
    QVERIFY2(run.error.contains("a symbolic link that another user made in the shared folder"), qPrintable(run.error));
    QCOMPARE(fileBytes(notes), privateNotes);
}

ORV_TEST_GUILESS_MAIN(TestExportFileAccess)
#include "tst_exportfileaccess.moc"

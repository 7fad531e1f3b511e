#include "platform/FolderGroup.h"
#include "platform/IniFile.h"
#include "platform/TextFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using orv::platform::IniFile;

// Files the program writes beside its executable, in a folder that a group
// shares (set-group-ID bit), stay readable and writable for that group
// whatever the umask; elsewhere the umask decides as usual.
class TestFolderGroup : public QObject
{
    Q_OBJECT

private:
    static mode_t modeOf(const QString& path)
    {
        struct stat st
        {
        };
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    // A fresh folder with the given mode; its path, or empty on failure.
    static QString folder(QTemporaryDir& dir, mode_t mode)
    {
        if (!dir.isValid() || ::chmod(QFile::encodeName(dir.path()).constData(), mode) != 0)
            return {};
        return dir.path();
    }

    // Writes the file the way the program writes it: the settings through
    // IniFile, the trace log through writeTextFile.
    static void write(const QString& writer, const QString& path)
    {
        if (writer == QLatin1String("settings"))
            IniFile(path).writeString("Database", "LastServerName", "BACKOFFICE");
        else
            orv::platform::writeTextFile(path, {"12:00  00:000 - No more responses<<"});
    }

private slots:
    void newFileMode_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<int>("umask");
        QTest::addColumn<int>("fileMode");

        for (const char* writer : {"settings", "trace"}) {
            QTest::addRow("%s, shared folder, umask 022", writer) << writer << 02775 << 022 << 0664;
            QTest::addRow("%s, shared folder, umask 077", writer) << writer << 02775 << 077 << 0660;
            QTest::addRow("%s, shared folder, umask 002", writer) << writer << 02775 << 002 << 0664;
            QTest::addRow("%s, ordinary folder, umask 022", writer) << writer << 0775 << 022 << 0644;
            QTest::addRow("%s, ordinary folder, umask 077", writer) << writer << 0775 << 077 << 0600;
        }
    }
    void newFileMode()
    {
        QFETCH(QString, writer);
        QFETCH(int, folderMode);
        QFETCH(int, umask);
        QFETCH(int, fileMode);

        QTemporaryDir dir;
        const QString base = folder(dir, mode_t(folderMode));
        QVERIFY(!base.isEmpty());
        const QString path = base + "/ORVDS.ini";
        const mode_t saved = ::umask(mode_t(umask));
        write(writer, path);
        ::umask(saved);
        QCOMPARE(int(modeOf(path)), fileMode);
    }

    // A rewrite keeps the group's rights, and gives them back to a file that
    // had lost them, in a shared folder; a file someone made private in an
    // ordinary folder stays private.
    void rewriteMode_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("after");

        for (const char* writer : {"settings", "trace"}) {
            QTest::addRow("%s, shared, group rights kept", writer) << writer << 02775 << 0664 << 0664;
            QTest::addRow("%s, shared, group rights restored", writer) << writer << 02775 << 0600 << 0660;
            QTest::addRow("%s, ordinary, private stays private", writer) << writer << 0775 << 0600 << 0600;
        }
    }
    void rewriteMode()
    {
        QFETCH(QString, writer);
        QFETCH(int, folderMode);
        QFETCH(int, before);
        QFETCH(int, after);

        QTemporaryDir dir;
        const QString base = folder(dir, mode_t(folderMode));
        QVERIFY(!base.isEmpty());
        const QString path = base + "/setup.ini";
        write(writer, path);
        QVERIFY(::chmod(QFile::encodeName(path).constData(), mode_t(before)) == 0);
        const mode_t saved = ::umask(077);
        write(writer, path);
        ::umask(saved);
        QCOMPARE(int(modeOf(path)), after);
    }

    // The rule follows the folder, not the name: a symbolic link or a
    // missing file is left alone without an error.
    void nothingToShare()
    {
        QTemporaryDir dir;
        const QString base = folder(dir, 02775);
        QVERIFY(!base.isEmpty());
        orv::platform::shareWithFolderGroup(base + "/missing.ini");
        QVERIFY(!QFile::exists(base + "/missing.ini"));

        const QString target = base + "/target.txt";
        QVERIFY(QFile(target).open(QIODevice::WriteOnly));
        QVERIFY(::chmod(QFile::encodeName(target).constData(), 0600) == 0);
        QVERIFY(QFile::link(target, base + "/link.txt"));
        orv::platform::shareWithFolderGroup(base + "/link.txt");
        QCOMPARE(int(modeOf(target)), 0600);
    }
};

QTEST_GUILESS_MAIN(TestFolderGroup)
#include "tst_foldergroup.moc"

#include "data/UpdateCheck.h"
#include "platform/AppPaths.h"
#include "platform/widgets/MessageBoxes.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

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

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    const TestOverride<bool> m_recordBoxes{orv::platform::MessageBoxes::recordingForTests(), true};
};

void TestInstallerHandOff::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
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
    const QString program = QDir(programFolder).filePath(QStringLiteral("ferromont-export"));
    QFile installer(QDir(programFolder).filePath(QStringLiteral("AppInstaller.exe")));
    QVERIFY(installer.open(QIODevice::WriteOnly));
    installer.write(kInstaller);
    installer.close();
    QVERIFY(installer.setPermissions(installer.permissions() | QFileDevice::ExeOwner));
    const TestOverride executable(orv::platform::executablePathForTests(), program);

    QCOMPARE(orv::data::installerPath(), installer.fileName());
    QVERIFY(orv::data::handOffToInstaller());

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
    QTest::newRow("missing") << false;
    QTest::newRow("not executable") << true;
}

void TestInstallerHandOff::installerThatCannotStart()
{
    QFETCH(bool, present);
    if (present) {
        QFile installer(m_dir->filePath(QStringLiteral("AppInstaller.exe")));
        QVERIFY(installer.open(QIODevice::WriteOnly));
        installer.write(kInstaller);
        installer.close();
        QVERIFY(installer.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    }
    const TestOverride executable(orv::platform::executablePathForTests(),
                                  m_dir->filePath(QStringLiteral("ferromont-export")));
    QVERIFY(!orv::data::handOffToInstaller());
    // Nothing is shown: the program ends after a hand-off either way.
    QVERIFY(orv::platform::MessageBoxes::takeShown().isEmpty());
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("args.txt"))));
}

QTEST_MAIN(TestInstallerHandOff)
#include "tst_installerhandoff.moc"

using orv::platform::TestOverride;

// The save dialog as a real widget (offscreen): the folder it opens in and
// the file name it proposes, for a start folder that exists, one that does
// not (the default ~/Orvanta never made, a remembered folder since
// removed) and none at all. It never opens in the program's working folder.
#include "platform/widgets/FileDialogs.h"
#include "tests/common/ModalStep.h"
#include "tests/common/TestMain.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>

using orv::platform::FileDialogs;
using orv::platform::TestOverride;

class TestFileDialogs : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void opensWhereThePersonExpects_data();
    void opensWhereThePersonExpects();

private:
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<QTemporaryDir> m_working;
    QByteArray m_oldHome;
    QByteArray m_oldConfig;
    QString m_oldCurrent;
    // The real dialog is asked for its start folder: nothing is recorded.
    const TestOverride<bool> m_notRecording{FileDialogs::recordingForTests(), false};
};

void TestFileDialogs::init()
{
    // A home of the test's own, without a folder configuration, so the
    // documents folder is <home>/Documents; the working folder elsewhere.
    m_home = std::make_unique<QTemporaryDir>();
    m_working = std::make_unique<QTemporaryDir>();
    m_oldHome = qgetenv("HOME");
    m_oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(m_home->path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home->filePath(".config")));
    m_oldCurrent = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_working->path()));
}

void TestFileDialogs::cleanup()
{
    QDir::setCurrent(m_oldCurrent);
    qputenv("HOME", m_oldHome);
    if (m_oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
}

void TestFileDialogs::opensWhereThePersonExpects_data()
{
    QTest::addColumn<QString>("folder");   // relative to the home folder; "" for none
    QTest::addColumn<QStringList>("made"); // folders that exist, relative to the home folder
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("expected"); // relative to the home folder
    QTest::newRow("default folder exists") << "Orvanta" << QStringList{"Orvanta", "Documents"} << "ORVANTA.TXT"
                                           << "Orvanta";
    QTest::newRow("default folder missing") << "Orvanta" << QStringList{"Documents"} << "ORVANTA.TXT"
                                            << "Documents";
    QTest::newRow("default folder and documents missing") << "Orvanta" << QStringList{} << "ORVANTA.TXT"
                                                          << "";
    QTest::newRow("remembered folder gone") << "exports/week 49" << QStringList{"Documents", "exports"} << "week 49.txt"
                                            << "Documents";
    QTest::newRow("remembered folder exists") << "exports" << QStringList{"Documents", "exports"} << "week 49.txt"
                                              << "exports";
    QTest::newRow("remembered name without folder") << "" << QStringList{"Documents"} << "out.txt"
                                                    << "Documents";
}

void TestFileDialogs::opensWhereThePersonExpects()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, made);
    QFETCH(QString, fileName);
    QFETCH(QString, expected);
    const QDir home(m_home->path());
    for (const QString& f : made)
        QVERIFY(home.mkpath(f));
    const QString expectedFolder = QDir::cleanPath(home.filePath(expected));

    FileDialogs::SaveRequest request;
    request.folder = folder.isEmpty() ? QString() : home.filePath(folder);
    request.fileName = fileName;
    request.defaultSuffix = "txt";
    request.filter = "*.txt";
    QCOMPARE(QDir::cleanPath(FileDialogs::startFolder(request)), expectedFolder);

    QString shownFolder, shownFile;
    orv::testsupport::ModalStep step([&](QWidget* modal) {
        auto* dialog = qobject_cast<QFileDialog*>(modal);
        if (!dialog)
            return;
        shownFolder = dialog->directory().absolutePath();
        shownFile = dialog->selectedFiles().value(0);
        // A picture for a person to look at (ORV_SCREENSHOT_DIR).
        if (const QString outDir = qEnvironmentVariable("ORV_SCREENSHOT_DIR"); !outDir.isEmpty())
            dialog->grab().save(
                QDir(outDir).filePath(QStringLiteral("save-dialog %1.png").arg(QTest::currentDataTag())));
        dialog->reject();
    });
    QCOMPARE(FileDialogs::getSaveFileName(nullptr, request), QString()); // cancelled
    QCOMPARE(shownFolder, expectedFolder);
    QCOMPARE(shownFile, QDir(expectedFolder).filePath(fileName));
    QVERIFY(shownFolder != QDir(m_working->path()).absolutePath());
}

ORV_TEST_MAIN(TestFileDialogs)
#include "tst_filedialogs.moc"

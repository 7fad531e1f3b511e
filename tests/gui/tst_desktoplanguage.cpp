// Qt's own buttons and dialogs in the desktop's language, the program's own
// texts as they are: the save dialog and a message box as the program opens
// them. Registered twice: as the suite runs (English), and as on a German
// desktop (LANG de_DE.UTF-8), where the application object has loaded Qt's
// German translations.
#include "platform/widgets/FileDialogs.h"
#include "platform/widgets/MessageBoxes.h"
#include "platform/widgets/OrvApplication.h"
#include "tests/common/ModalStep.h"
#include "tests/common/ProgramWindows.h"
#include "tests/common/TestMain.h"
#include "tests/common/WorkstationLocale.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

using orv::platform::FileDialogs;
using orv::platform::MessageBoxes;
using orv::platform::TestOverride;
using orv::testsupport::ModalStep;

namespace {

// Every expected text in this file switches on this, between the English run and the German one.
bool german()
{
    return orv::testsupport::onGermanWorkstation();
}

// The texts of the dialog's push buttons that are shown, as written (with
// their "&"), in the order of the button box.
QStringList buttonTexts(QWidget* dialog)
{
    QStringList texts;
    for (QDialogButtonBox* box : dialog->findChildren<QDialogButtonBox*>())
        for (QAbstractButton* button : box->buttons())
            if (button->isVisible())
                texts << button->text();
    return texts;
}

void saveShot(QWidget* widget, const QString& name)
{
    // Pictures are saved only when ORV_SCREENSHOT_DIR is set and not empty; the German run adds
    // "-de", so both runs can write to one folder without overwriting each other.
    if (const QString dir = qEnvironmentVariable("ORV_SCREENSHOT_DIR"); !dir.isEmpty())
        widget->grab().save(QDir(dir).filePath(name + (german() ? QStringLiteral("-de.png") : QStringLiteral(".png"))));
}

} // namespace

class TestDesktopLanguage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void saveDialog();
    void messageBoxButtons_data();
    void messageBoxButtons();
    void programTextsStay();
};

void TestDesktopLanguage::initTestCase()
{
    // The expectations depend on the workstation's locale, so a problem reported here fails the
    // whole suite before any dialog is opened.
    if (const QString problem = orv::testsupport::workstationLocaleProblem(); !problem.isEmpty())
        QFAIL(qPrintable(problem));
}

void TestDesktopLanguage::saveDialog()
{
    QTemporaryDir dir;
    // A folder as the back office has it: last week's export and a folder.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Archiv")));
    QFile lastWeek(dir.filePath(QStringLiteral("ORVANTA.TXT")));
    QVERIFY(lastWeek.open(QIODevice::WriteOnly));
    lastWeek.write("1001,12.00,43.2\r\n");
    lastWeek.close();
    // Recording is turned off while this guard lives, so a real QFileDialog opens and the lambda
    // can read it.
    const TestOverride realDialogs(FileDialogs::recordingForTests(), false);
    QStringList buttons;
    QStringList columns;
    const ModalStep look([&](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        QVERIFY(dialog);
        buttons = buttonTexts(dialog);
        // The detail view has the header row whose column titles are compared below.
        dialog->setViewMode(QFileDialog::Detail);
        auto* tree = dialog->findChild<QTreeView*>();
        QVERIFY(tree);
        for (int i = 0; i < tree->header()->count(); ++i)
            columns << tree->model()->headerData(i, Qt::Horizontal).toString();
        // The folder read, for the picture: the types in the desktop's language.
        auto* files = qobject_cast<QFileSystemModel*>(tree->model());
        QVERIFY(files);
        const QModelIndex file = files->index(dialog->directory().filePath(QStringLiteral("ORVANTA.TXT")));
        // QFileSystemModel fills a folder's rows as it reads them, so this waits until column 2
        // (the type) of the file's row has text before the picture is taken.
        QVERIFY(QTest::qWaitFor([&] { return !file.siblingAtColumn(2).data().toString().isEmpty(); }));
        QCoreApplication::processEvents();
        saveShot(dialog, QStringLiteral("save-dialog"));
        // Rejecting the dialog is the Cancel case, so no file name comes back.
        dialog->reject();
    });
    const QString chosen =
        FileDialogs::getSaveFileName(nullptr, {dir.path(), QStringLiteral("ORVANTA.TXT"), QStringLiteral("txt"),
                                               QStringLiteral("Text files (*.txt)")});
    QVERIFY(chosen.isEmpty()); // Cancel
    if (german()) {
        QCOMPARE(buttons, (QStringList{"S&peichern", "Abbrechen"}));
        QVERIFY2(columns.contains("Größe") && columns.contains("Typ"), qPrintable(columns.join(',')));
    } else {
        QCOMPARE(buttons, (QStringList{"&Save", "Cancel"}));
        QVERIFY2(columns.contains("Size") && columns.contains("Type"), qPrintable(columns.join(',')));
    }
}

void TestDesktopLanguage::messageBoxButtons_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QStringList>("english");
    QTest::addColumn<QStringList>("inGerman");
    QTest::newRow("question") << "question" << QStringList{"&Yes", "&No"} << QStringList{"&Ja", "&Nein"};
    QTest::newRow("information with details")
        << "details" << QStringList{"Show Details...", "OK"} << QStringList{"Details einblenden...", "OK"};
}

void TestDesktopLanguage::messageBoxButtons()
{
    QFETCH(QString, box);
    QFETCH(QStringList, english);
    QFETCH(QStringList, inGerman);
    // Recording is turned off, so the message box is a real QMessageBox whose buttons carry Qt's
    // translated texts.
    const TestOverride realBoxes(MessageBoxes::recordingForTests(), false);
    QStringList buttons;
    QString title;
    QString text;
    const ModalStep look([&](QWidget* w) {
        auto* messageBox = qobject_cast<QMessageBox*>(w);
        QVERIFY(messageBox);
        buttons = buttonTexts(messageBox);
        title = messageBox->windowTitle();
        text = messageBox->text();
        saveShot(messageBox, QStringLiteral("message-box-") + box);
        // The box is closed without any of its buttons being pressed, so no answer matters here.
        messageBox->done(0);
    });
    if (box == "question") {
        MessageBoxes::warningYesNo(QStringLiteral("Do you want to connect to the new server?"));
    } else {
        MessageBoxes::information(QStringLiteral("Ferromont order export is complete!"),
                                  QStringLiteral("Export file: /tmp/ORVANTA.TXT"));
    }
    // Both lists are sorted, because the button box orders buttons by the platform's style rather
    // than in the order they were added.
    buttons.sort();
    QStringList expected = german() ? inGerman : english;
    expected.sort();
    QCOMPARE(buttons, expected);
    // The program's own words stay English, whatever the desktop speaks.
    QCOMPARE(title, box == "question" ? QStringLiteral("Warning") : QStringLiteral("Information"));
    QVERIFY(text.startsWith(box == "question" ? QStringLiteral("Do you want") : QStringLiteral("Ferromont order")));
}

void TestDesktopLanguage::programTextsStay()
{
    // With recording on, any box raised while the windows are built is recorded instead of shown,
    // and cannot block the test.
    const TestOverride recordBoxes(MessageBoxes::recordingForTests(), true);
    std::unique_ptr<QWidget> main = orv::testsupport::makeProgramWindow("main window");
    QCOMPARE(main->findChild<QPushButton*>("btnExport")->text(), QStringLiteral("Export Order Data"));
    QCOMPARE(main->findChild<QPushButton*>("btnClose")->text(), QStringLiteral("Close"));
    std::unique_ptr<QWidget> preview = orv::testsupport::makeProgramWindow("preview");
    QCOMPARE(preview->findChild<QPushButton*>("btnCopy")->text(), QStringLiteral("Copy"));
}

int main(int argc, char** argv)
{
    orv::platform::OrvApplication app(argc, argv);
    setApplicationTitle();
    TestDesktopLanguage test;
    return orvtest::exitCode(QTest::qExec(&test, argc, argv));
}

#include "tst_desktoplanguage.moc"

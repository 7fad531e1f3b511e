// The application title as the entry point sets it: the error box and the
// task bar show it, and no other window's caption gets it appended.
#include "app/Main.h"
#include "platform/widgets/MessageBoxes.h"
#include "platform/widgets/OrvApplication.h"
#include "tests/common/TestMain.h"

#include <QTest>

using orv::platform::MessageBoxes;
using orv::platform::TestOverride;

class TestAppTitle : public QObject
{
    Q_OBJECT

private slots:
    void titleIsTheApplicationName();
    void errorBoxCarriesTheTitle();
};

void TestAppTitle::titleIsTheApplicationName()
{
    setApplicationTitle();
    QCOMPARE(QApplication::applicationName(), QStringLiteral("Ferromont Data Export Utility"));
    QCOMPARE(QApplication::applicationDisplayName(), QStringLiteral("Ferromont Data Export Utility"));
    // An explicitly set display name would stay put here. The window systems
    // (xcb, Windows) append a set display name to every caption, so
    // "Warning!" would read "Warning! - Ferromont Data Export Utility".
    QApplication::setApplicationName(QStringLiteral("probe"));
    QCOMPARE(QApplication::applicationDisplayName(), QStringLiteral("probe"));
    setApplicationTitle();
}

void TestAppTitle::errorBoxCarriesTheTitle()
{
    setApplicationTitle();
    const TestOverride recordBoxes(orv::platform::MessageBoxes::recordingForTests(), true);
    orv::platform::OrvApplication::showException(QStringLiteral("Something failed"));
    const auto shown = MessageBoxes::takeShown();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].title, QStringLiteral("Ferromont Data Export Utility"));
    QCOMPARE(shown[0].text, QStringLiteral("Something failed."));
}

int main(int argc, char** argv)
{
    orv::platform::OrvApplication app(argc, argv);
    TestAppTitle test;
    return orvtest::exitCode(QTest::qExec(&test, argc, argv));
}

#include "tst_apptitle.moc"

// The one pattern for test hooks: a setting changed only through guards
// that put the previous value back.
#include "platform/AppPaths.h"
#include "platform/TestSetting.h"
#include "tests/common/TestMain.h"

#include <QTest>

#include <memory>
#include <optional>

using orv::platform::TestOverride;
using orv::platform::TestSetting;

namespace {
int changes = 0;
void countChange()
{
    ++changes;
}
} // namespace

class TestTestSetting : public QObject
{
    Q_OBJECT

private slots:
    void guardsRestoreInReverseOrder()
    {
        TestSetting<int> setting(7);
        QCOMPARE(setting.value(), 7);
        {
            const TestOverride outer(setting, 1);
            QCOMPARE(setting.value(), 1);
            {
                const TestOverride inner(setting, 2);
                QCOMPARE(setting.value(), 2);
            }
            QCOMPARE(setting.value(), 1);
        }
        QCOMPARE(setting.value(), 7);
    }

    // As test objects hold a guard for one test at a time.
    void optionalGuardForOneTestAtATime()
    {
        TestSetting<QString> setting;
        auto perTest = std::make_unique<std::optional<TestOverride<QString>>>();
        perTest->emplace(setting, QStringLiteral("first"));
        QCOMPARE(setting.value(), QStringLiteral("first"));
        perTest->reset();
        QCOMPARE(setting.value(), QString());
        perTest->emplace(setting, QStringLiteral("second"));
        QCOMPARE(setting.value(), QStringLiteral("second"));
        perTest.reset();
        QCOMPARE(setting.value(), QString());
    }

    void changeRunsOnSetAndRestore()
    {
        changes = 0;
        TestSetting<bool> setting(false, countChange);
        {
            const TestOverride on(setting, true);
            QCOMPARE(changes, 1);
        }
        QCOMPARE(changes, 2);
        QVERIFY(!setting.value());
    }

    // A program setting: the executable's path follows the guard and comes
    // back to the real one.
    void executablePathComesBack()
    {
        const QString real = orv::platform::executablePath();
        {
            const TestOverride executable(orv::platform::executablePathForTests(), QStringLiteral("/tmp/x/prog"));
            QCOMPARE(orv::platform::executablePath(), QStringLiteral("/tmp/x/prog"));
            QCOMPARE(orv::platform::besideExecutable(QStringLiteral("ORVDS.ini")), QStringLiteral("/tmp/x/ORVDS.ini"));
        }
        QCOMPARE(orv::platform::executablePath(), real);
    }
};

ORV_TEST_GUILESS_MAIN(TestTestSetting)
#include "tst_testsetting.moc"

/*
 * Data-driven tests for buildNumberOf, which reads the text after the last dot of a file version
 * as an int. It returns no value when the string has no dot, and throws OrvError naming the quoted
 * version when that text is empty, not a decimal integer, or too large for 32 bits. buildNumber
 * reads the expected column as a switch: "error" expects the throw, "none" an empty optional, and
 * anything else that number.
 */
#include "data/UpdateCheck.h"
#include "platform/OrvError.h"
#include "tests/common/TestMain.h"

#include <QtTest>

using orv::data::buildNumberOf;

class TestBuildNumber : public QObject
{
    Q_OBJECT

private slots:
    void buildNumber_data();
    void buildNumber();
};

void TestBuildNumber::buildNumber_data()
{
    QTest::addColumn<QString>("fileVersion");
    QTest::addColumn<QString>("expected"); // a number, "none" or "error"

    // clang-format off
    QTest::newRow("four parts") << "2.5.0.17" << "17";
    QTest::newRow("two parts") << "2.5" << "5";
    QTest::newRow("build 0") << "2.5.0.0" << "0";
    // Only the text after the last dot counts, so the part count makes no difference.
    QTest::newRow("only the last dot counts") << "1.2.3.4.56" << "56";
    QTest::newRow("leading zeros") << "2.5.0.017" << "17";
    // A minus sign is accepted, so "-3" gives -3.
    QTest::newRow("negative") << "2.5.0.-3" << "-3";
    // 2147483647 is the largest signed 32-bit value; the "beyond 32 bits" row, one more, must
    // throw.
    QTest::newRow("largest 32-bit") << "2.5.0.2147483647" << "2147483647";
    QTest::newRow("no dot") << "17" << "none";
    QTest::newRow("empty") << "" << "none";
    QTest::newRow("trailing dot") << "2.5.0." << "error";
    QTest::newRow("only a dot") << "." << "error";
    QTest::newRow("letters") << "2.5.0.x" << "error";
    QTest::newRow("digits then letters") << "2.5.0.17b" << "error";
    QTest::newRow("beyond 32 bits") << "2.5.0.2147483648" << "error";
    QTest::newRow("hexadecimal") << "2.5.0.0x11" << "error";
    // clang-format on
}

void TestBuildNumber::buildNumber()
{
    QFETCH(QString, fileVersion);
    QFETCH(QString, expected);
    if (expected == QLatin1String("error")) {
        try {
            buildNumberOf(fileVersion);
            QFAIL("no conversion error");
        } catch (const orv::OrvError& error) {
            // The message names the version so that a person can find it.
            QVERIFY2(error.message().contains(QLatin1Char('"') + fileVersion + QLatin1Char('"')),
                     qPrintable(error.message()));
        }
        return;
    }
    const auto build = buildNumberOf(fileVersion);
    if (expected == QLatin1String("none")) {
        QVERIFY(!build.has_value());
    } else {
        QVERIFY(build.has_value());
        // The expected text converts with toInt, so "17" compares as 17.
        QCOMPARE(*build, expected.toInt());
    }
}

ORV_TEST_GUILESS_MAIN(TestBuildNumber)
#include "tst_buildnumber.moc"

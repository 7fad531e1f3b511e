#pragma once

// A test that does not find what it needs (the kit, the suite's network
// namespace, root) reports itself skipped to CTest, not passed: it skips
// through ORV_SKIP, and its main returns kSkipExitCode, every test's
// SKIP_RETURN_CODE (tests/CMakeLists.txt), when nothing failed but something
// was skipped. scripts/test fails on any skipped test. QSKIP alone would let
// the whole test pass; skip_check makes sure no test uses it or Qt's mains.
#include <QTest>

namespace orvtest {

inline constexpr int kSkipExitCode = ORV_SKIP_RETURN_CODE;

inline bool& skipNoted()
{
    static bool noted = false;
    return noted;
}

// What main returns for QTest::qExec's result (the number of failures).
inline int exitCode(int failures)
{
    return failures == 0 && skipNoted() ? kSkipExitCode : failures;
}

} // namespace orvtest

#define ORV_SKIP(reason)                                                                                               \
    do {                                                                                                               \
        orvtest::skipNoted() = true;                                                                                   \
        QSKIP(reason);                                                                                                 \
    } while (false)

// Qt's QTEST_MAIN, QTEST_GUILESS_MAIN and QTEST_APPLESS_MAIN with the skip code.
#define ORV_TEST_MAIN_WRAPPER(TestObject, ...)                                                                         \
    int main(int argc, char* argv[])                                                                                   \
    {                                                                                                                  \
        QT_PREPEND_NAMESPACE(QTest::Internal::callInitMain)<TestObject>();                                             \
        __VA_ARGS__                                                                                                    \
        TestObject tc;                                                                                                 \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                     \
        return orvtest::exitCode(QTest::qExec(&tc, argc, argv));                                                       \
    }
#define ORV_TEST_MAIN(TestObject) ORV_TEST_MAIN_WRAPPER(TestObject, QTEST_MAIN_SETUP())
#define ORV_TEST_GUILESS_MAIN(TestObject) ORV_TEST_MAIN_WRAPPER(TestObject, QTEST_QAPP_SETUP(QCoreApplication))
#define ORV_TEST_APPLESS_MAIN(TestObject) ORV_TEST_MAIN_WRAPPER(TestObject)

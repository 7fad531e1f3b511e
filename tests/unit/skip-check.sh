#!/usr/bin/env bash
# No test can pass by skipping: every Qt test skips through ORV_SKIP and
# returns through orvtest::exitCode (tests/common/TestMain.h), so CTest
# reports a skip as skipped. Qt's QSKIP, its QTEST_*MAIN macros and a bare
# "return QTest::qExec" would report it as passed.
set -euo pipefail
src=${ORV_SOURCE_DIR:?}
cd "$src/tests"
found=$(grep -rn -E 'QSKIP\(|QTEST_(GUILESS_|APPLESS_)?MAIN\(|return[[:space:]]+QTest::qExec' \
    --include='*.cpp' --include='*.h' . | grep -v '^\./common/TestMain\.h:' || true)
if [ -n "$found" ]; then
    echo "these would count a skipped test as passed (use ORV_SKIP and the ORV_TEST_*MAIN of tests/common/TestMain.h):" >&2
    echo "$found" >&2
    exit 1
fi
echo "every test reports a skip as skipped"

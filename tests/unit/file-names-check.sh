#!/usr/bin/env bash
# No two files or folders of the source tree whose paths differ only in
# case: a Windows or default macOS checkout could hold only one of them.
set -euo pipefail
src=${ORV_SOURCE_DIR:?}
cd "$src"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    paths=$(git ls-files | awk '{ n = split($0, p, "/"); path = ""; for (i = 1; i <= n; i++) { path = path (i > 1 ? "/" : "") p[i]; print path } }' | sort -u)
else
    paths=$(find . -path ./.git -prune -o -path './build*' -prune -o -print | sed 's|^\./||' | sort -u)
fi
clashes=$(printf '%s\n' "$paths" | sort -f | uniq -di)
if [ -n "$clashes" ]; then
    echo "FAIL: paths that differ only in case:" >&2
    printf '%s\n' "$paths" | grep -ixF -f <(printf '%s\n' "$clashes") >&2
    exit 1
fi
echo "no paths differ only in case"

#!/usr/bin/env bash
# Every C++ file of the tree is formatted as the root's .clang-format says.
# The formatter's version is fixed (scripts/setup installs it): another
# version formats some constructs differently. Without it the check is
# skipped (exit 77, which CTest reports as skipped).
set -euo pipefail
src=${ORV_SOURCE_DIR:?}
formatter=clang-format-14
if ! command -v "$formatter" >/dev/null; then
    echo "SKIP: $formatter is not installed (scripts/setup installs it)"
    exit 77
fi
cd "$src"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -co --exclude-standard -- '*.cpp' '*.h')
else
    mapfile -t files < <(find . -path ./.git -prune -o -path './build*' -prune -o \
        \( -name '*.cpp' -o -name '*.h' \) -type f -print | sed 's|^\./||')
fi
existing=()
for f in "${files[@]}"; do
    [ -f "$f" ] && existing+=("$f")
done
files=("${existing[@]}")
# One run over all files; each difference is reported as FILE:LINE:COLUMN: error.
report=$("$formatter" --dry-run --Werror "${files[@]}" 2>&1) && exit_code=0 || exit_code=$?
if [ "$exit_code" != 0 ]; then
    echo "not formatted (run $formatter -i on them):" >&2
    grep -oE '^[^:]+:[0-9]+:[0-9]+: error' <<<"$report" | cut -d: -f1 | sort -u | sed 's/^/  /' >&2 ||
        echo "$report" >&2
    exit 1
fi
echo "${#files[@]} files formatted as .clang-format says"

#!/usr/bin/env bash
# One include style: every quoted #include of the source tree, and every
# custom widget header a form names, is the header's path from the source
# root ("platform/AppPaths.h"). Generated headers (ui_*.h, *.moc) are the
# only other quoted includes.
set -euo pipefail
src=${ORV_SOURCE_DIR:?}
cd "$src"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -co --exclude-standard -- '*.cpp' '*.h' '*.in' '*.ui')
else
    mapfile -t files < <(find . -path ./.git -prune -o -path './build*' -prune -o \
        \( -name '*.cpp' -o -name '*.h' -o -name '*.in' -o -name '*.ui' \) -type f -print | sed 's|^\./||')
fi
bad=0
for f in "${files[@]}"; do
    [ -f "$f" ] || continue
    while IFS=: read -r line name; do
        case "${name##*/}" in ui_*.h | *.moc) continue ;; esac
        if [ ! -f "$name" ]; then
            echo "$f:$line: \"$name\" is not a path from the source root" >&2
            bad=1
        fi
    done < <(grep -n -o -E '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^"]+"|<header>[^<]+</header>' "$f" |
        sed -E 's/^([0-9]+):.*(include[[:space:]]+"|<header>)([^"<]+).*/\1:\3/')
done
[ "$bad" = 0 ] && echo "every include names its path from the source root"
exit "$bad"

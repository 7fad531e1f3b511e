#!/usr/bin/env bash
# Every option that `ferromont-export --help` lists is described in the
# README (an item of its options list) and in the manual page (an item of
# its OPTIONS section), so neither falls behind the program.
#   help-check.sh PROGRAM
set -euo pipefail
src=${ORV_SOURCE_DIR:?}
program=${1:?the ferromont-export to ask}
help=$(QT_QPA_PLATFORM=offscreen "$program" --help)
mapfile -t options < <(grep -oE '^[[:space:]]+(-[[:alnum:]], )?--[[:alnum:]-]+' <<<"$help" | grep -oE -- '--[[:alnum:]-]+$')
[ ${#options[@]} -gt 0 ] || { echo "no options in the help:" >&2; echo "$help" >&2; exit 1; }
# The manual page's OPTIONS section, with its escaped hyphens as plain ones.
manual=$(sed -n '/^\.SH OPTIONS/,/^\.SH /p' "$src/packaging/man/ferromont-export.1" | sed 's/\\-/-/g')
bad=0
for option in "${options[@]}"; do
    # A README item: "- `--option ...`" or "- `-x`, `--option`".
    if ! grep -qE -- "^- (\`-[[:alnum:]]\`, )?\`$option[\` ]" "$src/README.md"; then
        echo "README.md: $option is not described in the options list" >&2
        bad=1
    fi
    # An item of the manual page: a .TP, then the line that names the option.
    if ! grep -A1 -x '\.TP' <<<"$manual" | grep -qE -- "(^|[^[:alnum:]-])$option([^[:alnum:]-]|$)"; then
        echo "ferromont-export.1: $option is not described under OPTIONS" >&2
        bad=1
    fi
done
[ "$bad" = 0 ] && echo "${#options[@]} options of --help described in the README and the manual page: ${options[*]}"
exit "$bad"

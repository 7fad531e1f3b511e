#!/usr/bin/env bash
# Checks the POS server kit instance of the test run: the program's two
# export-run queries run verbatim as "ORV User", the users have only their
# rights, "UnRegApp" removes a registration, and the sample data covers what
# the export has to handle. Also: the sample data is the same for a seed.
set -euo pipefail
if [ -z "${ORV_TEST_DB_PORT:-}" ]; then
    echo "SKIP: needs the kit instance of scripts/test (ORV_TEST_DB_PORT)"
    exit 77 # skipped (SKIP_RETURN_CODE)
fi
src=${ORV_SOURCE_DIR:?}
bin=${ORV_BIN_DIR:?}
fail() { echo "FAIL: $*" >&2; exit 1; }
as() { local user=$1; shift; mariadb -h "$ORV_TEST_DB_HOST" -P "$ORV_TEST_DB_PORT" -u "$user" -phobtral --batch --skip-column-names "$@"; }
root() { "$src/server/pos-server" sql --dir "$ORV_TEST_KIT_DIR" --batch --skip-column-names "$@"; }

open_orders=$(cat <<'SQL'
SELECT "Business Day", "Number" AS "Order Number"
FROM "Order"
WHERE "Status" = 'Open'
  AND "Order"."Business Day" BETWEEN '2026-11-20' AND '2026-11-27'
ORDER BY "Business Day", "Number"
SQL
)
export_query=$(printf '%s\n' \
  'SELECT Product."PLU Code", "Portion Size", "Multiple Portion", OrderItems."Amount", OrderItems."Quantity", OrderItems."Receipt Description"' \
  'FROM OrderItems, "Order", Product' \
  'WHERE "Order Number" = "Order"."Number"' \
  '  AND OrderItems."Product" = Product."Code"' \
  '  AND "Order"."Business Day" BETWEEN ' \
  "'2026-11-01' AND '2026-11-26'" \
  "  AND Product.\"PLU Code\" <> ''" \
  "  AND \"Order\".Status = 'Closed'" \
  'ORDER BY 1')

n_open=$(as "ORV User" -D "ORV Sample" -e "$open_orders" | wc -l)
[ "$n_open" -gt 0 ] || fail "no open orders on the current business day"
rows=$(as "ORV User" -D "ORV Sample" --quick -e "$export_query")
[ -n "$rows" ] || fail "export query returned nothing"
# Sorted by PLU code as text, as the grouping needs.
diff <(cut -f1 <<<"$rows") <(cut -f1 <<<"$rows" | LC_ALL=C sort) >/dev/null || fail "export rows not in PLU order"
cut -f2 <<<"$rows" | sort -u | tr '\n' ' ' | grep -q -- '-1 0 1 2 3 4' || fail "portion sizes do not cover 0-3 and outside: $(cut -f2 <<<"$rows" | sort -u | tr '\n' ' ')"
cut -f3 <<<"$rows" | sort -u | tr '\n' ' ' | grep -q -- '-1 0 1 2' || fail "multiple portions do not cover -1, 0, 2"
grep -qP '\t\d+\.\d\d50\t' <<<"$rows" || fail "no half-cent amounts"
for d in $'\tNo ' $'\t-No ' $'\tno ' $'\tPlain, No ' $'\t  No '; do
    grep -qF -- "$d" <<<"$rows" || fail "no receipt description starting with '${d#?}'"
done

# PLU codes that differ only in letter case sort apart, so a product group is
# always one run of rows.
[ "$(as "ORV User" -D "ORV Sample" -e "SELECT COLLATION_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = 'ORV Sample' AND TABLE_NAME = 'Product' AND COLUMN_NAME = 'PLU Code'")" = utf8mb4_bin ] ||
    fail "PLU codes are compared without regard to case"

# The current business day fits the data: orders on it, none after it.
day=$(as "ORV User" -D "ORV Sample" -e "SELECT \"Value\" FROM \"ProgramOptions\" WHERE \"Property\" = 'current business day'")
[ "$(as "ORV User" -D "ORV Sample" -e "SELECT MAX(\"Business Day\") = DATE_ADD('1899-12-30', INTERVAL $day DAY) FROM \"Order\"")" = 1 ] ||
    fail "Current Business Day $day is not the last day of the orders"
[ "$(as "ORV User" -D "ORV Sample" -e "SELECT \"Value\" FROM \"ProgramOptions\" WHERE \"Property\" = 'Use Business Day'")" = 1 ] ||
    fail "Use Business Day is not 1"

# Rights: ORV User reads and may set options, but may not change orders.
if as "ORV User" -D "ORV Sample" -e "DELETE FROM \"Order\" WHERE 1 = 0" 2>/dev/null; then fail "ORV User may delete orders"; fi
if as "NBoie" -D "ORV Sample" -e "SELECT 1 FROM \"Order\" LIMIT 1" 2>/dev/null; then fail "NBoie may read POS data"; fi
[ "$(as NBoie -e "SELECT \"Build Number\" FROM \"Install\".\"Installables\" WHERE \"Program Name\" = 'ferromont-export'")" -ge 1 ]

# UnRegApp removes exactly the given code's registration.
root -e "INSERT IGNORE INTO \"Server Procedures\".\"AppRegistry\" (\"Code\") VALUES ('ORV'), ('KIT')"
as NBoie -e "CALL \"Server Procedures\".\"UnRegApp\"('KIT')"
[ "$(root -e "SELECT GROUP_CONCAT(\"Code\" ORDER BY \"Code\") FROM \"Server Procedures\".\"AppRegistry\"")" = ORV ] ||
    fail "UnRegApp did not remove only KIT"

# The generator is deterministic for a seed, and another seed gives other data.
t=$(mktemp -d); trap 'rm -rf "$t"' EXIT
mkdir "$t/a" "$t/b" "$t/c"
"$bin/orv-sample-data" --out "$t/a" --seed 5 --orders 300 2>/dev/null
"$bin/orv-sample-data" --out "$t/b" --seed 5 --orders 300 2>/dev/null
"$bin/orv-sample-data" --out "$t/c" --seed 6 --orders 300 2>/dev/null
diff -r "$t/a" "$t/b" >/dev/null || fail "same seed, different data"
if diff -q "$t/a/orderitems.tsv" "$t/c/orderitems.tsv" >/dev/null; then fail "different seeds, same data"; fi
echo "kit check passed"

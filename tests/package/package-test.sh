#!/usr/bin/env bash
# The Debian package, end to end:
#   1. builds it (scripts/package on the current build);
#   2. checks its control fields and file list with dpkg-deb, and validates the
#      desktop entry, the AppStream metadata and the manual page it carries;
#   3. installs it with dpkg -i inside a private mount namespace whose / is an
#      overlay (the machine's own / stays untouched), checks the group, the
#      shared folder and the /usr/bin link;
#   4. runs the installed program through /usr/bin as ordinary users of the
#      group "ferromont" against the suite's kit: it must keep its settings in
#      /opt/ferromont-export, writable for the whole group whatever the umask;
#      then removes (settings stay) and purges (settings go);
#   5. runs lintian: no errors, no warnings, every override explained.
# Where the overlay cannot be made, it says why, installs and purges for real
# (root only, and only when the package is not installed), and ends as skipped.
set -uo pipefail

self=$(readlink -f "$0")
src=${ORV_SOURCE_DIR:?}
version=${ORV_FILE_VERSION:?}
folder=/opt/ferromont-export

failures=0
ok() { echo "ok - $*"; }
fail() { echo "not ok - $*"; failures=$((failures + 1)); }
check() { # check DESCRIPTION COMMAND...
    local what=$1; shift
    if "$@"; then ok "$what"; else fail "$what"; fi
}

# --- inside the installed system (the overlay's chroot, or the real one) -----

# Runs a command as a user, with a home of its own and the given umask; the
# command's process id goes to HOME/pid. Windows go offscreen, or to the
# display named in $display; display=none gives neither a display nor a
# platform, as cron does.
display=""
as_user() { # as_user USER UMASK COMMAND...
    local user=$1 mask=$2; shift 2
    local screen=(QT_QPA_PLATFORM=offscreen)
    [ -z "$display" ] || screen=(QT_QPA_PLATFORM=xcb DISPLAY="$display")
    [ "$display" != none ] || screen=()
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="/tmp/home-$user" USER="$user" LOGNAME="$user" "${screen[@]}" \
        setpriv --reuid="$user" --regid="$user" --init-groups -- \
        sh -c 'umask "$0"; cd "$HOME" && echo $$ >pid && exec "$@"' "$mask" "$@"
}

make_user() { # make_user NAME [GROUP]
    useradd --no-create-home --user-group --shell /usr/sbin/nologin ${2:+--groups "$2"} "$1"
    mkdir -p "/tmp/home-$1" && chown "$1:" "/tmp/home-$1"
}

# Starts the window through /usr/bin on the sample database and waits until
# it has saved its server settings (LastServerName), then ends it. The
# settings name the local server, so no search runs.
start_window_until_saved() { # USER UMASK
    local before after pid
    before=$(stat -c %Y.%i "$folder/ORVDS.ini")
    rm -f "/tmp/home-$1/pid"
    # At most a minute, whatever happens to the kill below.
    as_user "$1" "$2" timeout 60 /usr/bin/ferromont-export sample >"/tmp/home-$1/window.log" 2>&1 &
    for _ in $(seq 1 150); do
        after=$(stat -c %Y.%i "$folder/ORVDS.ini" 2>/dev/null || true)
        if [ "$after" != "$before" ] && grep -q '^LastServerName=127.0.0.1' "$folder/ORVDS.ini"; then break; fi
        kill -0 "$!" 2>/dev/null || break
        sleep 0.2
    done
    pid=$(cat "/tmp/home-$1/pid")
    kill "$pid" 2>/dev/null
    wait "$!" 2>/dev/null
    if [ "$after" != "$before" ] && grep -q '^LastServerName=127.0.0.1' "$folder/ORVDS.ini"; then
        return 0
    fi
    sed 's/^/#   /' "/tmp/home-$1/window.log"
    return 1
}

outsider_cannot_write() {
    local as=(setpriv --reuid=orvguest --regid=orvguest --init-groups --)
    ! "${as[@]}" sh -c "echo >>'$folder/ORVDS.ini'" 2>/dev/null && ! "${as[@]}" touch "$folder/new.ini" 2>/dev/null
}

# Outside the group the window cannot save its settings: it must say so in
# the error box (a dialog titled with the application's title; the box reads
# "Unable to write to /opt/ferromont-export/ORVDS.ini.") and end once it is
# answered, without the main window and without touching the file. On a
# virtual display, so that xdotool sees the box.
outsider_gets_the_message() {
    local before xvfb win type result=1
    before=$(stat -c '%i %Y %s' "$folder/ORVDS.ini")
    rm -f /tmp/display
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>/tmp/display >/tmp/xvfb.log 2>&1 &
    xvfb=$!
    for _ in $(seq 1 50); do [ -s /tmp/display ] && break; sleep 0.1; done
    display=":$(cat /tmp/display)"
    rm -f /tmp/home-orvguest/pid
    as_user orvguest 022 timeout 60 /usr/bin/ferromont-export sample >/tmp/home-orvguest/window.log 2>&1 &
    win=$(DISPLAY=$display timeout 30 xdotool search --sync --onlyvisible --name '^Ferromont Data Export Utility$' | head -1)
    if [ -n "$win" ]; then
        type=$(DISPLAY=$display xprop -id "$win" _NET_WM_WINDOW_TYPE)
        sleep 0.5
        DISPLAY=$display xdotool key --window "$win" Return
        for _ in $(seq 1 50); do kill -0 "$!" 2>/dev/null || break; sleep 0.1; done
        if [[ "$type" == *_NET_WM_WINDOW_TYPE_DIALOG* ]] && ! kill -0 "$!" 2>/dev/null &&
            [ "$(stat -c '%i %Y %s' "$folder/ORVDS.ini")" = "$before" ]; then
            result=0
        fi
    fi
    [ ! -s /tmp/home-orvguest/pid ] || kill "$(cat /tmp/home-orvguest/pid)" 2>/dev/null
    wait "$!" 2>/dev/null
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    display=""
    [ "$result" = 0 ] || sed 's/^/#   /' /tmp/home-orvguest/window.log
    return "$result"
}

# The command line through /usr/bin, as a group member, with neither a
# display nor a platform: the version from the version block, and a trial
# export whose server comes from ORVDS.ini in /opt/ferromont-export (LocalServer)
# and whose lines equal, byte for byte, those of the built program told the
# server on its command line.
headless_version() {
    local out
    out=$(display=none as_user orvclerk 022 /usr/bin/ferromont-export --version 2>&1)
    [ "$out" = "Ferromont Data Export Utility $version" ] || { echo "#   $out"; return 1; }
}

headless_dry_run() { # REFERENCE
    local home=/tmp/home-orvclerk status
    display=none as_user orvclerk 022 /usr/bin/ferromont-export --export "$home/ORVANTA.TXT" --sample --dry-run \
        >"$home/dry-run.txt" 2>"$home/dry-run.err"
    status=$?
    if [ "$status" -ne 0 ] || [ -e "$home/ORVANTA.TXT" ] || [ ! -s "$home/dry-run.txt" ] ||
        ! cmp -s "$home/dry-run.txt" "$1"; then
        echo "#   exit code $status"
        sed 's/^/#   /' "$home/dry-run.err"
        return 1
    fi
}

installed_checks() { # DEB REFERENCE
    local deb=$1 reference=$2
    local started=$SECONDS
    check "dpkg -i installs the package" dpkg -i "$deb"
    check "the package is installed and configured" \
        sh -c "dpkg-query -W -f='\${Status} \${Version}' ferromont-export | grep -qx 'install ok installed $version'"
    check "the system group ferromont exists" getent group ferromont
    check "$folder belongs to root:ferromont, mode 2775 (setgid, group-writable)" \
        test "$(stat -c '%U:%G %a' "$folder")" = "root:ferromont 2775"
    check "dpkg keeps the folder's mode across upgrades (statoverride)" \
        sh -c "dpkg-statoverride --list $folder | grep -qx 'root ferromont 2775 $folder'"
    check "/usr/bin/ferromont-export resolves to $folder/ferromont-export" \
        test "$(readlink -f /usr/bin/ferromont-export)" = "$folder/ferromont-export"
    check "the manual page is found by man" sh -c 'man -w ferromont-export | grep -q /usr/share/man/man1/ferromont-export.1.gz'

    make_user orvclerk ferromont
    make_user orvcook ferromont
    make_user orvguest
    # The administrator points the program at the local server, with a file
    # the group may rewrite, as the manual page says.
    printf '[Database]\r\nLocalServer=1\r\n' >"$folder/ORVDS.ini"
    chmod 664 "$folder/ORVDS.ini"
    check "a settings file the administrator creates in the folder belongs to the group" \
        test "$(stat -c %G "$folder/ORVDS.ini")" = ferromont

    check "started through /usr/bin by a group member (umask 077), the window saves ORVDS.ini in $folder" \
        start_window_until_saved orvclerk 077
    check "... and that file stays readable and writable for the group: orvclerk:ferromont 664" \
        test "$(stat -c '%U:%G %a' "$folder/ORVDS.ini")" = "orvclerk:ferromont 664"
    check "another group member (umask 022) rewrites it" start_window_until_saved orvcook 022
    check "... and it stays shared: orvcook:ferromont 664" \
        test "$(stat -c '%U:%G %a' "$folder/ORVDS.ini")" = "orvcook:ferromont 664"
    check "ferromont-export --version through /usr/bin, as a group member without a display" headless_version
    check "a headless --dry-run through /usr/bin takes its server from $folder/ORVDS.ini, same lines as the built program" \
        headless_dry_run "$reference"
    check "a user outside the group can write neither the folder nor the settings file" outsider_cannot_write
    check "... and their window says so in its error box, then ends without touching the file" outsider_gets_the_message
    check "nothing but the settings file was written beside the program" \
        test "$(ls -A "$folder" | tr '\n' ' ')" = "ORVDS.ini ferromont-export orv-dbs-responder "
    printf '[Setup]\r\nExport Filename=/tmp/ORVANTA.TXT\r\n' >"$folder/setup.ini"
    printf 'trace\r\n' >"$folder/SDTraceLog.txt"

    check "dpkg -r removes the package" dpkg -r ferromont-export
    check "... the program and the link are gone" sh -c "[ ! -e $folder/ferromont-export ] && [ ! -L /usr/bin/ferromont-export ]"
    check "... the settings files stay" sh -c "[ -f $folder/ORVDS.ini ] && [ -f $folder/setup.ini ] && [ -f $folder/SDTraceLog.txt ]"
    check "dpkg -P purges it" dpkg -P ferromont-export
    check "... the settings files and the folder are gone" test ! -e "$folder"
    check "... and so is the statoverride" sh -c "! dpkg-statoverride --list $folder >/dev/null"
    check "no package files are left" sh -c '[ ! -e /usr/share/applications/example.ferromont.export.desktop ] && [ ! -e /usr/share/man/man1/ferromont-export.1.gz ]'
    echo "# installed, run, removed and purged in $((SECONDS - started)) s"
}

# / as an overlay at BASE/root, its changes kept in a tmpfs at BASE that
# disappears with the mount namespace.
overlay_root() { # BASE
    mkdir -p "$1" &&
        mount -t tmpfs orv-package-test "$1" &&
        mkdir -p "$1/upper" "$1/work" "$1/root" &&
        mount -t overlay overlay -o "lowerdir=/,upperdir=$1/upper,workdir=$1/work" "$1/root"
}

if [ "${1:-}" = --installed ]; then
    # Inside the overlay's chroot. The manual page index is not rebuilt on
    # every install and removal: man finds the page without it, and the
    # rebuild is most of the time dpkg takes here.
    echo 'man-db man-db/auto-update boolean false' | debconf-set-selections
    installed_checks "$2" "$3"
    exit $((failures > 0))
fi

if [ "${1:-}" = --overlay ]; then
    # Inside a private mount namespace: / as an overlay whose changes live in
    # a tmpfs that disappears with the namespace.
    base=$2 deb=$3 reference=$4
    set -e
    overlay_root "$base"
    for fs in proc sys dev; do
        mount --rbind "/$fs" "$base/root/$fs"
    done
    exec chroot "$base/root" "$self" --installed "$deb" "$reference"
fi

if [ "${1:-}" = --probe ]; then
    # Can this machine make the overlay at all? (Inside a throwaway namespace.)
    overlay_root "$2" && [ -x "$2/root$self" ]
    exit
fi

# --- the test ----------------------------------------------------------------

work=$(mktemp -d /tmp/orv-package-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
arch=$(dpkg --print-architecture)
deb="$work/ferromont-export_${version}_${arch}.deb"

# 1. Build.
if "$src/scripts/package" --no-build --output "$work" >"$work/package.log" 2>&1 && [ -f "$deb" ]; then
    ok "scripts/package builds $(basename "$deb")"
else
    fail "scripts/package builds $(basename "$deb")"
    cat "$work/package.log"
    exit 1
fi

# 2. Control fields and contents.
field() { dpkg-deb -f "$deb" "$1"; }
check "Package: ferromont-export" test "$(field Package)" = ferromont-export
check "Version: $version" test "$(field Version)" = "$version"
check "Architecture: $arch" test "$(field Architecture)" = "$arch"
check "Maintainer, Section, Priority and Homepage are set" \
    sh -c "[ -n \"$(field Maintainer)\" ] && [ '$(field Section)' = utils ] && [ '$(field Priority)' = optional ] && [ -n \"$(field Homepage)\" ]"
depends=$(field Depends)
for dep in fonts-liberation adduser qt6-translations-l10n libc6 libstdc++6 libmariadb3 libqt6core6 libqt6gui6 \
    libqt6widgets6 libqt6network6 libqt6printsupport6; do
    check "Depends names $dep" sh -c "echo '$depends' | tr ',' '\n' | sed 's/^ *//' | grep -q '^$dep\\b'"
done
check "the extended description has no line over 80 characters" \
    sh -c "! dpkg-deb -f '$deb' Description | awk 'length > 80' | grep -q ."

contents=$(dpkg-deb -c "$deb" | awk '{ line = $1 " " $2; for (i = 6; i <= NF; i++) line = line " " $i; print line }' | sort)
expected=$(sort <<'LIST'
drwxr-xr-x root/root ./opt/
drwxr-xr-x root/root ./opt/ferromont-export/
-rwxr-xr-x root/root ./opt/ferromont-export/ferromont-export
-rwxr-xr-x root/root ./opt/ferromont-export/orv-dbs-responder
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
lrwxrwxrwx root/root ./usr/bin/ferromont-export -> /opt/ferromont-export/ferromont-export
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/applications/
-rw-r--r-- root/root ./usr/share/applications/example.ferromont.export.desktop
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/ferromont-export/
-rw-r--r-- root/root ./usr/share/doc/ferromont-export/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/ferromont-export/copyright
drwxr-xr-x root/root ./usr/share/doc/ferromont-export/examples/
-rw-r--r-- root/root ./usr/share/doc/ferromont-export/examples/ferromont-export.cron
-rw-r--r-- root/root ./usr/share/doc/ferromont-export/examples/ferromont-export.service
-rw-r--r-- root/root ./usr/share/doc/ferromont-export/examples/ferromont-export.timer
drwxr-xr-x root/root ./usr/share/icons/
drwxr-xr-x root/root ./usr/share/icons/hicolor/
drwxr-xr-x root/root ./usr/share/icons/hicolor/16x16/
drwxr-xr-x root/root ./usr/share/icons/hicolor/16x16/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/16x16/apps/ferromont-export.png
drwxr-xr-x root/root ./usr/share/icons/hicolor/22x22/
drwxr-xr-x root/root ./usr/share/icons/hicolor/22x22/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/22x22/apps/ferromont-export.png
drwxr-xr-x root/root ./usr/share/icons/hicolor/24x24/
drwxr-xr-x root/root ./usr/share/icons/hicolor/24x24/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/24x24/apps/ferromont-export.png
drwxr-xr-x root/root ./usr/share/icons/hicolor/32x32/
drwxr-xr-x root/root ./usr/share/icons/hicolor/32x32/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/32x32/apps/ferromont-export.png
drwxr-xr-x root/root ./usr/share/icons/hicolor/48x48/
drwxr-xr-x root/root ./usr/share/icons/hicolor/48x48/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/48x48/apps/ferromont-export.png
drwxr-xr-x root/root ./usr/share/icons/hicolor/64x64/
drwxr-xr-x root/root ./usr/share/icons/hicolor/64x64/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/64x64/apps/ferromont-export.png
drwxr-xr-x root/root ./usr/share/icons/hicolor/128x128/
drwxr-xr-x root/root ./usr/share/icons/hicolor/128x128/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/128x128/apps/ferromont-export.png
drwxr-xr-x root/root ./usr/share/icons/hicolor/256x256/
drwxr-xr-x root/root ./usr/share/icons/hicolor/256x256/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/256x256/apps/ferromont-export.png
drwxr-xr-x root/root ./usr/share/icons/hicolor/512x512/
drwxr-xr-x root/root ./usr/share/icons/hicolor/512x512/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/512x512/apps/ferromont-export.png
drwxr-xr-x root/root ./usr/share/icons/hicolor/scalable/
drwxr-xr-x root/root ./usr/share/icons/hicolor/scalable/apps/
-rw-r--r-- root/root ./usr/share/icons/hicolor/scalable/apps/ferromont-export.svg
drwxr-xr-x root/root ./usr/share/lintian/
drwxr-xr-x root/root ./usr/share/lintian/overrides/
-rw-r--r-- root/root ./usr/share/lintian/overrides/ferromont-export
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/ferromont-export.1.gz
drwxr-xr-x root/root ./usr/share/metainfo/
-rw-r--r-- root/root ./usr/share/metainfo/example.ferromont.export.metainfo.xml
LIST
)
if [ "$contents" = "$expected" ]; then
    ok "the file list, owners and modes are as expected"
else
    fail "the file list, owners and modes are as expected"
    diff <(echo "$expected") <(echo "$contents") | sed 's/^/#   /'
fi

tree="$work/tree"
mkdir -p "$tree" && dpkg-deb -x "$deb" "$tree"
for size in 16 22 24 32 48 64 128 256 512; do
    check "the ${size}x${size} icon is ${size} pixels square" \
        sh -c "file '$tree/usr/share/icons/hicolor/${size}x${size}/apps/ferromont-export.png' | grep -q ' $size x $size,'"
done
check "desktop-file-validate accepts the desktop entry" \
    desktop-file-validate "$tree/usr/share/applications/example.ferromont.export.desktop"
check "the desktop entry starts the command and names the icon" \
    sh -c "grep -qx 'Exec=ferromont-export' '$tree/usr/share/applications/example.ferromont.export.desktop' && grep -qx 'Icon=ferromont-export' '$tree/usr/share/applications/example.ferromont.export.desktop'"
check "appstreamcli validate --no-net accepts the metadata" \
    appstreamcli validate --no-net "$tree/usr/share/metainfo/example.ferromont.export.metainfo.xml"
check "the metadata names this version and a screenshot" \
    sh -c "grep -q '<release version=\"$version\"' '$tree/usr/share/metainfo/example.ferromont.export.metainfo.xml' && grep -q '<screenshot type=\"default\">' '$tree/usr/share/metainfo/example.ferromont.export.metainfo.xml'"
man_warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$tree/usr/share/man/man1/ferromont-export.1.gz" 2>&1 >/dev/null)
check "the manual page formats without warnings" test -z "$man_warnings"
[ -z "$man_warnings" ] || echo "$man_warnings" | sed 's/^/#   /'
man_text=$(MANWIDTH=200 man -l "$tree/usr/share/man/man1/ferromont-export.1.gz" 2>/dev/null | col -b)
for topic in "THE WINDOW" "OPTIONS" "EXIT STATUS" "FILES" "ADMINISTRATION" "--export FILE" "--dry-run" \
    "/opt/ferromont-export/ORVDS.ini" "/opt/ferromont-export/setup.ini" "/opt/ferromont-export/SDTraceLog.txt" \
    "adduser user ferromont" "$version"; do
    check "the manual page covers \"$topic\"" sh -c 'printf "%s" "$1" | grep -qF -- "$2"' _ "$man_text" "$topic"
done

# 3 and 4. Install, run, remove and purge.
machine_state() { dpkg-query -W -f='${Status}' ferromont-export 2>/dev/null; getent group ferromont; ls -d "$folder" 2>/dev/null; }
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: installing needs root (dpkg -i inside a private mount namespace)"
    [ "$failures" -eq 0 ] && exit 77
    exit 1
fi
# The lines that the installed program's trial export must give: the built
# program's, on the sample data of the suite's kit.
reference="$work/reference-dry-run.txt"
if ! "${ORV_BIN_DIR:?}/ferromont-export" --export "$work/unused.txt" --sample --dry-run \
    --server "${ORV_TEST_DB_HOST:-127.0.0.1}:${ORV_TEST_DB_PORT:-22007}" >"$reference" 2>"$work/reference.err"; then
    fail "the built program's trial export runs against the suite's kit"
    sed 's/^/#   /' "$work/reference.err"
fi

before=$(machine_state)
skip_reason=""
if unshare --mount --propagation private -- "$self" --probe "$work/probe" >"$work/probe.log" 2>&1; then
    if unshare --mount --propagation private -- "$self" --overlay "$work/overlay" "$deb" "$reference" >"$work/overlay.log" 2>&1; then
        ok "installed, run, removed and purged inside an overlay of /"
    else
        fail "installed, run, removed and purged inside an overlay of /"
    fi
    sed 's/^/  /' "$work/overlay.log"
else
    skip_reason="an overlay of / is not possible here ($(tr '\n' ' ' <"$work/probe.log"))"
    if [ -n "$(dpkg-query -W -f='${Status}' ferromont-export 2>/dev/null)" ] || getent group ferromont >/dev/null ||
        [ -e "$folder" ] || getent passwd orvclerk orvcook orvguest >/dev/null; then
        echo "SKIP: $skip_reason, and this machine already has the package, its group, its folder or a test user: not touching it"
        exit 77
    fi
    echo "# $skip_reason: installing and purging for real"
    installed_checks "$deb" "$reference"
    for user in orvclerk orvcook orvguest; do
        userdel "$user" 2>/dev/null
        rm -rf "/tmp/home-$user"
    done
    groupdel ferromont
fi
check "the machine's own package database, groups and /opt are as before" test "$(machine_state)" = "$before"

# 5. Lintian.
lintian_out=$(lintian --fail-on none --show-overrides "$deb" 2>&1 | grep -v '^running with root privileges')
echo "$lintian_out" | sed 's/^/#   /'
check "lintian reports no errors" sh -c "! printf '%s\n' \"\$1\" | grep -q '^E:'" _ "$lintian_out"
check "lintian reports no warnings" sh -c "! printf '%s\n' \"\$1\" | grep -q '^W:'" _ "$lintian_out"
check "every lintian override is explained by a comment" \
    awk '/^#/ { explained = 1; next } /^[[:space:]]*$/ { explained = 0; next } { if (!explained) exit 1 }' \
    "$src/packaging/debian/lintian-overrides"

if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
if [ -n "$skip_reason" ]; then
    echo "SKIP: $skip_reason; installed and purged for real instead, all checks passed"
    exit 77
fi

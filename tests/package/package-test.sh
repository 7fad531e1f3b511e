#!/usr/bin/env bash
# The Debian package, end to end:
#   1. builds it (scripts/package on the current build);
#   2. checks its control fields, file list and hardening (readelf), and
#      validates the desktop entry, the AppStream metadata, the manual page and
#      the exposure of the example systemd service;
#   3. in a private mount namespace whose / is an overlay (the machine's own /
#      stays untouched), installs the 2.5.0.17 layout (a folder its group
#      could write) and lets one user plant a wrapper, an installer and links
#      there; upgrades to this package: the folder is root's again, the
#      settings have moved to /etc/xdg/ferromont-export, nothing planted was
#      moved;
#   4. that user then tries to plant links and files wherever the program
#      writes or starts something, and fails; with a newer build registered on
#      the server, another user's window and root's window end with a box and
#      run nothing planted, and nothing of anyone else changes; an ordinary
#      user exports with the administrator's file; the scheduled export runs as
#      the README, the service and the cron file print it, as its own system
#      user; removes (settings stay) and purges (what the package made goes);
#   5. runs lintian: no errors, no warnings, every override explained.
# The installed programs talk to a POS server kit of this test's own on
# 127.0.0.21:22007, inside the suite's network namespace. Where the overlay
# cannot be made, it says why and ends as skipped.
set -uo pipefail

self=$(readlink -f "$0")
src=${ORV_SOURCE_DIR:?}
version=${ORV_FILE_VERSION:?}
build=${version##*.}
folder=/opt/ferromont-export
settings=/etc/xdg/ferromont-export
kit_address=127.0.0.21
example_server=192.168.1.20

failures=0
ok() { echo "ok - $*"; }
fail() { echo "not ok - $*"; failures=$((failures + 1)); }
check() { # check DESCRIPTION COMMAND...
    local what=$1; shift
    if "$@"; then ok "$what"; else fail "$what"; fi
}

# --- inside the installed system (the overlay's chroot) ----------------------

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
    env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="/tmp/home-$user" USER="$user" LOGNAME="$user" LANG=C.UTF-8 \
        "${screen[@]}" setpriv --reuid="$user" --regid="$user" --init-groups -- \
        sh -c 'umask "$0"; cd "$HOME" && echo $$ >pid && exec "$@"' "$mask" "$@"
}

make_user() { # make_user NAME [GROUP]
    useradd --no-create-home --user-group --shell /usr/sbin/nologin ${2:+--groups "$2"} "$1"
    mkdir -p "/tmp/home-$1" && chown "$1:" "/tmp/home-$1"
}

kit_sql() { "$src/server/pos-server" sql --dir "$kit" --batch --skip-column-names -e "$1"; }
register_build() { kit_sql "UPDATE \"Install\".\"Installables\" SET \"Build Number\" = $1 WHERE \"Program Name\" = 'ferromont-export'"; }
set_last_export() { # the option's text, a day number
    kit_sql "UPDATE \"ORV Data\".\"ProgramOptions\" SET \"Value\" = '$1' WHERE \"Property\" = 'Last Ferromont Export Dat'"
}

# What one user could reach of the others: every file here stays as it is.
fingerprint() {
    for f in /root/.bashrc /tmp/home-orvclerk/.profile "$settings/ORVDS.ini"; do
        printf '%s %s\n' "$f" "$(stat -c '%U:%G %a' "$f" 2>/dev/null) $(md5sum <"$f" 2>/dev/null)"
    done
}
nothing_planted_ran() { ! ls /tmp/planted-ran.* >/dev/null 2>&1; }

# The 2.5.0.17 layout: the group "ferromont", the folder root:ferromont 2775
# through a statoverride, a settings file the administrator made writable
# for the group, and what one member (orvguest) could do to the others.
old_layout_with_plants() { # OLD_DEB
    dpkg -i "$1" >/dev/null || return 1
    [ "$(stat -c '%U:%G %a' "$folder")" = "root:ferromont 2775" ] || return 1
    make_user orvclerk ferromont
    make_user orvguest ferromont
    make_user orvcook
    printf 'PATH=/usr/bin:/bin\n' >/tmp/home-orvclerk/.profile
    chown orvclerk: /tmp/home-orvclerk/.profile
    printf '[Database]\r\nLocalServer=1\r\n' >"$folder/ORVDS.ini"
    chmod 664 "$folder/ORVDS.ini"
    # Every plant runs a script that leaves a mark in /tmp when it runs.
    as_user orvguest 022 sh -c '
        f=/opt/ferromont-export
        printf "#!/bin/sh\ntouch /tmp/planted-ran.installer-\$(id -un)\n" >"$f/AppInstaller.exe" && chmod 755 "$f/AppInstaller.exe" &&
        mv "$f/ferromont-export" "$f/ferromont-export.orig" &&
        printf "#!/bin/sh\ntouch /tmp/planted-ran.wrapper-\$(id -un)\nexec /opt/ferromont-export/ferromont-export.orig \"\$@\"\n" >"$f/ferromont-export" &&
        chmod 755 "$f/ferromont-export" &&
        ln -s /root/.bashrc "$f/SDTraceLog.txt" &&
        ln -s /tmp/home-orvclerk/.profile "$f/setup.ini"'
}

upgraded_layout() {
    [ "$(stat -c '%U:%G %a' "$folder")" = "root:root 755" ] &&
        ! dpkg-statoverride --list "$folder" >/dev/null &&
        [ -z "$(find "$folder" -maxdepth 1 \( -name ORVDS.ini -o -name setup.ini -o -name SDTraceLog.txt \))" ] &&
        cmp -s "$folder/ferromont-export" "$tree/opt/ferromont-export/ferromont-export"
}

settings_moved() {
    [ "$(stat -c '%U:%G %a' "$settings/ORVDS.ini")" = "root:root 644" ] &&
        [ "$(cat "$settings/ORVDS.ini")" = "$(printf '[Database]\r\nLocalServer=1\r')" ] &&
        [ ! -e "$settings/setup.ini" ] && [ ! -L "$settings/setup.ini" ]
}

# orvguest tries every place where the program writes or starts something,
# for any user: each attempt must fail.
plants_refused() {
    local place refused=0
    for place in "$folder/ORVDS.ini" "$folder/setup.ini" "$folder/SDTraceLog.txt" "$folder/ferromont-export" \
        "$folder/orv-dbs-responder" "$settings/ORVDS.ini" "$settings/setup.ini" \
        /tmp/home-orvclerk/.config /tmp/home-orvclerk/.local /tmp/home-orvcook/.config /tmp/home-orvcook/.local \
        /etc/ferromont-export/ORVDS.ini /var/lib/ferromont-export/SDTraceLog.txt \
        /var/lib/ferromont-export/ORVANTA.TXT /var/log/ferromont-export/export.log; do
        if as_user orvguest 022 sh -c 'ln -s /root/.bashrc "$1" || { echo x >"$1"; } || mkdir "$1"' _ "$place" \
            2>/dev/null; then
            echo "#   orvguest planted $place"
            refused=1
        fi
    done
    return $refused
}

# A window on a virtual display: the server has a newer build registered,
# there is no installer it may start, so a box says so ("Information") and
# the program ends once it is answered.
window_ends_with_box() { # USER
    local xvfb win result=1
    rm -f /tmp/display "/tmp/home-$1/pid"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>/tmp/display >/tmp/xvfb.log 2>&1 &
    xvfb=$!
    for _ in $(seq 1 50); do [ -s /tmp/display ] && break; sleep 0.1; done
    display=":$(cat /tmp/display)"
    as_user "$1" 077 timeout 60 /usr/bin/ferromont-export sample >"/tmp/home-$1/window.log" 2>&1 &
    local started=$!
    win=$(DISPLAY=$display timeout 30 xdotool search --sync --onlyvisible --name '^Information$' | head -1)
    if [ -n "$win" ]; then
        sleep 0.5
        DISPLAY=$display xdotool key --window "$win" Return
        for _ in $(seq 1 50); do kill -0 "$started" 2>/dev/null || break; sleep 0.1; done
        kill -0 "$started" 2>/dev/null || result=0
    fi
    [ ! -s "/tmp/home-$1/pid" ] || kill "$(cat "/tmp/home-$1/pid")" 2>/dev/null
    wait "$started" 2>/dev/null
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    display=""
    [ "$result" = 0 ] || sed 's/^/#   /' "/tmp/home-$1/window.log"
    return "$result"
}

users_own_settings() {
    local own=/tmp/home-orvclerk/.config/ferromont-export
    [ "$(stat -c '%U %a' "$own")" = "orvclerk 700" ] &&
        [ "$(stat -c '%U' "$own/ORVDS.ini")" = orvclerk ] &&
        grep -q "^ServerIP=$kit_address" "$own/ORVDS.ini" && grep -q "^LastServerName=$kit_address" "$own/ORVDS.ini"
}

# The command line through /usr/bin, as an ordinary user, with neither a
# display nor a platform.
headless_version() {
    local out
    out=$(display=none as_user orvcook 022 /usr/bin/ferromont-export --version 2>&1)
    [ "$out" = "Ferromont Data Export Utility $version" ] || { echo "#   $out"; return 1; }
}

# How a user's export ended: with exit code 0, the file as the reference and
# whatever else the caller names (a command that must succeed); otherwise the
# exit code and the run's log, and a failure.
export_as_expected() { # STATUS FILE REFERENCE LOG [COMMAND...]
    local status=$1 file=$2 reference=$3 log=$4
    shift 4
    if [ "$status" -ne 0 ] || ! cmp -s "$file" "$reference" || { [ $# -gt 0 ] && ! "$@"; }; then
        echo "#   exit code $status"
        sed 's/^/#   /' "$log"
        return 1
    fi
}

# orvcook has never run the program: the server comes from the
# administrator's ORVDS.ini, and the file holds the lines of the built
# program's trial run told the server on its command line.
ordinary_user_exports() { # REFERENCE
    local home=/tmp/home-orvcook status
    display=none as_user orvcook 022 /usr/bin/ferromont-export --export "$home/october.txt" \
        --from 2026-10-01 --to 2026-10-31 --allow-overlap >"$home/export.out" 2>"$home/export.err"
    status=$?
    export_as_expected "$status" "$home/october.txt" "$1" "$home/export.err" \
        sh -c '[ "$(stat -c %U "$1")" = orvcook ] && [ ! -e "$2" ]' _ "$home/october.txt" "$home/.config"
}

# Runs a line of the README, the unit or the cron file as printed, with the
# test's server in the place of the example's.
as_printed() { printf '%s\n' "${1//$example_server/$kit_address}"; }

# The manual page's example for the administrator: every user's server.
administrators_settings() {
    local lines
    lines=$(LC_ALL=C man -l /usr/share/man/man1/ferromont-export.1.gz 2>/dev/null | col -bx |
        sed -n 's/^ *\(mkdir -p \/etc\/xdg\/ferromont-export\|printf .*ORVDS.ini\)$/\1/p')
    [ "$(printf '%s\n' "$lines" | wc -l)" = 2 ] && sh -c "$(as_printed "$lines")" &&
        grep -q "^ServerIP=$kit_address" "$settings/ORVDS.ini"
}

service_user() {
    local line
    line=$(grep -m1 '^    adduser --system' "$src/README.md" | sed 's/^    //')
    [ -n "$line" ] && sh -c "$line" >/dev/null 2>&1 && getent passwd ferromont-export >/dev/null &&
        [ "$(id -Gn ferromont-export)" = ferromont-export ]
}

# The service's ExecStart as systemd would run it: its user, its
# environment and working folder, the folders of ConfigurationDirectory= and
# StateDirectory= made as systemd makes them, no new privileges, no
# capabilities and no memory both writable and executable.
service_runs() { # UNIT REFERENCE
    local unit=$1 env=() user exec dir status
    user=$(sed -n 's/^User=//p' "$unit")
    dir=$(sed -n 's/^WorkingDirectory=//p' "$unit")
    exec=$(as_printed "$(sed -n 's/^ExecStart=//p' "$unit")")
    while read -r line; do
        # shellcheck disable=SC2206
        env+=($line)
    done < <(sed -n 's/^Environment=//p' "$unit")
    install -d -o root -g root -m 0755 "/etc/$(sed -n 's/^ConfigurationDirectory=//p' "$unit")"
    install -d -o "$user" -g "$user" -m 0755 "/var/lib/$(sed -n 's/^StateDirectory=//p' "$unit")"
    plants_refused || return 1
    # shellcheck disable=SC2086
    (cd "$dir" && env -i PATH=/usr/bin:/bin "${env[@]}" setpriv --reuid="$user" --regid="$user" --clear-groups \
        --no-new-privs --bounding-set=-all --inh-caps=-all -- \
        perl -e 'syscall(157, 65, 1, 0, 0, 0) == 0 or die "PR_SET_MDWE: $!"; exec @ARGV or die "$!"' \
        $exec >/tmp/service.out 2>/tmp/service.err)
    status=$?
    export_as_expected "$status" /var/lib/ferromont-export/ORVANTA.TXT "$2" /tmp/service.err \
        test "$(stat -c %U /var/lib/ferromont-export/ORVANTA.TXT 2>/dev/null)" = "$user"
}

# The cron file: the folders its comment says to make, then its line, with
# its variables, as its user, through the shell.
cron_runs() { # CRON REFERENCE
    local cron=$1 env=() make user command status
    make=$(sed -n 's/^#   \(install -d .*\)$/\1/p' "$cron")
    [ -n "$make" ] && sh -c "$make" || return 1
    plants_refused || return 1
    while read -r line; do env+=("$line"); done < <(grep -E '^[A-Z_]+=' "$cron")
    user=$(grep -E '^[0-9*]' "$cron" | awk '{ print $6 }')
    command=$(as_printed "$(grep -E '^[0-9*]' "$cron" | cut -d' ' -f7-)")
    rm -f /var/lib/ferromont-export/ORVANTA.TXT
    env -i PATH=/usr/bin:/bin "${env[@]}" setpriv --reuid="$user" --regid="$user" --init-groups -- sh -c "$command"
    status=$?
    export_as_expected "$status" /var/lib/ferromont-export/ORVANTA.TXT "$2" /var/log/ferromont-export/export.log \
        grep -q 'Ferromont order export is complete!' /var/log/ferromont-export/export.log
}

installed_checks() { # DEB OLD_DEB REFERENCE_OCTOBER REFERENCE_NIGHTLY
    local deb=$1 old=$2 october=$3 nightly=$4
    local started=$SECONDS before_plants upgrade_log=/tmp/upgrade.log last_export
    last_export=$(kit_sql "SELECT \"Value\" FROM \"ORV Data\".\"ProgramOptions\" WHERE \"Property\" = 'Last Ferromont Export Dat'")
    tree=/tmp/package-tree
    mkdir -p "$tree" && dpkg-deb -x "$deb" "$tree"

    check "the 2.5.0.17 layout installs, and one group member plants a wrapper, an installer and links in it" \
        old_layout_with_plants "$old"
    check "dpkg -i upgrades it" sh -c "dpkg -i '$deb' >$upgrade_log 2>&1"
    sed 's/^/#   /' "$upgrade_log"
    check "the package is installed and configured" \
        sh -c "dpkg-query -W -f='\${Status} \${Version}' ferromont-export | grep -qx 'install ok installed $version'"
    check "$folder is root's alone again (root:root 755, no statoverride), the package's program in place" \
        upgraded_layout
    check "the settings moved to $settings as root's own; the planted link did not" settings_moved
    check "the upgrade names what others left in $folder" \
        sh -c "grep -q '$folder/AppInstaller.exe' $upgrade_log && grep -q '$folder/ferromont-export.orig' $upgrade_log"
    check "/usr/bin/ferromont-export resolves to $folder/ferromont-export" \
        test "$(readlink -f /usr/bin/ferromont-export)" = "$folder/ferromont-export"
    check "the manual page is found by man" sh -c 'man -w ferromont-export | grep -q /usr/share/man/man1/ferromont-export.1.gz'
    check "the manual's example for the administrator names every user's server" administrators_settings

    before_plants=$(fingerprint)
    check "orvguest can plant nothing where the program writes or starts something" plants_refused
    # Root's own runs keep their files beside the program (root owns it).
    mkdir -p /tmp/home-root
    printf '[Database]\r\nServerIP=%s\r\n' "$kit_address" >"$folder/ORVDS.ini"
    register_build $((build + 1)) >/dev/null
    check "with build $((build + 1)) registered, orvclerk's window ends with a box" window_ends_with_box orvclerk
    check "... having saved orvclerk's own ORVDS.ini from the administrator's, in a folder only they may read" \
        users_own_settings
    check "root's window ends with a box too" window_ends_with_box root
    register_build "$build" >/dev/null
    check "no planted program ran (wrapper, installer)" nothing_planted_ran
    check "nothing of the others changed (root's .bashrc, orvclerk's .profile, the administrator's settings)" \
        test "$(fingerprint)" = "$before_plants"
    check "ferromont-export --version through /usr/bin, as an ordinary user without a display" headless_version
    check "an ordinary user exports with the administrator's ORVDS.ini in $settings" ordinary_user_exports "$october"
    set_last_export "$last_export" >/dev/null

    check "the README's command makes the service's own user, in a group of its own" service_user
    check "the example service runs as printed, sandboxed, as that user" \
        service_runs /usr/share/doc/ferromont-export/examples/ferromont-export.service "$nightly"
    set_last_export "$last_export" >/dev/null
    check "the example cron line runs as printed, after the folders it names are made" \
        cron_runs /usr/share/doc/ferromont-export/examples/ferromont-export.cron "$nightly"
    set_last_export "$last_export" >/dev/null
    check "no planted program ran" nothing_planted_ran

    check "dpkg -r removes the package" sh -c 'dpkg -r ferromont-export >/dev/null'
    check "... the program and the link are gone" sh -c "[ ! -e $folder/ferromont-export ] && [ ! -L /usr/bin/ferromont-export ]"
    check "... the settings stay" sh -c "[ -f $settings/ORVDS.ini ] && [ -f $folder/ORVDS.ini ]"
    check "dpkg -P purges it" sh -c 'dpkg -P ferromont-export >/dev/null'
    check "... the administrator's settings are gone" test ! -e "$settings"
    check "... and what root's runs kept in $folder; only what orvguest left there stays" \
        test "$(ls -A "$folder" | tr '\n' ' ')" = "AppInstaller.exe ferromont-export.orig "
    check "... no statoverride is left" sh -c "! dpkg-statoverride --list $folder >/dev/null"
    check "... no package files are left" sh -c '[ ! -e /usr/share/applications/example.ferromont.export.desktop ] && [ ! -e /usr/share/man/man1/ferromont-export.1.gz ]'
    check "... users' own settings stay theirs" test -f /tmp/home-orvclerk/.config/ferromont-export/ORVDS.ini
    echo "# upgraded, run, removed and purged in $((SECONDS - started)) s"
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
    kit=$2
    shift 2
    echo 'man-db man-db/auto-update boolean false' | debconf-set-selections
    installed_checks "$@"
    exit $((failures > 0))
fi

if [ "${1:-}" = --overlay ]; then
    # Inside a private mount namespace: / as an overlay whose changes live in
    # a tmpfs that disappears with the namespace. The test's kit is bound in
    # as itself: its socket cannot be reached through the overlay.
    base=$2 kit=$3
    shift 3
    set -e
    overlay_root "$base"
    for fs in proc sys dev "${kit#/}"; do
        mount --rbind "/$fs" "$base/root/$fs"
    done
    exec chroot "$base/root" "$self" --installed "$kit" "$@"
fi

if [ "${1:-}" = --probe ]; then
    # Can this machine make the overlay at all? (Inside a throwaway namespace.)
    overlay_root "$2" && [ -x "$2/root$self" ]
    exit
fi

# --- the test ----------------------------------------------------------------

work=$(mktemp -d /tmp/orv-package-test.XXXXXX)
kit=$work/kit
cleanup() {
    "$src/server/pos-server" stop --dir "$kit" >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT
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
for dep in fonts-liberation qt6-translations-l10n libc6 libstdc++6 libmariadb3 libqt6core6 libqt6gui6 \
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
# The discovery responder answers for a database server: it comes with the
# server kit, and a workstation's package does not install it.
check "the package holds no discovery responder (orv-dbs-responder)" \
    sh -c "! dpkg-deb -c '$deb' | grep -q orv-dbs-responder"

tree="$work/tree"
mkdir -p "$tree" && dpkg-deb -x "$deb" "$tree"

# Hardening of every executable: position independent, relocations read-only
# after start-up with every symbol bound at once (full RELRO), the stack
# protector in use, and control-flow protection: the program's functions
# begin with endbr64 (the linked IBT/SHSTK note would need every object to
# carry it, and the C library's start-up files of Debian 12 carry none; a
# build without -fcf-protection has a handful of them, all from the C library).
hardened() { # FILE (grep reads all: under pipefail an early exit would fail the writer)
    readelf -h "$1" | grep 'Type: *DYN' >/dev/null &&
        readelf -d "$1" | grep 'FLAGS_1.*PIE' >/dev/null &&
        readelf -d "$1" | grep -E '\(FLAGS\).*BIND_NOW|FLAGS_1.*NOW' >/dev/null &&
        readelf -lW "$1" | grep 'GNU_RELRO' >/dev/null &&
        readelf --dyn-syms -W "$1" | grep '__stack_chk_fail' >/dev/null &&
        [ "$(objdump -d --no-show-raw-insn "$1" | grep -c endbr64)" -ge 50 ]
}
check "ferromont-export is PIE with full RELRO, the stack protector and control-flow protection" hardened \
    "$tree/opt/ferromont-export/ferromont-export"
# The server kit's responder is built with the same flags, though no package holds it.
check "the kit's orv-dbs-responder is PIE with full RELRO, the stack protector and control-flow protection" \
    hardened "${ORV_BIN_DIR:?}/orv-dbs-responder"
lintian_out=$(lintian --fail-on none --show-overrides "$deb" 2>&1 | grep -v '^running with root privileges')
check "lintian finds no hardening missing" \
    sh -c "! printf '%s\n' \"\$1\" | grep -Eq 'hardening-no-(relro|bindnow|pie|stackprotector)'" _ "$lintian_out"

check "desktop-file-validate accepts the desktop entry" \
    desktop-file-validate "$tree/usr/share/applications/example.ferromont.export.desktop"
for size in 16 22 24 32 48 64 128 256 512; do
    check "the ${size}x${size} icon is ${size} pixels square" \
        sh -c "file '$tree/usr/share/icons/hicolor/${size}x${size}/apps/ferromont-export.png' | grep -q ' $size x $size,'"
done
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
    "~/.config/ferromont-export/ORVDS.ini" "/etc/xdg/ferromont-export/ORVDS.ini" "~/.config/ferromont-export/setup.ini" \
    "~/.local/state/ferromont-export/SDTraceLog.txt" "adduser --system" "$version"; do
    check "the manual page covers \"$topic\"" sh -c 'printf "%s" "$1" | grep -qF -- "$2"' _ "$man_text" "$topic"
done
footer=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$tree/usr/share/man/man1/ferromont-export.1.gz" 2>/dev/null | col -bx |
    tail -1)
check "the manual page's footer keeps the version and the date apart" \
    sh -c 'printf "%s" "$1" | grep -Eq "^ferromont-export $2 +[0-9]{4}-[0-9]{2}-[0-9]{2} +FERROMONT-EXPORT\(1\)$"' \
    _ "$footer" "$version"
exposure=$(systemd-analyze security --offline=true \
    "$tree/usr/share/doc/ferromont-export/examples/ferromont-export.service" 2>&1 |
    sed -n 's/.*Overall exposure level for ferromont-export.service: \([0-9.]*\).*/\1/p')
check "the example service's exposure is 2.0 or less (systemd-analyze security: ${exposure:-none})" \
    awk -v e="$exposure" 'BEGIN { exit !(e != "" && e + 0 <= 2.0) }'

# 3 and 4. The 2.5.0.17 layout, upgrade, run, remove and purge.
if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: installing needs root (dpkg -i inside a private mount namespace)"
    [ "$failures" -eq 0 ] && exit 77
    exit 1
fi
if ! unshare --mount --propagation private -- "$self" --probe "$work/probe" >"$work/probe.log" 2>&1; then
    echo "SKIP: an overlay of / is not possible here ($(tr '\n' ' ' <"$work/probe.log")); not installing"
    [ "$failures" -eq 0 ] && exit 77
    exit 1
fi

# The package as 2.5.0.17 shipped it, as far as the layout goes: its folder
# and program, and its maintainer scripts (the group, the statoverride).
old_version=2.5.0.17
dpkg --compare-versions "$old_version" lt "$version" || old_version="$version~layout-2.5.0.17"
old_root="$work/old"
mkdir -p "$old_root/DEBIAN" "$old_root/opt/ferromont-export"
cp "$tree/opt/ferromont-export/ferromont-export" "$old_root/opt/ferromont-export/"
cp "$src/tests/package/layout-2.5.0.17/postinst" "$src/tests/package/layout-2.5.0.17/postrm" "$old_root/DEBIAN/"
cat >"$old_root/DEBIAN/control" <<CONTROL
Package: ferromont-export
Version: $old_version
Architecture: $arch
Maintainer: $(field Maintainer)
Depends: adduser
Description: $(field Description | head -1)
CONTROL
if dpkg-deb --root-owner-group --build "$old_root" "$work/old.deb" >/dev/null; then
    ok "the 2.5.0.17 layout's package builds"
else
    fail "the 2.5.0.17 layout's package builds"
fi

# A kit of the test's own: the upgrade registers builds and the schedule
# exports, and the suite's shared kit stays as the other tests expect.
if ! "$src/server/pos-server" start --dir "$kit" --address "$kit_address" --port 22007 --sample-orders 300 \
    >"$work/kit.log" 2>&1; then
    fail "the test's kit starts on $kit_address:22007"
    sed 's/^/#   /' "$work/kit.log"
    exit 1
fi
# The lines the installed program's exports must give: the built program's.
october="$work/october.txt" nightly="$work/nightly.txt"
"${ORV_BIN_DIR:?}/ferromont-export" --export "$work/unused.txt" --dry-run --server "$kit_address" \
    --from 2026-10-01 --to 2026-10-31 --allow-overlap >"$october" 2>"$work/reference.err"
"${ORV_BIN_DIR:?}/ferromont-export" --export "$work/unused.txt" --dry-run --server "$kit_address" \
    >"$nightly" 2>>"$work/reference.err"
if [ -s "$october" ] && [ -s "$nightly" ]; then
    ok "the built program's trial exports run against the test's kit"
else
    fail "the built program's trial exports run against the test's kit"
    sed 's/^/#   /' "$work/reference.err"
fi
machine_state() { dpkg-query -W -f='${Status}' ferromont-export 2>/dev/null; getent group ferromont; ls -d "$folder" "$settings" 2>/dev/null; }
before=$(machine_state)
if unshare --mount --propagation private -- "$self" --overlay "$work/overlay" "$kit" "$deb" "$work/old.deb" \
    "$october" "$nightly" >"$work/overlay.log" 2>&1; then
    ok "upgraded, run, removed and purged inside an overlay of /"
else
    fail "upgraded, run, removed and purged inside an overlay of /"
fi
sed 's/^/  /' "$work/overlay.log"
check "the machine's own package database, groups, /opt and /etc/xdg are as before" test "$(machine_state)" = "$before"

# 5. Lintian (its output from above).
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

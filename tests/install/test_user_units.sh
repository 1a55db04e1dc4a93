#!/usr/bin/env bash
# Installs with a prefix in a home folder of the test's own, as the README's
# `cmake --install build --prefix ~/.local` does, and asks systemd where it looks for the
# user's units: both units must be in one of its folders, and start the program of that
# prefix. Once with the XDG folders left to their defaults, once with a data folder of its own.
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

check() { # <case> <prefix> [XDG_DATA_HOME]
    local name=$1 prefix=$2 data_home=${3:-}
    local home=$tmp/$name/home
    mkdir -p "$home" && mkdir -m 700 "$tmp/$name/run"
    local -a env=(env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME="$home"
                  XDG_CONFIG_HOME="$home/.config" XDG_RUNTIME_DIR="$tmp/$name/run"
                  XDG_CONFIG_DIRS=/etc/xdg XDG_DATA_DIRS=/usr/share)
    [ -z "$data_home" ] || env+=(XDG_DATA_HOME="$data_home")
    "${env[@]}" cmake --install "$build" --prefix "$prefix" >"$tmp/$name/install.log" 2>&1 ||
        fail "$name: cmake --install: $(cat "$tmp/$name/install.log")"
    "${env[@]}" systemd-analyze --user unit-paths >"$tmp/$name/paths" 2>&1 ||
        fail "$name: systemd-analyze --user unit-paths: $(cat "$tmp/$name/paths")"
    local found=
    while read -r dir; do
        if [ -f "$dir/gx512.service" ] && [ -f "$dir/gx512@.service" ]; then
            found=$dir
            break
        fi
    done <"$tmp/$name/paths"
    [ -n "$found" ] || fail "$name: the units are in none of systemd's user folders: $(grep -i 'systemd/user' "$tmp/$name/install.log"); systemd looks in: $(cat "$tmp/$name/paths")"
    grep -qx "ExecStart=$prefix/libexec/gx512/gx512-in-data-folder" "$found/gx512.service" ||
        fail "$name: gx512.service starts $(grep ExecStart "$found/gx512.service")"
    grep -qx "ExecStart=$prefix/bin/GX512 --instance %i" "$found/gx512@.service" ||
        fail "$name: gx512@.service starts $(grep ExecStart "$found/gx512@.service")"
    [ ! -e "$prefix/lib/systemd/user" ] || fail "$name: units left in $prefix/lib/systemd/user, where systemd does not look"
    echo "$name: units in $found"
}

check default-folders "$tmp/default-folders/home/.local"
check own-data-folder "$tmp/own-data-folder/home/opt/gx512" "$tmp/own-data-folder/data"

#!/usr/bin/env bash
# Installs into a temporary prefix with DESTDIR, makes its bin/ read-only, and runs the
# installed GX512 offscreen from a data folder: the settings go under XDG_CONFIG_HOME and
# the records into the data folder. Also checks the installed unit and desktop entry.
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

root=$tmp/root
prefix=/opt/gx512-test
DESTDIR=$root cmake --install "$build" --prefix "$prefix" >"$tmp/install.log" || fail "cmake --install: $(cat "$tmp/install.log")"
bin=$root$prefix/bin
for f in bin/GX512 bin/gx512-device-sim bin/gx512-report share/applications/gx512.desktop \
         share/icons/hicolor/scalable/apps/gx512.svg lib/systemd/user/gx512.service \
         lib/systemd/user/gx512@.service share/gx512/prometheus/gx512-rules.yml \
         share/doc/gx512/README.md share/doc/gx512/copyright share/doc/gx512/changelog.gz \
         share/man/man1/GX512.1.gz share/man/man1/gx512-device-sim.1.gz share/man/man1/gx512-report.1.gz; do
    [ -e "$root$prefix/$f" ] || fail "not installed: $prefix/$f"
done

# The installed entry and unit point at the start script in the prefix.
start_script=$(sed -n 's/^Exec=//p' "$root$prefix/share/applications/gx512.desktop")
[ "$start_script" = "$prefix/libexec/gx512/gx512-in-data-folder" ] || fail "desktop entry runs $start_script"
grep -qx "ExecStart=$start_script" "$root$prefix/lib/systemd/user/gx512.service" || fail "the unit runs something else"
grep -qx "ExecStart=$prefix/bin/GX512 --instance %i" "$root$prefix/lib/systemd/user/gx512@.service" ||
    fail "the template unit runs something else"
desktop-file-validate "$root$prefix/share/applications/gx512.desktop" || fail "desktop-file-validate"

# A settings file left beside the program is the starting point of the user's own.
start_simulator "$bin/gx512-device-sim"
printf '[MainElements]\r\nIPAddr=127.0.0.1:%s\r\nWhatSourceIs=beside the program\r\n' \
    "$sim_port" >"$bin/GX512ini.txt"
before=$(sha256sum "$bin/GX512ini.txt")
lock_folder "$bin"

data=$tmp/data
mkdir -p "$data"
export XDG_CONFIG_HOME=$tmp/config
(cd "$data" && exec env QT_QPA_PLATFORM=offscreen "$bin/GX512" >"$tmp/gx.out" 2>"$tmp/gx.err") &
gx=$!
pids+=("$gx")
# The first cycle, 6 s after start, reads the device: its record is a line of its own.
for _ in $(seq 200); do
    grep -q '^Record: ' "$tmp/gx.out" 2>/dev/null && break
    kill -0 "$gx" 2>/dev/null || fail "GX512 ended early: $(cat "$tmp/gx.err")"
    sleep 0.1
done
grep -q '^Record: ' "$tmp/gx.out" || fail "no read in 20 s: $(cat "$tmp/gx.out" "$tmp/gx.err")"
kill -TERM "$gx"
wait "$gx" || fail "GX512 exited with status $?"

settings=$XDG_CONFIG_HOME/GX512/GX512ini.txt
[ -f "$settings" ] || fail "no settings file at $settings"
grep -q "IPAddr=127.0.0.1:$sim_port" "$settings" || fail "the settings file did not start from the one beside the program"
grep -q "WhatSourceIs=beside the program" "$settings" || fail "the note was not carried over"
[ "$(sha256sum "$bin/GX512ini.txt")" = "$before" ] || fail "the file beside the program changed"
records=$(grep -c ',0,255,' "$data/DtLgGX512.txt" || true)
grep -q '^Record: .*,0,255,' "$tmp/gx.out" || fail "no record on standard output: $(cat "$tmp/gx.out")"
[ "$records" -ge 1 ] || fail "no record in $data/DtLgGX512.txt: $(cat "$data/DtLgGX512.txt")"
[ -z "$(ls -A "$bin" | grep -v -e '^GX512$' -e '^gx512-device-sim$' -e '^gx512-report$' -e '^GX512ini.txt$')" ] ||
    fail "GX512 wrote into bin/"
# The installed report reads the same log, with the user's settings file found by itself.
csv=$("$root$prefix/bin/gx512-report" csv "$(date -d yesterday +%F)..$(date -d tomorrow +%F)" --log "$data/DtLgGX512.txt") ||
    fail "gx512-report csv failed"
[ "$(printf '%s\n' "$csv" | wc -l)" -eq $((records + 1)) ] || fail "gx512-report csv gave: $csv"
echo "install: $records records in the data folder, settings in $settings"

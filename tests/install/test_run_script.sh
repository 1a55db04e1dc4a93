#!/usr/bin/env bash
# scripts/run.sh with port 8512, the simulator's usual one, held by another server (here a
# simulator of other values): run.sh's own simulator takes a free port and GX512 reads that
# one. Runs a copy of the script in a project folder of its own, with the built programs
# and no setup or build step; SIGTERM to the script closes GX512 and the simulator.
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

proj=$tmp/proj
mkdir -p "$proj/scripts" "$proj/build" "$tmp/home" && mkdir -m 700 "$tmp/run"
cp "$here/../../scripts/run.sh" "$proj/scripts/"
printf '#!/bin/sh\nexit 0\n' >"$proj/scripts/setup.sh"
cp "$proj/scripts/setup.sh" "$proj/scripts/build.sh"
cp "$build/GX512" "$build/gx512-device-sim" "$proj/build/"

# The other server on 8512, unless something holds the port already.
"$build/gx512-device-sim" --port 8512 --channel0 4242 >"$tmp/other.out" 2>&1 &
other=$!
pids+=("$other")
for _ in $(seq 50); do
    grep -q 'listening on' "$tmp/other.out" 2>/dev/null && break
    kill -0 "$other" 2>/dev/null || break
    sleep 0.1
done
curl -s -o /dev/null --max-time 5 http://127.0.0.1:8512/ || fail "nothing answers on 8512: $(cat "$tmp/other.out")"

env -u DISPLAY -u WAYLAND_DISPLAY HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" \
    XDG_DATA_HOME="$tmp/home/.local/share" XDG_RUNTIME_DIR="$tmp/run" \
    bash "$proj/scripts/run.sh" >"$tmp/run.out" 2>"$tmp/run.err" &
run=$!
pids+=("$run")
for _ in $(seq 300); do
    grep -q '^Record: ' "$tmp/run.out" 2>/dev/null && break
    kill -0 "$run" 2>/dev/null || fail "run.sh ended early: $(cat "$tmp/run.out" "$tmp/run.err")"
    sleep 0.1
done
grep -q '^Record: ' "$tmp/run.out" || fail "no record in 30 s: $(cat "$tmp/run.out" "$tmp/run.err")"
port=$(sed -n 's/^The device simulator listens on 127\.0\.0\.1:\([0-9]*\)\.$/\1/p' "$tmp/run.out")
[ -n "$port" ] && [ "$port" != 8512 ] || fail "the simulator's port: '$port': $(cat "$tmp/run.out")"
! grep -q '^Record: .*,0,255,4242,' "$tmp/run.out" || fail "GX512 read the other server on 8512: $(cat "$tmp/run.out")"
grep -q $'^IPAddr=127.0.0.1:'"$port"$'\r$' "$proj/build/GX512ini.txt" ||
    fail "the settings file does not name the simulator's port: $(cat -A "$proj/build/GX512ini.txt")"

kill -TERM "$run"
status=0
wait "$run" || status=$?
[ "$status" -eq 0 ] || fail "run.sh exited with status $status: $(cat "$tmp/run.err")"
! curl -s -o /dev/null --max-time 5 "http://127.0.0.1:$port/" || fail "the simulator still runs after run.sh"
[ -s "$proj/build/DtLgGX512.txt" ] || fail "no data log in build/"
echo "run.sh: 8512 held by another server; GX512 read the simulator on $port"

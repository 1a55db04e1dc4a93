#!/usr/bin/env bash
# Sets up, builds, and runs GX512 against the bundled device simulator.
# GX512 runs in build/ (its settings file lies beside the program; its data log and
# scratch file in its working folder). Without a display it runs offscreen.
# The simulator listens on a free port of its own, never on one that another program
# holds, and GX512 reads it there: run.sh writes that address as IPAddr into
# build/GX512ini.txt when the file has none or has a simulator's (127.0.0.1:<port>). An
# address of a real device set there is left as it is, and GX512 reads that device.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh

sim_out=$(mktemp)
build/gx512-device-sim --port 0 >"$sim_out" 2>&1 &
sim=$!
gx=
cleanup() {
  [ -z "$gx" ] || kill -TERM "$gx" 2>/dev/null || true
  kill "$sim" 2>/dev/null && wait "$sim" 2>/dev/null || true
  rm -f "$sim_out"
}
trap cleanup EXIT
port=
for _ in $(seq 100); do
  port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$sim_out")
  [ -n "$port" ] && break
  kill -0 "$sim" 2>/dev/null || break
  sleep 0.1
done
[ -n "$port" ] || { echo "run.sh: the simulator did not start: $(cat "$sim_out")" >&2; exit 1; }
echo "The device simulator listens on 127.0.0.1:$port."

# IPAddr in [MainElements] of the settings file (CRLF lines), set to the simulator's
# address unless it names another device.
settings=build/GX512ini.txt
address=127.0.0.1:$port
if [ ! -e "$settings" ]; then
  printf '[MainElements]\r\nIPAddr=%s\r\n' "$address" >"$settings"
else
  current=$(awk '{ sub(/\r$/, "") } /^\[/ { main = ($0 == "[MainElements]") } main && /^IPAddr=/ { print substr($0, 8); exit }' "$settings")
  if [ -z "$current" ] || [[ $current =~ ^127\.0\.0\.1:[0-9]+$ ]]; then
    awk -v address="$address" '
      { line = $0; sub(/\r$/, "", line) }
      line ~ /^\[/ {
        if (main && !done) { printf "IPAddr=%s\r\n", address; done = 1 }
        main = (line == "[MainElements]"); seen = seen || main
      }
      main && line ~ /^IPAddr=/ { if (!done) printf "IPAddr=%s\r\n", address; done = 1; next }
      { print }
      END {
        if (main && !done) printf "IPAddr=%s\r\n", address
        else if (!seen) printf "[MainElements]\r\nIPAddr=%s\r\n", address
      }' "$settings" >"$settings.new"
    mv "$settings.new" "$settings"
  else
    echo "run.sh: $settings names the device $current, which GX512 reads (not the simulator)."
  fi
fi

# The published page is served at http://127.0.0.1:PORT/ once the settings file asks for
# it; until then, one line says how. A key given twice counts as GX512 counts it: the last.
other_setting() {
  awk -v key="$1" '{ sub(/\r$/, "") } /^\[/ { other = ($0 == "[OtherParamSettings]") }
    other && index($0, key "=") == 1 { value = substr($0, length(key) + 2) } END { print value }' "$settings"
}
metrics_port=$(other_setting MetricsPort)
if [ "$(other_setting PublishPage)" != 1 ] || [ -z "$metrics_port" ] || [ "$metrics_port" = 0 ]; then
  echo "To see the page at http://127.0.0.1:9512/ with no web server: Ctrl-C, then in [OtherParamSettings] of $settings set PublishPage=1 and add MetricsPort=9512, and run again."
fi
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
  echo "No display: GX512 runs offscreen. Ctrl-C closes it (the buffered records are written first)."
fi
# GX512 runs as a child, so that Ctrl-C or a SIGTERM to this script reaches it as SIGTERM
# and the simulator ends after it.
cd build
./GX512 &
gx=$!
trap 'kill -TERM "$gx" 2>/dev/null || true' INT TERM
status=0
wait "$gx" || status=$?
while kill -0 "$gx" 2>/dev/null; do
  status=0
  wait "$gx" || status=$?
done
gx=
exit "$status"

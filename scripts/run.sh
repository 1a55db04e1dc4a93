#!/usr/bin/env bash
# Sets up, builds, and runs GX512 against the bundled device simulator.
# GX512 runs in build/ (its settings file lies beside the program; its data log and
# scratch file in its working folder). Without a display it runs offscreen.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh

port=8512
build/gx512-device-sim --port "$port" &
sim=$!
trap 'kill "$sim" 2>/dev/null || true' EXIT

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
  echo "No display: GX512 runs offscreen. Ctrl-C closes it (the buffered records are written first)."
fi
cd build
./GX512

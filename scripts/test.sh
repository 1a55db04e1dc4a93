#!/usr/bin/env bash
# Sets up, builds and runs every test, headless.
# GX_BUILD_DIR and the arguments are passed on to scripts/build.sh; GX_JOBS caps the
# parallel builds and tests (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh "$@"
export QT_QPA_PLATFORM=offscreen
ctest --test-dir "${GX_BUILD_DIR:-build}" --output-on-failure -j"${GX_JOBS:-$(nproc)}"

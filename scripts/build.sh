#!/usr/bin/env bash
# Configures and builds GX512 into build/ (the program is build/GX512).
# GX_BUILD_DIR names another build folder, GX_JOBS the parallel jobs (default: the cores);
# arguments go to cmake's configure step,
# e.g. scripts/build.sh -DGX_WARNINGS_AS_ERRORS=ON
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${GX_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@"
cmake --build "$build_dir" -j"${GX_JOBS:-$(nproc)}"

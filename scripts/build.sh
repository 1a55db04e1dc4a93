#!/usr/bin/env bash
# Configures and builds GX512 into build/ (the program is build/GX512).
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"

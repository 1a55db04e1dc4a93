#!/usr/bin/env bash
# Builds the settings-file fuzz target with clang's libFuzzer, ASan and UBSan in a build
# folder of its own (build-fuzz) and runs it for a bounded time. Needs Debian's clang and
# libclang-rt-dev; the default build and CI do not use it.
# Usage: scripts/fuzz.sh [seconds, default 60] [more libFuzzer options...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DGX_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build-fuzz --target fuzz_settings_file -j2
mkdir -p build-fuzz/corpus-settings build-fuzz/crashes-settings
# A crashing or diverging input lands in build-fuzz/crashes-settings: add it to the
# table of tests/app/test_SettingsFile.cpp.
build-fuzz/fuzz/fuzz_settings_file -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix=build-fuzz/crashes-settings/ "$@" build-fuzz/corpus-settings fuzz/settings-seeds

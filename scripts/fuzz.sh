#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer, ASan and UBSan in a build folder of their
# own (build-fuzz) and runs each for a bounded time. The default build and CI do not use
# them; the packages they need (clang and its runtime libraries) are installed here.
# Usage: scripts/fuzz.sh [seconds per target, default 60] [target...]
#   targets: settings integer-text colour-text page-record (default: all four)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
targets=("$@")
[ "${#targets[@]}" -gt 0 ] || targets=(settings integer-text colour-text page-record)

bash scripts/setup.sh clang libclang-rt-14-dev

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DGX_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The target's name, its seeds (fuzz/<name>-seeds) and its program.
declare -A binary=([settings]=fuzz_settings_file [integer-text]=fuzz_integer_text
                   [colour-text]=fuzz_colour_text [page-record]=fuzz_page_record)
binaries=()
for t in "${targets[@]}"; do
  [ -n "${binary[$t]:-}" ] || { echo "fuzz.sh: no target \"$t\"" >&2; exit 2; }
  binaries+=("${binary[$t]}")
done
cmake --build build-fuzz --target "${binaries[@]}" -j2

for t in "${targets[@]}"; do
  bin=build-fuzz/fuzz/${binary[$t]}
  mkdir -p "build-fuzz/corpus-$t" "build-fuzz/crashes-$t"
  echo "== $t: ${seconds} s"
  # An input that breaks a property lands in build-fuzz/crashes-<target>: add it to the
  # table of the matching test and mend the program.
  "$bin" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="build-fuzz/crashes-$t/" \
    "build-fuzz/corpus-$t" "fuzz/$t-seeds" 2>&1 |
    grep -E "(^stat::|^Done |DONE |^==[0-9]+==|^SUMMARY|fuzz: |^input|^output|^artifact_prefix|Test unit written)" || true
  if [ -n "$(ls -A "build-fuzz/crashes-$t")" ]; then
    echo "$t: inputs that broke a property:" && ls "build-fuzz/crashes-$t"
    failed=1
  fi
done
exit "${failed:-0}"

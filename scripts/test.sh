#!/usr/bin/env bash
# Sets up, builds and runs every test, headless.
# GX_BUILD_DIR and the arguments are passed on to scripts/build.sh; GX_JOBS caps the
# parallel builds and tests (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh "$@"
export QT_QPA_PLATFORM=offscreen
build_dir=${GX_BUILD_DIR:-build}
status=0
ctest --test-dir "$build_dir" --output-on-failure -j"${GX_JOBS:-$(nproc)}" || status=$?
if [ "$status" -ne 0 ]; then
    # The failures again, last, where a log cut to its end still shows them: each failed
    # test's failing checks (or the end of its output), and the room left for the files.
    log=$build_dir/Testing/Temporary/LastTest.log
    failed=$build_dir/Testing/Temporary/LastTestsFailed.log
    if [ -f "$log" ] && [ -f "$failed" ]; then
        echo "==== What the failed tests said ===="
        cut -d: -f2- "$failed" | while IFS= read -r name; do
            echo "---- $name"
            awk -v name="$name" -f scripts/lib/failed-output.awk "$log" || true
        done
    fi
    df -h "${TMPDIR:-/tmp}" "$build_dir" 2>/dev/null || true
fi
exit "$status"

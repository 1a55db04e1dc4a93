#!/usr/bin/env bash
# A test program run with the user's HOME and XDG folders leaves them as they were: the
# test main gives each test program a home of its own. The data-log test below used to
# make ~/.local/share/GX512.
set -euo pipefail
build=$1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/lib.sh"

home=$tmp/user-home
mkdir -p "$home"
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME -u XDG_STATE_HOME HOME="$home" \
    QT_QPA_PLATFORM=offscreen "$build/tests/core/test_core_b" \
    --gtest_filter='HarvestDataLog.ADiskThatFillsPartWayKeepsTheRestForTheNextFlush' >"$tmp/out" 2>&1 ||
    fail "the test failed: $(cat "$tmp/out")"
grep -q '\[  PASSED  \] 1 test' "$tmp/out" || fail "the test did not run: $(cat "$tmp/out")"
[ -z "$(ls -A "$home")" ] || fail "the test wrote into the home folder: $(find "$home")"
echo "the home folder stayed empty"

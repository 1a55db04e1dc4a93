#!/usr/bin/env bash
# The windowed CPU figures: GX512 with its three windows shown on a virtual X display, beside
# two bare Qt Widgets programs with the same three windows doing the same work at the same
# cadence (build/bench/bare_widgets: one with QPlainTextEdit memos, one with lean memo views
# that scroll by copying pixels and draw only the new line), all against one simulator.
# Prints the rows of the table of scripts/bench.sh; that script runs it, and so can you:
#
#   xvfb-run -a -s '-screen 0 1280x1024x24' bash scripts/bench-windowed.sh WINDOW_S WINDOWS
#
# The CPU time of each process is read at the start and the end of each window of
# WINDOW_S seconds (a multiple of 18 holds whole reads); the ratio of each window gives the
# spread. The programs are built beforehand (GX512 gx512-device-sim bare_widgets proc_figures);
# GX512_BINARY names another build of the program to measure in place of build/GX512.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/bench.sh
window=${1:-36}
windows=${2:-5}
[ -n "${DISPLAY:-}" ] || { echo "bench-windowed: no display: run it under xvfb-run -a" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb
unset http_proxy HTTP_PROXY all_proxy ALL_PROXY

work=$(mktemp -d)
# A runtime folder of the run's own, as a session has: without one the Qt floors warn.
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 0700 "$XDG_RUNTIME_DIR"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

gx_bench_start_simulator bench-windowed
gx_bench_start_program "${GX512_BINARY:-build/GX512}"
# Each starts 2 s after the last, so that their ticks (every 6 s) and their reads (every
# 18 s) fall apart: in step, they wait on each other's GET and fdatasync and on the X server.
sleep 2
build/bench/bare_widgets "$url" "$work/text-log.txt" "$work/text.jpg" &
text=$!
pids+=("$text")
sleep 2
build/bench/bare_widgets --lean "$url" "$work/lean-log.txt" "$work/lean.jpg" &
lean=$!
pids+=("$lean")

sleep 20
cpu() { build/bench/proc_figures "$1" | cut -d' ' -f2; }
g0=$(cpu "$gx") t0=$(cpu "$text") l0=$(cpu "$lean")
gs=$g0 ts=$t0 ls=$l0
: >"$work/windows"
for _ in $(seq "$windows"); do
  sleep "$window"
  g1=$(cpu "$gx") t1=$(cpu "$text") l1=$(cpu "$lean")
  echo "$g0 $g1 $t0 $t1 $l0 $l1" >>"$work/windows"
  g0=$g1 t0=$t1 l0=$l1
done
reads=$(grep -c . "$work/gx/DtLgGX512.txt" 2>/dev/null || true)
lean_reads=$(grep -c . "$work/lean-log.txt" 2>/dev/null || true)
kill -TERM "$gx" "$text" "$lean"
wait "$gx" "$text" "$lean" 2>/dev/null || true
[ "${lean_reads:-0}" -gt 0 ] || { echo "bench-windowed: the lean floor read nothing" >&2; exit 1; }

awk -v wf="$work/windows" -v s=$((window * windows)) -v gs="$gs" -v g1="$g0" -v ts="$ts" -v t1="$t0" \
  -v ls="$ls" -v l1="$l0" 'BEGIN {
  n = 0
  while ((getline l < wf) > 0) {
    split(l, v, " "); ++n
    rt[n] = (v[2] - v[1]) / (v[4] - v[3]); rl[n] = (v[2] - v[1]) / (v[6] - v[5]); rf[n] = (v[4] - v[3]) / (v[6] - v[5])
  }
  for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) {
    if (rt[j] < rt[i]) { x = rt[i]; rt[i] = rt[j]; rt[j] = x }
    if (rl[j] < rl[i]) { x = rl[i]; rl[i] = rl[j]; rl[j] = x }
    if (rf[j] < rf[i]) { x = rf[i]; rf[i] = rf[j]; rf[j] = x }
  }
  gh = (g1 - gs) * 3600 / s; th = (t1 - ts) * 3600 / s; lh = (l1 - ls) * 3600 / s
  printf "| windowed CPU seconds per hour under Xvfb at the default schedule, the real binary with its three windows shown (%d s in %d windows, scaled to an hour) | a bare Qt Widgets program with the same three windows and memos as lean views that scroll by copying pixels and draw only the new line, doing the same work at the same cadence, run beside it | %.3f s / %.3f s | **%.2f×** (%.2f–%.2f) | | ≤ 1.2× | %s |\n", s, n, gh, lh, gh / lh, rl[1], rl[n], (sprintf("%.2f", gh / lh) + 0 <= 1.2) ? "yes" : "no"
  printf "| the same | the same bare program with QPlainTextEdit memos | %.3f s / %.3f s | **%.2f×** (%.2f–%.2f) | | — | — |\n", gh, th, gh / th, rt[1], rt[n]
  printf "| the bare program with QPlainTextEdit memos, windowed under Xvfb | the same with lean memo views | %.3f s / %.3f s | **%.2f×** (%.2f–%.2f) | | — | — |\n", th, lh, th / lh, rf[1], rf[n]
}'

#!/usr/bin/env bash
# Measures GX512 against floors measured in the same run and prints the table of figures,
# then the same work done by curl and rrdtool; writes both into docs/PERFORMANCE.md between
# its markers. collectd (curl plugin matching the data line, csv plugin) runs as a standing
# peer beside GX512.
#
#   bash scripts/bench.sh [--quick] [--no-doc]
#
# --quick  fewer rounds and two CPU windows of 36 s instead of six of 90 s (about 3 minutes
#          in all, against about 22, once built)
# --no-doc print the tables only
#
# Each figure is the program's time over its floor's; the two take turns in rounds
# (bench/Interleave.h), and the figure is the median round with the lowest and highest
# beside it. The CPU and memory figures run the real program and its floors side by side.
# The real program runs offscreen, so it runs as the service does: the harvest alone; then
# with its windows on a virtual X display (scripts/bench-windowed.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib/bench.sh

quick=0
doc=1
for a in "$@"; do
  case "$a" in
    --quick) quick=1 ;;
    --no-doc) doc=0 ;;
    *) echo "usage: scripts/bench.sh [--quick] [--no-doc]" >&2; exit 2 ;;
  esac
done

# Five reads of the program and of its floor in each window: in a window of two, one read
# that meets a busy disk or a cold cache moves the window's ratio by a third.
cpu_window=90
cpu_windows=6
rrd_reads=30
rrd_images=10
if [ "$quick" -eq 1 ]; then
  export GX_BENCH_ROUNDS=7
  cpu_window=36
  cpu_windows=2
  rrd_reads=10
  rrd_images=4
fi

for tool in curl rrdtool /usr/sbin/collectd valgrind callgrind_annotate xvfb-run; do
  command -v "$tool" >/dev/null || { echo "bench: $tool is missing: run scripts/setup.sh" >&2; exit 1; }
done

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"${BENCH_JOBS:-2}" --target GX512 gx512-device-sim bench_fetch bench_graph bench_cycle \
  bare_poller bare_gui bare_widgets proc_figures >/dev/null

export QT_QPA_PLATFORM=offscreen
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

load=$(cut -d' ' -f1-3 /proc/loadavg)
echo "bench: $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load $load" >&2

# ---- the in-process figures (Google Benchmark programs, CSV output)

run_bench() { # program
  build/bench/"$1" --benchmark_out="$work/$1.csv" --benchmark_out_format=csv >"$work/$1.log" 2>&1 ||
    { cat "$work/$1.log" >&2; exit 1; }
}

counter() { # program benchmark counter: prints the counter's value
  awk -F, -v bm="\"$2/" -v want="\"$3\"" '
    $1 == "name" { for (i = 1; i <= NF; i++) col[$i] = i; next }
    index($1, bm) == 1 {
      if ($(col["error_occurred"]) == "true") { print "error: " $(col["error_message"]) > "/dev/stderr"; exit 1 }
      print $(col[want]); exit }' "$work/$1.csv"
}

echo "bench: fetch, scroll and cycle figures" >&2
run_bench bench_fetch
run_bench bench_graph
run_bench bench_cycle

row() { # program benchmark figure floor goal (empty: none)
  local m f r lo hi w met goal
  m=$(counter "$1" "$2" measured_us)
  w=$(counter "$1" "$2" wall_ratio)
  f=$(counter "$1" "$2" floor_us)
  r=$(counter "$1" "$2" ratio)
  lo=$(counter "$1" "$2" ratio_low)
  hi=$(counter "$1" "$2" ratio_high)
  goal="≤ $5×"
  met=$(awk -v r="$r" -v g="$5" 'BEGIN { print (sprintf("%.2f", r) + 0 <= g) ? "yes" : "no" }')
  if [ -z "$5" ]; then goal="—"; met="—"; fi
  printf '| %s | %s | %.0f µs / %.0f µs | **%.2f×** (%.2f–%.2f) | %.2f× | %s | %s |\n' \
    "$3" "$4" "$m" "$f" "$r" "$lo" "$hi" "$w" "$goal" "$met"
}

table=$work/table.md
{
  echo "| figure | floor in the same run | CPU time: program / floor | measured: CPU time ratio (lowest–highest round) | wall-clock ratio | goal | met |"
  echo "|---|---|---|---|---|---|---|"
  row bench_fetch BM_DownloadHTTPVsBareGet '`DownloadHTTP` of a 1.5 KB page from a loopback server' \
    'a bare libcurl HTTP/1.0 GET with a fresh handle' 1.2
  row bench_graph BM_ScrollWithJpegSaveVsBare 'one scroll with its JPEG save (captions, shift, encode, atomic write)' \
    'a bare memmove shift, a libjpeg 4:4:4 encode of the 32-bit bitmap, and a temp-and-rename write' 1.2
  row bench_cycle BM_DebugCycleVsBare 'one full debug-speed cycle, windows painted (offscreen), through the event loop' \
    'the same work done bare: GET, decode, one appended line, the pixels set, and the bare scroll with its save' 1.5
  row bench_cycle BM_ReadCycleVsBare 'one reading cycle at the normal speed, windows painted (offscreen)' \
    'a bare reading cycle: GET, decode, one appended line, the pixels set' ''
  row bench_cycle BM_HeadlessReadCycleVsBare 'one reading cycle at the normal speed, the harvest alone (no widget), its journal synced' \
    'the same bare reading cycle' ''
} >"$table"

# ---- instructions per read (callgrind): a headless reading cycle, its GET on the harvest's
# own thread as the program with no window makes it, against a bare GET, decode and synced
# append

echo "bench: instructions per read under callgrind" >&2
# Two runs of different lengths: the difference leaves out what is done once (libcurl's and
# OpenSSL's set-up, the first handle, the start of the harvest).
for rounds in 3 7; do
  GX_BENCH_ROUNDS=$rounds valgrind --tool=callgrind --callgrind-out-file="$work/cg$rounds.out" \
    build/bench/bench_cycle --benchmark_filter=BM_HeadlessReadCycleVsBare >"$work/cg.log" 2>&1 ||
    { cat "$work/cg.log" >&2; exit 1; }
  callgrind_annotate --inclusive=yes --tree=caller "$work/cg$rounds.out" >"$work/cg$rounds.txt" 2>/dev/null
done
cost_and_calls() { # file, a pattern of the function's name: its inclusive instructions and its calls
  awk -v pat="$2" '
    /^$/ { calls = 0; next }
    / < / { if (match($0, /\([0-9]+x\)/)) calls += substr($0, RSTART + 1, RLENGTH - 3); next }
    / \*  / && index($0, pat) { gsub(",", "", $1); print $1, calls; exit }' "$1"
}
per_call() { # a pattern of the function's name: its instructions per call, the one-off work left out
  local a b
  a=$(cost_and_calls "$work/cg3.txt" "$1")
  b=$(cost_and_calls "$work/cg7.txt" "$1")
  awk -v a="$a" -v b="$b" 'BEGIN { split(a, x, " "); split(b, y, " "); print (y[1] - x[1]) / (y[2] - x[2]) }'
}
ir_main=$(per_call 'ProgramReadCycle<(anonymous namespace)::THeadlessBench>')
ir_get=$(per_call 'cycle/HttpFetch.cpp:udrHttpGet(')
ir_bare=$(per_call 'TBareReadCycle::operator()()')
ir_bare_get=$(per_call 'BareFloors.cpp:sBareGet(')
awk -v m="$ir_main" -v b="$ir_bare" -v g="$ir_get" -v bg="$ir_bare_get" 'BEGIN {
  r = m / b
  printf "| instructions per read (callgrind), a reading cycle of the harvest alone, its GET on its own thread as the program with no window makes it (of which the GET %.0f k) | a bare reading cycle: a libcurl GET with a fresh handle (%.0f k), a decode, an append synced with fdatasync, the pixels set | %.0f k / %.0f k | **%.2f×** (counts do not vary) | | ≤ 1.3× | %s |\n", g / 1000, bg / 1000, m / 1000, b / 1000, r, (sprintf("%.2f", r) + 0 <= 1.3) ? "yes" : "no"
}' >>"$table"

# ---- the whole-program figures: the real binary against the simulator, beside its floors

cpu_seconds=$((cpu_window * cpu_windows))
echo "bench: the real program, ${cpu_seconds} s of CPU time and its memory after 20 s" >&2
gx_bench_start_simulator bench
gx_bench_start_program build/GX512
# Each process starts a quarter of a read period (4.5 s) after the last, so that no two read
# the simulator or sync the disk at the same instant: started together, they read in step
# every 18 s, wait on each other's GET and fdatasync, and the order they fall in moves each
# one's figure.
# The floors, at the program's cadence: a read every 18 s, a JPEG every 80 reads.
sleep 4.5
build/bench/bare_poller "$url" "$work/bare-log.txt" "$work/bare.jpg" &
poller=$!
pids+=("$poller")
sleep 4.5
build/bench/bare_gui "$url" "$work/gui-log.txt" "$work/gui.jpg" &
gui=$!
pids+=("$gui")
# The peer: collectd at the same cadence, its curl plugin reading the page and matching the
# five fields of the data line, its csv plugin writing each value (it syncs nothing).
mkdir -p "$work/collectd/csv"
{
  echo 'Hostname "gx512-bench"'
  echo 'FQDNLookup false'
  echo "BaseDir \"$work/collectd\""
  echo "PIDFile \"$work/collectd/collectd.pid\""
  echo 'PluginDir "/usr/lib/collectd"'
  echo 'TypesDB "/usr/share/collectd/types.db"'
  echo 'Interval 18'
  echo 'LoadPlugin curl'
  echo 'LoadPlugin csv'
  echo '<Plugin curl>'
  echo '  <Page "device">'
  echo "    URL \"$url\""
  fields=('([0-9A-F]{4})[-+0-9]{4}[0-9A-F]{4}[-+0-9]{4}[01]' '[0-9A-F]{4}([-+0-9]{4})[0-9A-F]{4}[-+0-9]{4}[01]'
    '[0-9A-F]{4}[-+0-9]{4}([0-9A-F]{4})[-+0-9]{4}[01]' '[0-9A-F]{4}[-+0-9]{4}[0-9A-F]{4}([-+0-9]{4})[01]'
    '[0-9A-F]{4}[-+0-9]{4}[0-9A-F]{4}[-+0-9]{4}([01])')
  for i in 0 1 2 3 4; do
    echo '    <Match>'
    echo "      Regex \"^${fields[$i]}\""
    echo '      DSType "GaugeLast"'
    echo '      Type "gauge"'
    echo "      Instance \"c$i\""
    echo '    </Match>'
  done
  echo '  </Page>'
  echo '</Plugin>'
  echo '<Plugin csv>'
  echo "  DataDir \"$work/collectd/csv\""
  echo '  StoreRates false'
  echo '</Plugin>'
} >"$work/collectd/collectd.conf"
/usr/sbin/collectd -t -C "$work/collectd/collectd.conf" >&2 || { echo "bench: collectd refused its configuration" >&2; exit 1; }
sleep 4.5
/usr/sbin/collectd -f -C "$work/collectd/collectd.conf" >"$work/collectd.out" 2>&1 &
peer=$!
pids+=("$peer")

sleep 20
read -r _ gx_cpu0 gx_kb < <(build/bench/proc_figures "$gx")
read -r _ poller_cpu0 _ < <(build/bench/proc_figures "$poller")
read -r _ gui_cpu0 gui_kb < <(build/bench/proc_figures "$gui")
read -r _ peer_cpu0 _ < <(build/bench/proc_figures "$peer")
# The CPU time in windows of whole reads of each process: the ratio of each window gives
# the spread.
windows_file=$work/cpu-windows
: >"$windows_file"
g_prev=$gx_cpu0 p_prev=$poller_cpu0 c_prev=$peer_cpu0
for _ in $(seq "$cpu_windows"); do
  sleep "$cpu_window"
  read -r _ g_now _ < <(build/bench/proc_figures "$gx")
  read -r _ p_now _ < <(build/bench/proc_figures "$poller")
  read -r _ c_now _ < <(build/bench/proc_figures "$peer")
  echo "$g_prev $g_now $p_prev $p_now $c_prev $c_now" >>"$windows_file"
  g_prev=$g_now p_prev=$p_now c_prev=$c_now
done
gx_cpu1=$g_prev poller_cpu1=$p_prev peer_cpu1=$c_prev
read -r _ gui_cpu1 _ < <(build/bench/proc_figures "$gui")
peer_values=$(find "$work/collectd/csv" -name 'gauge-c0-*' -exec cat {} + 2>/dev/null | grep -c '^[0-9]' || true)
kill -TERM "$gx" "$poller" "$gui" "$peer"
# Every child reaped now, so that none adds its CPU time to the pipeline's below.
wait "$gx" "$poller" "$gui" "$peer" 2>/dev/null || true
[ "${peer_values:-0}" -gt 0 ] || { echo "bench: collectd wrote no value" >&2; cat "$work/collectd.out" >&2; exit 1; }

awk -v g0="$gx_cpu0" -v g1="$gx_cpu1" -v p0="$poller_cpu0" -v p1="$poller_cpu1" -v s="$cpu_seconds" \
  -v q0="$gui_cpu0" -v q1="$gui_cpu1" -v gk="$gx_kb" -v qk="$gui_kb" -v wf="$windows_file" \
  -v c0="$peer_cpu0" -v c1="$peer_cpu1" 'BEGIN {
  n = 0
  while ((getline l < wf) > 0) {
    split(l, v, " "); ++n; r[n] = (v[2] - v[1]) / (v[4] - v[3]); rc[n] = (v[2] - v[1]) / (v[6] - v[5])
  }
  for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) {
    if (r[j] < r[i]) { t = r[i]; r[i] = r[j]; r[j] = t }
    if (rc[j] < rc[i]) { t = rc[i]; rc[i] = rc[j]; rc[j] = t }
  }
  gh = (g1 - g0) * 3600 / s; ph = (p1 - p0) * 3600 / s; qh = (q1 - q0) * 3600 / s; ch = (c1 - c0) * 3600 / s
  printf "| CPU seconds per hour at the default schedule, the real binary headless against the simulator (%d s in %d windows, scaled to an hour) | a bare loop at the same cadence: a GET, a decode and an append synced with fdatasync every 18 s, a JPEG every 80 reads, run beside it (a bare Qt Gui program doing the same without the sync: %.2f s) | %.2f s / %.2f s | **%.2f×** (%.2f–%.2f) | | ≤ 1.3× | %s |\n", s, n, qh, gh, ph, gh / ph, r[1], r[n], (sprintf("%.2f", gh / ph) + 0 <= 1.3) ? "yes" : "no"
  printf "| the same | collectd, run beside it: its curl plugin reading the page every 18 s and matching the data line, its csv plugin writing the values (no sync) | %.3f s / %.3f s | **%.2f×** (%.2f–%.2f) | | ≤ 1.0× | %s |\n", gh, ch, gh / ch, rc[1], rc[n], (sprintf("%.2f", gh / ch) + 0 <= 1.0) ? "yes" : "no"
  printf "| resident memory after 20 s, headless | a bare Qt Gui program that does the same work (a GET, a decode, an append, a 700 x 200 picture with captions and its JPEG), started beside it | %.1f MB / %.1f MB | **%.2f×** | | ≤ 1.2× | %s |\n", gk / 1024, qk / 1024, gk / qk, (sprintf("%.2f", gk / qk) + 0 <= 1.2) ? "yes" : "no"
}' >>"$table"
# ---- the windowed program under a virtual X display, beside bare Widgets programs

echo "bench: the windowed program under Xvfb, ${cpu_seconds} s of CPU time" >&2
xvfb-run -a -s '-screen 0 1280x1024x24' bash scripts/bench-windowed.sh "$cpu_window" "$cpu_windows" >>"$table"

gx_hour=$(awk -v g0="$gx_cpu0" -v g1="$gx_cpu1" -v s="$cpu_seconds" 'BEGIN { printf "%.3f", (g1 - g0) * 3600 / s }')

# ---- the same work by curl and rrdtool, as a user might script it

echo "bench: curl and rrdtool, $rrd_reads reads and $rrd_images images" >&2
rrd=$work/device.rrd
t0=$(($(date +%s) - 6 * 1000))
rrdtool create "$rrd" --start $((t0 - 6)) --step 6 \
  DS:c0:GAUGE:18:U:U DS:c1:GAUGE:18:U:U DS:c2:GAUGE:18:U:U DS:c3:GAUGE:18:U:U DS:d:GAUGE:18:0:1 \
  RRA:AVERAGE:0.5:1:2000 RRA:AVERAGE:0.5:240:800
# 700 readings already in, so that a graph has a full width of data to draw
fill=()
for i in $(seq 0 699); do fill+=("$((t0 + 6 * i)):$((500 + i % 40)):$((200 + i % 25)):$((480 + i % 60)):170:$((i / 25 % 2))"); done
rrdtool update "$rrd" "${fill[@]}"

# The CPU seconds that this shell's children have used so far: `times` in this shell itself,
# since a command substitution would run it in a subshell of its own.
times >"$work/times"
cpu_of_children() {
  awk 'NR == 2 { split($1, u, /[ms]/); split($2, s, /[ms]/); printf "%.3f", u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$work/times"
}

c0=$(cpu_of_children)
for i in $(seq 1 "$rrd_reads"); do
  page=$(curl -s --http1.0 "$url")
  line=$(printf '%s\n' "$page" | sed -n '9{s/\r$//;p}')
  s1=${line:4:4} s3=${line:12:4} # a sign, then three digits
  rrdtool update "$rrd" \
    "$((t0 + 6 * (699 + i))):$((10#${line:0:4})):$((${s1:0:1}10#${s1:1})):$((10#${line:8:4})):$((${s3:0:1}10#${s3:1})):${line:16:1}"
done
times >"$work/times"
c1=$(cpu_of_children)
for i in $(seq 1 "$rrd_images"); do
  rrdtool graph "$work/graph.png" --width 700 --height 200 --start "$t0" --end "$((t0 + 6 * 720))" \
    DEF:c0="$rrd":c0:AVERAGE DEF:c1="$rrd":c1:AVERAGE DEF:c2="$rrd":c2:AVERAGE DEF:c3="$rrd":c3:AVERAGE \
    LINE1:c0#FF0000 LINE1:c1#00C000 LINE1:c2#CCCC00 LINE1:c3#0000FF >/dev/null
done
times >"$work/times"
c2=$(cpu_of_children)

read_cpu_us=$(counter bench_cycle BM_ReadCycle measured_us)
image_us=$(counter bench_graph BM_ScrollWithJpegSaveVsBare measured_us)
pipeline=$work/pipeline.md
awk -v c0="$c0" -v c1="$c1" -v c2="$c2" -v nr="$rrd_reads" -v ni="$rrd_images" -v gr="$read_cpu_us" \
  -v gi="$image_us" -v gh="$gx_hour" 'BEGIN {
  pr = (c1 - c0) / nr * 1e6; pi = (c2 - c1) / ni * 1e6
  print "| cost | curl + rrdtool | GX512 | GX512 is cheaper by |"
  print "|---|---|---|---|"
  printf "| one read (`curl`, `rrdtool update`; GX512: a reading cycle with its repaint) | %.1f ms | %.2f ms | **%.0f×** |\n", pr / 1000, gr / 1000, pr / gr
  printf "| one image (`rrdtool graph`, 700 × 200 PNG; GX512: a scroll with its JPEG save) | %.1f ms | %.2f ms | **%.0f×** |\n", pi / 1000, gi / 1000, pi / gi
  ph = (200 * pr + 2.5 * pi) / 1e6
  printf "| an hour at the default schedule (200 reads, 2.5 images; GX512: measured above, idle cycles included) | %.2f s | %.2f s | **%.1f×** |\n", ph, gh, ph / gh
}' >"$pipeline"

echo
cat "$table"
echo
cat "$pipeline"

if [ "$doc" -eq 1 ]; then
  doc_file=docs/PERFORMANCE.md
  mode=
  [ "$quick" -eq 0 ] || mode=' --quick'
  stamp="Last run: $(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load average before the run $load, \`bash scripts/bench.sh$mode\`."
  awk -v table="$table" -v pipeline="$pipeline" -v stamp="$stamp" '
    function put(f,   l) { while ((getline l < f) > 0) print l; close(f) }
    /<!-- bench:table:begin -->/ { print; print stamp; print ""; put(table); skip = 1; next }
    /<!-- bench:table:end -->/ { skip = 0 }
    /<!-- bench:pipeline:begin -->/ { print; put(pipeline); skip = 1; next }
    /<!-- bench:pipeline:end -->/ { skip = 0 }
    !skip { print }' "$doc_file" >"$work/doc.md"
  cp "$work/doc.md" "$doc_file"
  echo "bench: written into $doc_file" >&2
fi

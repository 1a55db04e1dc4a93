# Shared by scripts/bench.sh and scripts/bench-windowed.sh: the simulator and the real
# program, started in the caller's $work and added to its pids to end at exit.

# Starts build/gx512-device-sim on a free port and sets url to its page; $1 names the
# caller in the message when it does not start.
gx_bench_start_simulator() {
  # Made first: the background start makes it only when it runs, and a sed that cannot
  # read it would end the script.
  : >"$work/sim.out"
  build/gx512-device-sim --port 0 >"$work/sim.out" 2>&1 &
  pids+=($!)
  gx_bench_port=
  for _ in $(seq 50); do
    gx_bench_port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/sim.out")
    [ -n "$gx_bench_port" ] && break
    sleep 0.1
  done
  [ -n "$gx_bench_port" ] || { echo "$1: the simulator did not start" >&2; cat "$work/sim.out" >&2; exit 1; }
  url="http://127.0.0.1:$gx_bench_port/index.htm"
}

# Starts the program binary $1 and sets gx to its pid. The program keeps its settings file
# beside itself: a copy of the binary in a folder of its own ($work/gx) leaves build/ as it
# was. The settings name the simulator; every other setting keeps its default.
gx_bench_start_program() {
  mkdir -p "$work/gx"
  cp "$1" "$work/gx/GX512"
  printf '[MainElements]\r\nIPAddr=127.0.0.1:%s\r\nPage=index.htm\r\n' "$gx_bench_port" >"$work/gx/GX512ini.txt"
  (cd "$work/gx" && exec ./GX512 >"$work/gx.out" 2>&1) &
  gx=$!
  pids+=("$gx")
}

# Shared by the install tests: a temporary folder removed at exit, background
# processes ended at exit, and a check that reports what it expected.

tmp=$(mktemp -d)
pids=()
unlock=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    # Both: as a user who is not root, chattr -i succeeds without the flag and leaves the mode.
    for d in "${unlock[@]}"; do
        chattr -i "$d" 2>/dev/null || true
        chmod u+w "$d" 2>/dev/null || true
    done
    rm -rf "$tmp"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# Makes a folder take no new file, for root too (root ignores file modes).
lock_folder() {
    if [ "$(id -u)" -eq 0 ]; then
        chattr +i "$1" || fail "chattr +i $1"
    else
        chmod a-w "$1"
    fi
    unlock+=("$1")
}

# Starts the simulator from $1 on a free port, its output in $tmp/<$2>.out ("sim" if not
# given), with any further arguments; sets sim_port.
start_simulator() {
    local bin=$1 out=$tmp/${2:-sim}.out
    shift $(($# < 2 ? $# : 2))
    # Made here, not by the background start's own redirection, which may come after the
    # first look below: a sed that cannot read the file would end the script (set -e).
    : >"$out"
    "$bin" --port 0 "$@" >"$out" 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do
        sim_port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$out")
        [ -n "$sim_port" ] && return 0
        sleep 0.1
    done
    fail "the simulator did not start: $(cat "$out")"
}

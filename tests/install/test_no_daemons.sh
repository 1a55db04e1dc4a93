#!/usr/bin/env bash
# The servers the tests use (nginx, Prometheus) come from Debian packages whose system
# services would run on the user's machine: scripts/setup.sh leaves them stopped and
# disabled, and the tests start and stop their own. Neither service is enabled (systemctl
# reads that from the files, also without a running systemd); with systemd running,
# neither is active and nothing listens on their ports (80, 9090). Without systemd (a
# container, a chroot) nothing can be running as a service: that part is skipped, exit 77.
set -euo pipefail
failed=0
units=()
for unit in nginx.service prometheus.service; do
    [ -e "/lib/systemd/system/$unit" ] && units+=("$unit")
done
if command -v systemctl >/dev/null; then
    for unit in "${units[@]}"; do
        state=$(systemctl is-enabled "$unit" 2>/dev/null || true)
        case $state in
        enabled | enabled-runtime | alias | indirect | generated | linked | linked-runtime)
            echo "FAILED: $unit is $state" >&2
            failed=1 ;;
        esac
    done
fi
if [ ! -d /run/systemd/system ]; then
    [ "$failed" -eq 0 ] || exit 1
    echo "skipped: systemd is not running here, so no service can be active (${units[*]:-no unit} not enabled)"
    exit 77
fi
for unit in "${units[@]}"; do
    if systemctl is-active --quiet "$unit"; then
        echo "FAILED: $unit is active" >&2
        failed=1
    fi
done
for port in 80 9090; do
    listener=$(ss -Htln "sport = :$port")
    [ -z "$listener" ] || { echo "FAILED: something listens on port $port: $listener" >&2; failed=1; }
done
[ "$failed" -eq 0 ] && echo "no nginx or Prometheus service enabled or running, ports 80 and 9090 free"
exit "$failed"

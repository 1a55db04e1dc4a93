#!/usr/bin/env bash
# The servers the tests use (nginx, Prometheus) come from Debian packages whose system
# services would run on the user's machine: scripts/setup.sh leaves them stopped and
# disabled, and the tests start and stop their own. With systemd running, neither service
# is enabled or active, and nothing listens on their ports (80, 9090). Without systemd
# (a container, a chroot) there are no unit states to check: skipped, exit 77.
set -euo pipefail
if [ ! -d /run/systemd/system ]; then
    echo "skipped: systemd is not running here, so no service can be enabled or active"
    exit 77
fi
failed=0
for unit in nginx.service prometheus.service; do
    state=$(systemctl is-enabled "$unit" 2>/dev/null || true)
    case $state in
    enabled | enabled-runtime | static | alias | indirect | generated)
        echo "FAILED: $unit is $state" >&2; failed=1 ;;
    esac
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

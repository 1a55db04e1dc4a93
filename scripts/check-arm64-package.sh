#!/usr/bin/env bash
# Installs build-arm64/gx512_<version>_arm64.deb (from scripts/package.sh --arch arm64)
# with apt into a plain Debian 12 arm64 chroot, as on a board, and runs it there under
# qemu-user: GX512 --version, then a headless GX512 as a user that is not root, against the
# package's simulator, until it logs a reading. Needs root. The plain chroot is made once,
# in build-arm64/chroot/plain, by mmdebstrap inside the build chroot; the package goes in
# afresh each run. The binfmt entry is removed and the mounts end with the run.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$(pwd)
[ "$(id -u)" -eq 0 ] || { echo "check-arm64-package.sh: needs root" >&2; exit 2; }
build_root=$src/build-arm64/chroot
deb=$(ls "$src"/build-arm64/gx512_*_arm64.deb 2>/dev/null | head -1)
[ -n "$deb" ] && [ -e "$build_root/.gx512-ready" ] ||
  { echo "check-arm64-package.sh: run scripts/package.sh --arch arm64 first" >&2; exit 2; }
. scripts/lib/chroot.sh

binfmt=/proc/sys/fs/binfmt_misc
entry=gx512-check-aarch64
mounted_binfmt=
cleanup() {
  [ ! -e "$binfmt/$entry" ] || echo -1 >"$binfmt/$entry"
  [ -z "$mounted_binfmt" ] || umount "$binfmt"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP
if [ ! -e "$binfmt/register" ]; then
  mount -t binfmt_misc binfmt_misc "$binfmt"
  mounted_binfmt=1
fi
printf '%s' ":$entry:M::"'\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00:\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'":$build_root/usr/bin/qemu-aarch64-static:F" >"$binfmt/register"

gx_mirrors
if [ ! -e "$build_root/plain/.gx512-ready" ]; then
  gx_chroot_run "$build_root" "$src" bash -euc '
    apt-get update -q >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends mmdebstrap arch-test >/dev/null
    rm -rf /plain
    mmdebstrap --variant=apt --architectures=arm64 bookworm /plain \
      "deb $1 bookworm main" "deb $1 bookworm-updates main" "deb $2 bookworm-security main"
    mkdir -p /plain/src
    touch /plain/.gx512-ready' gx "$gx_mirror" "$gx_security"
fi
cp "$deb" "$build_root/plain/gx512.deb"
gx_chroot_run "$build_root/plain" "$src" bash -euc '
  echo "machine: $(uname -m), dpkg: $(dpkg --print-architecture)"
  apt-get update -q >/dev/null
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --reinstall /gx512.deb >/tmp/apt.log 2>&1 ||
    { cat /tmp/apt.log; exit 1; }
  GX512 --version
  : >/tmp/sim.out # made first: a sed that cannot read it would end the script
  gx512-device-sim --port 0 >/tmp/sim.out 2>&1 &
  sim=$!
  port=
  for _ in $(seq 300); do
    port=$(sed -n "s/.*listening on 127\.0\.0\.1:\([0-9]*\).*/\1/p" /tmp/sim.out)
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { echo "the simulator did not start: $(cat /tmp/sim.out)"; exit 1; }
  # A user of its own (uid 1000), whose settings name the simulator.
  rm -rf /home/gx && mkdir -p /home/gx/.config/GX512 /home/gx/data
  printf "[MainElements]\r\nIPAddr=127.0.0.1:%s\r\n" "$port" >/home/gx/.config/GX512/GX512ini.txt
  chown -R 1000:1000 /home/gx
  cd /home/gx/data
  setpriv --reuid=1000 --regid=1000 --clear-groups env HOME=/home/gx QT_QPA_PLATFORM=offscreen \
    GX512 >/tmp/gx.out 2>/tmp/gx.err &
  gx=$!
  for _ in $(seq 600); do
    grep -q "^Record: " /tmp/gx.out && break
    kill -0 "$gx" 2>/dev/null || break
    sleep 0.1
  done
  kill -TERM "$gx" 2>/dev/null || true
  status=0
  wait "$gx" || status=$?
  kill "$sim"
  cat /tmp/gx.out
  grep -q "^Record: " /tmp/gx.out || { echo "no reading in 60 s: $(cat /tmp/gx.err)"; exit 1; }
  [ "$status" -eq 0 ] || { echo "GX512 exited with status $status: $(cat /tmp/gx.err)"; exit 1; }
  echo "data log: $(grep -c ",0,255," /home/gx/data/DtLgGX512.txt) reading(s) in /home/gx/data/DtLgGX512.txt"'
echo "check-arm64-package.sh: $(basename "$deb") installs with apt on arm64 and logs readings"

#!/usr/bin/env bash
# Builds GX512's Debian package and checks it with lintian.
#   scripts/package.sh               for this machine's architecture: build/gx512_<version>_<arch>.deb
#   scripts/package.sh --arch arm64  cross-built for 64-bit Arm in a Debian 12 chroot of its own,
#                                    every test run under qemu-user: build-arm64/gx512_<version>_arm64.deb
# The cross-build needs root (the chroot, its mounts and a binfmt entry for the emulator). It
# makes the chroot once, in build-arm64/chroot, from the Debian mirror that apt uses here, and
# reuses it after (remove the folder to start afresh). Its mounts live in a mount namespace
# of its own and end with it, and the binfmt entry is removed at the end, also on failure;
# this machine's dpkg never learns of a foreign architecture. GX_JOBS caps the parallel
# builds and tests (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
src=$(pwd)
jobs=${GX_JOBS:-$(nproc)}

usage() {
  echo "usage: $0 [--arch arm64]" >&2
  exit 2
}
arch=$(dpkg --print-architecture)
while [ $# -gt 0 ]; do
  case $1 in
  --arch) [ $# -ge 2 ] || usage; arch=$2; shift 2 ;;
  --arch=*) arch=${1#--arch=}; shift ;;
  --in-chroot) shift; stage=in-chroot ;;
  *) usage ;;
  esac
done

lint() {
  lintian --pedantic --info --fail-on error,warning --tag-display-limit 0 "$1"
  echo "package.sh: $1 is lintian-clean"
}

# The steps inside the chroot: the cross-build, every test under emulation, the package.
if [ "${stage:-}" = in-chroot ]; then
  build=/src/build-arm64/build
  cmake -S /src -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        --toolchain /src/cmake/toolchains/aarch64-linux-gnu.cmake
  cmake --build "$build" -j"$jobs"
  # nginx and Prometheus came with their units enabled: the tests run their own servers.
  systemctl disable --quiet nginx.service prometheus.service
  QT_QPA_PLATFORM=offscreen ctest --test-dir "$build" --output-on-failure -j"$jobs"
  rm -f "$build"/gx512_*.deb
  (cd "$build" && cpack -G DEB)
  deb=$(ls "$build"/gx512_*_arm64.deb)
  lint "$deb"
  cp "$deb" /src/build-arm64/
  exit 0
fi

if [ "$arch" = "$(dpkg --print-architecture)" ]; then
  bash scripts/setup.sh
  bash scripts/build.sh
  rm -f build/gx512_*.deb
  (cd build && cpack -G DEB)
  lint "$(ls build/gx512_*_"$arch".deb)"
  exit 0
fi

[ "$arch" = arm64 ] || { echo "package.sh: no cross-build for $arch (only arm64)" >&2; exit 2; }
[ "$(dpkg --print-architecture)" = amd64 ] || { echo "package.sh: the arm64 cross-build runs on amd64" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "package.sh: the arm64 cross-build needs root (sudo $0 --arch arm64)" >&2; exit 2; }
root=$src/build-arm64/chroot

. scripts/lib/chroot.sh
# bookworm's qemu-user (7.2) refuses the clone() with which Qt starts a program; the one
# from backports runs it. The tools are the build machine's (amd64), the libraries the
# target's.
mapfile -t libraries < <(bash scripts/setup.sh --list libraries)
mapfile -t tools < <(bash scripts/setup.sh --list tools)
include=$(printf '%s,' "${tools[@]}" "${libraries[@]/%/:arm64}" \
  crossbuild-essential-arm64 pkgconf:arm64 qt6-base-dev-tools)
gx_make_chroot "$root" --variant=apt --architectures=amd64,arm64 --include="${include%,}" \
  --customize-hook='chroot "$1" apt-get install -y --no-install-recommends -t bookworm-backports qemu-user-static'

# The binfmt entry that runs the tests' arm64 programs with the chroot's emulator; the F flag
# opens the emulator now, so it serves inside the chroot. Removed at the end, as is the
# binfmt_misc mount if this script made it.
binfmt=/proc/sys/fs/binfmt_misc
entry=gx512-qemu-aarch64
mounted_binfmt=
cleanup() {
  [ -e "$binfmt/$entry" ] && echo -1 >"$binfmt/$entry"
  if [ -n "$mounted_binfmt" ]; then umount "$binfmt"; fi
  return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP
if [ ! -e "$binfmt/register" ]; then
  mount -t binfmt_misc binfmt_misc "$binfmt"
  mounted_binfmt=1
fi
[ ! -e "$binfmt/$entry" ] || echo -1 >"$binfmt/$entry"
printf '%s' ":$entry:M::"'\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00:\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'":$root/usr/bin/qemu-aarch64-static:F" >"$binfmt/register"

start=$(date +%s)
gx_chroot_run "$root" "$src" GX_JOBS="$jobs" bash /src/scripts/package.sh --in-chroot
echo "package.sh: $(ls "$src"/build-arm64/gx512_*_arm64.deb) in $(($(date +%s) - start)) s after the chroot"

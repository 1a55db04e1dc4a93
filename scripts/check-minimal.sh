#!/usr/bin/env bash
# Checks that scripts/setup.sh names every package the build and the tests need: in a
# Debian 12 chroot of the essential packages and apt alone (mmdebstrap --variant=apt), it
# runs scripts/test.sh, which installs what setup.sh names, builds and runs every test.
#   scripts/check-minimal.sh [--lang de_DE.UTF-8]...   once per language (default: C.UTF-8)
# Needs root. The chroot is made once in build-minimal/chroot (remove it to start afresh),
# the build goes to build-minimal/build; the mounts end with the run. GX_JOBS caps the
# parallel builds and tests (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
src=$(pwd)
jobs=${GX_JOBS:-$(nproc)}
langs=()
while [ $# -gt 0 ]; do
  case $1 in
  --lang) [ $# -ge 2 ] || { echo "usage: $0 [--lang LANG]..." >&2; exit 2; }; langs+=("$2"); shift 2 ;;
  *) echo "usage: $0 [--lang LANG]..." >&2; exit 2 ;;
  esac
done
[ "${#langs[@]}" -gt 0 ] || langs=(C.UTF-8)
[ "$(id -u)" -eq 0 ] || { echo "check-minimal.sh: needs root (chroot and mounts)" >&2; exit 2; }

. scripts/lib/chroot.sh
root=$src/build-minimal/chroot
gx_make_chroot "$root" --variant=apt
# The test.sh in the chroot starts from what setup.sh installs; the chroot keeps it for the
# next run, so a run after a change to setup.sh starts from a fresh chroot.
stamp=$(sha256sum scripts/setup.sh | cut -d' ' -f1)
if [ -e "$root/.gx512-setup" ] && [ "$(cat "$root/.gx512-setup")" != "$stamp" ]; then
  rm -rf "$root"
  gx_make_chroot "$root" --variant=apt
fi
for lang in "${langs[@]}"; do
  if [ "$lang" != C.UTF-8 ]; then
    # The language as a machine installed in it has it: the locales package, the locale made.
    gx_chroot_run "$root" "$src" bash -euc '
      bash /src/scripts/setup.sh >/dev/null
      grep -qx "$1 UTF-8" /etc/locale.gen || echo "$1 UTF-8" >>/etc/locale.gen
      locale-gen >/dev/null' gx "$lang"
  fi
  echo "check-minimal.sh: the suite in an essential-only chroot, LANG=$lang"
  gx_chroot_run "$root" "$src" LANG="$lang" GX_JOBS="$jobs" GX_BUILD_DIR=build-minimal/build \
    bash /src/scripts/test.sh
  echo "$stamp" >"$root/.gx512-setup"
done

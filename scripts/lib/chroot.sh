# Shared by scripts/package.sh and scripts/check-minimal.sh: Debian 12 chroots made with
# mmdebstrap from the mirror that apt uses here, and commands run inside them.

# The mirror and the security mirror that apt uses here, as gx_mirror and gx_security.
gx_mirrors() {
  gx_mirror=$(apt-get indextargets --format '$(RELEASE) $(REPO_URI)' | awk '$1 == "bookworm" { print $2; exit }')
  gx_security=$(apt-get indextargets --format '$(RELEASE) $(REPO_URI)' | awk '$1 == "bookworm-security" { print $2; exit }')
  gx_mirror=${gx_mirror:-http://deb.debian.org/debian/}
  gx_security=${gx_security:-http://deb.debian.org/debian-security/}
}

# mmdebstrap itself, on this machine only.
gx_need_mmdebstrap() {
  command -v mmdebstrap >/dev/null && return 0
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends mmdebstrap
}

# gx_make_chroot <root> <mmdebstrap options...>: makes the chroot once (bookworm, its
# updates, security and backports suites), with /src for the sources; a half-made one is
# made again.
gx_make_chroot() {
  local root=$1
  shift
  [ ! -e "$root/.gx512-ready" ] || return 0
  gx_need_mmdebstrap
  gx_mirrors
  rm -rf "$root"
  mkdir -p "$(dirname "$root")"
  mmdebstrap "$@" --customize-hook='mkdir -p "$1/src"' bookworm "$root" \
    "deb $gx_mirror bookworm main" "deb $gx_mirror bookworm-updates main" \
    "deb $gx_security bookworm-security main" "deb $gx_mirror bookworm-backports main"
  touch "$root/.gx512-ready"
}

# gx_chroot_run <root> <sources> [NAME=value...] <command...>: runs the command as root in
# the chroot, with the sources at /src, a fresh environment (plus the NAME=value given) and
# /proc, /sys, /dev, /dev/shm and /tmp mounted. The mounts live in a mount namespace of
# their own, so they end with the command, however it ends.
gx_chroot_run() {
  local root=$1 src=$2
  shift 2
  unshare --mount --propagation private bash -euc '
    root=$1 src=$2
    shift 2
    mount --bind "$src" "$root/src"
    mount -t proc proc "$root/proc"
    mount -t sysfs sysfs "$root/sys"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
    mount -t tmpfs -o mode=1777 tmpfs "$root/tmp"
    exec chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
      LANG=C.UTF-8 "$@"' gx-chroot "$root" "$src" "$@"
}

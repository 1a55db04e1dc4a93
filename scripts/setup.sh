#!/usr/bin/env bash
# Installs every Debian package that GX512's build, run and tests need, and any more named
# as arguments (scripts/fuzz.sh names clang's). Safe to run again.
#   scripts/setup.sh --list libraries|tools   prints one group, one package a line
# The libraries are what the programs build against (a cross-build takes them as :arm64);
# the tools run on the build machine. The daemons among the tools (nginx, Prometheus) are
# installed with their system services neither started nor enabled: the tests start and
# stop every server they use themselves.
set -euo pipefail

# What the programs and the tests are built against.
libraries=(
  qt6-base-dev libgl-dev
  libcurl4-openssl-dev
  libjpeg-dev zlib1g-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcpp-httplib-dev
)
# What builds, packages and checks them, and what the tests run beside them. tzdata gives
# the time zones the history tests use; locales lets a test run in another language.
tools=(
  build-essential cmake pkg-config clang-format
  prometheus
  xvfb xauth
  e2fsprogs util-linux strace procps iproute2
  fonts-dejavu-core fonts-liberation
  nginx-light chromium
  dpkg-dev desktop-file-utils systemd lintian
  curl rrdtool
  collectd-core valgrind
  tzdata locales
)
# Packages whose system services must not run on the user's machine.
daemons=(nginx prometheus)

if [ "${1:-}" = --list ]; then
  case ${2:-} in
  libraries) printf '%s\n' "${libraries[@]}" ;;
  tools) printf '%s\n' "${tools[@]}" ;;
  *) echo "usage: $0 --list libraries|tools" >&2; exit 2 ;;
  esac
  exit 0
fi

packages=("${libraries[@]}" "${tools[@]}" "$@")

if [ "$(id -u)" -ne 0 ]; then
  SUDO=sudo
else
  SUDO=
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  # A policy-rc.d that denies every start keeps the packages' scripts from starting their
  # services during the install (invoke-rc.d and deb-systemd-invoke both ask it); one the
  # machine already has is put back after.
  policy=/usr/sbin/policy-rc.d
  saved=
  if [ -e "$policy" ]; then
    saved=$(mktemp)
    $SUDO cp -p "$policy" "$saved"
  fi
  restore_policy() {
    if [ -n "$saved" ]; then
      $SUDO mv "$saved" "$policy"
    else
      $SUDO rm -f "$policy"
    fi
  }
  trap restore_policy EXIT
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee "$policy" >/dev/null
  $SUDO chmod 755 "$policy"
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
  restore_policy
  trap - EXIT
fi

# The daemons' services, stopped and disabled, also when they were installed before.
# systemctl disables a unit without a running systemd too (a container, a chroot): it
# removes the links that would start it at the next boot, and the SysV ones.
for unit in "${daemons[@]}"; do
  [ -e "/lib/systemd/system/$unit.service" ] && command -v systemctl >/dev/null || continue
  if [ -d /run/systemd/system ] && systemctl is-active --quiet "$unit.service"; then
    $SUDO systemctl stop "$unit.service"
  fi
  if systemctl is-enabled --quiet "$unit.service" 2>/dev/null; then
    $SUDO systemctl disable --quiet "$unit.service"
  fi
done
echo "setup: all packages present"

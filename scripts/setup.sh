#!/usr/bin/env bash
# Installs every Debian package that GX512's build, run and tests need, and any more named
# as arguments (scripts/fuzz.sh names clang's). Safe to run again.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang-format
  qt6-base-dev libgl-dev
  libcurl4-openssl-dev
  libjpeg-dev zlib1g-dev
  libsimpleini-dev libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libcpp-httplib-dev
  prometheus
  xvfb xauth
  e2fsprogs util-linux strace
  fonts-dejavu-core fonts-liberation
  nginx-light chromium
  dpkg-dev desktop-file-utils systemd lintian
  curl rrdtool
)

packages+=("$@")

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
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
echo "setup: all packages present"

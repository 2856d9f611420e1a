#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the benchmarks need.
# Idempotent: packages already present are left alone, so a second run is quick.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  g++-multilib gcc-multilib              # 32-bit layout tests of exported records
  qt6-base-dev qt6-serialport-dev        # widgets, ini files, sockets, serial ports
  zlib1g-dev
  libgtest-dev libgmock-dev googletest
  libbenchmark-dev
  libfftw3-dev                           # yardstick for the FFT benchmark only
  clang libclang-rt-14-dev               # fuzz targets and sanitizers
  xvfb xauth                             # window tests and screenshots
  fonts-liberation fonts-dejavu-core
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"

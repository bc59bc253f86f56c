#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages one use of the project needs; quiet and quick when all are there.
#   scripts/setup-deps.sh run       building and running the programs (./run.sh)
#   scripts/setup-deps.sh test      that, and the tools the tests need (./test.sh; the default)
#   scripts/setup-deps.sh package   that of run, and what building the Debian package needs
#                                   (scripts/make-deb.sh, scripts/check-reproducible.sh)
set -euo pipefail

# The build: compilers, CMake, the libraries and the manual pages' scdoc.
run=(
  build-essential cmake ninja-build pkg-config ccache git
  libsodium-dev
  qt6-base-dev libqscintilla2-qt6-dev qt6-multimedia-dev libgl-dev
  fonts-dejavu-core
  scdoc
)
# The tests: clang for the fuzz targets, clang-format for the format check, GoogleTest, Google
# Benchmark and the peers the benchmarks compare with, a display server for the window's tests,
# openssl for the update tests' certificates, zsh for its completion's test and systemd-analyze
# for the user unit's; a window manager and xwd for pictures of the window with its frame.
test=(
  clang libclang-rt-14-dev clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  libvterm-dev libmuparser-dev
  xvfb xauth icewm x11-apps
  openssl
  zsh systemd
)
# The package: cpack's DEB generator runs file and dpkg-shlibdeps; lintian checks the result.
package=(file dpkg-dev lintian)

case "${1:-test}" in
  run) packages=("${run[@]}") ;;
  test) packages=("${run[@]}" "${test[@]}") ;;
  package) packages=("${run[@]}" "${package[@]}") ;;
  *)
    echo "usage: scripts/setup-deps.sh [run|test|package]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package of every program (a Release build installed under /usr) in a build
# folder, default build-deb/, checks it with lintian, and prints its name:
# FOLDER/vexil2_VERSION_ARCH.deb. Every date in it is SOURCE_DATE_EPOCH, by default the date of
# the commit checked out, so that two builds of one commit give the same bytes
# (scripts/check-reproducible.sh compares two).
#   scripts/make-deb.sh [FOLDER]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-deb}
scripts/setup-deps.sh package
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || date +%s)
fi
export SOURCE_DATE_EPOCH
# The folders cpack makes take their modes from the umask.
umask 0022
# Debian's hardening flags (fortified functions, stack protector, full RELRO); the build
# folder's path is mapped away as the source folder's is, so that it leaves no trace.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CFLAGS="$(dpkg-buildflags --get CFLAGS)" CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS)"
CPPFLAGS="$(dpkg-buildflags --get CPPFLAGS)" LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
mkdir -p "$out"
map="-ffile-prefix-map=$(cd "$out" && pwd)=/build"
cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS $map" -DCMAKE_C_FLAGS="$CPPFLAGS $CFLAGS $map" \
  -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" \
  -DVEXIL_WERROR=ON -DVEXIL_QT=ON -DVEXIL_TESTS=OFF -DVEXIL_BENCH=OFF \
  -DVEXIL_AUTO_UPDATE_CHECK=OFF >/dev/null
cmake --build "$out" -j "${VEXIL_JOBS:-$(nproc)}" >/dev/null
rm -f "$out"/vexil2_*.deb
(cd "$out" && cpack -G DEB >/dev/null)
deb=$(ls "$out"/vexil2_*.deb)
if command -v lintian >/dev/null; then
  lintian --fail-on error,warning "$deb" >&2
fi
echo "$deb"

#!/usr/bin/env bash
# Builds the Debian package of every program in build-deb/ (a Release build installed under
# /usr) and prints its name: build-deb/vexil2_VERSION_ARCH.deb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup-deps.sh
# Debian's hardening flags (fortified functions, stack protector, full RELRO).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CFLAGS="$(dpkg-buildflags --get CFLAGS)" CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS)"
CPPFLAGS="$(dpkg-buildflags --get CPPFLAGS)" LDFLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" -DCMAKE_C_FLAGS="$CPPFLAGS $CFLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" \
  -DVEXIL_WERROR=ON -DVEXIL_QT=ON -DVEXIL_TESTS=OFF -DVEXIL_BENCH=OFF \
  -DVEXIL_AUTO_UPDATE_CHECK=OFF >/dev/null
cmake --build build-deb -j "${VEXIL_JOBS:-$(nproc)}" >/dev/null
(cd build-deb && cpack -G DEB >/dev/null)
ls build-deb/vexil2_*.deb

#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build with all tests, the
# layers without Qt under AddressSanitizer and UndefinedBehaviorSanitizer, and each fuzz target
# for a few seconds (VEXIL_FUZZ_SECONDS, default 5).
set -euo pipefail
cd "$(dirname "$0")"
jobs=${VEXIL_JOBS:-$(nproc)}
scripts/setup-deps.sh

echo "== format check"
scripts/check-format.sh

echo "== build and tests"
./build.sh >/dev/null
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j "$jobs"

echo "== sanitizer build and tests"
if [ ! -f build-asan/build.ninja ]; then
  cmake -S . -B build-asan -G Ninja -DVEXIL_WERROR=ON -DVEXIL_SANITIZE=ON -DVEXIL_QT=OFF \
    -DVEXIL_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi
cmake --build build-asan -j "$jobs" >/dev/null
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

echo "== fuzz targets"
scripts/fuzz.sh

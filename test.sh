#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and runs every test: the normal build with all tests, the
# layers without Qt under AddressSanitizer and UndefinedBehaviorSanitizer, the threaded layers
# under ThreadSanitizer, and each fuzz target for a few seconds (VEXIL_FUZZ_SECONDS, default 5).
set -euo pipefail
cd "$(dirname "$0")"
jobs=${VEXIL_JOBS:-$(nproc)}
# A test program that hangs fails after this many seconds instead of holding the run.
limit=${VEXIL_TEST_TIMEOUT:-900}
scripts/setup-deps.sh test

echo "== format check"
scripts/check-format.sh

echo "== layering check"
scripts/check-layers.sh

echo "== licence lines"
scripts/spdx.sh --check

echo "== build and tests"
./build.sh >/dev/null
QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j "$jobs" --timeout "$limit" \
  --no-tests=error

echo "== sanitizer build and tests"
if [ ! -f build-asan/build.ninja ]; then
  cmake -S . -B build-asan -G Ninja -DVEXIL_WERROR=ON -DVEXIL_SANITIZE=ON -DVEXIL_QT=OFF \
    -DVEXIL_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null
fi
cmake --build build-asan -j "$jobs" >/dev/null
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout "$limit"

echo "== thread sanitizer build and tests"
# The threaded layers: the link, the server and the whole desktop program.
# Werror stays with the normal build (GCC's sanitizer builds warn falsely in the library).
if [ ! -f build-tsan/build.ninja ]; then
  cmake -S . -B build-tsan -G Ninja -DVEXIL_TSAN=ON -DVEXIL_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build-tsan -j "$jobs" --target test_link test_server test_app >/dev/null
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 suppressions=$PWD/tests/tsan.supp"
timeout "$limit" build-tsan/bin/test_link --gtest_brief=1
timeout "$limit" build-tsan/bin/test_server --gtest_brief=1
# The programs the tests start are the normal build's: a process of its own is no thread of the
# test's, and the sanitizer build need not build them all again.
QT_QPA_PLATFORM=offscreen VEXIL_BIN_DIR="$PWD/build/bin" timeout "$limit" build-tsan/bin/test_app --gtest_brief=1
unset TSAN_OPTIONS

echo "== fuzz targets"
scripts/fuzz.sh

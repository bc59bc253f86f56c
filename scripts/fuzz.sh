#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets with clang into build-fuzz/ and runs each for a bounded time.
# Usage: scripts/fuzz.sh [TARGET...]   (VEXIL_FUZZ_SECONDS sets the time per target, default 5)
# An input that runs longer than 20 s counts as a finding, so that a hang fails instead of stalling;
# so does undefined behaviour, which UBSan otherwise only reports and runs past.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${VEXIL_JOBS:-$(nproc)}
seconds=${VEXIL_FUZZ_SECONDS:-5}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
if [ ! -f build-fuzz/build.ninja ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVEXIL_FUZZ=ON -DVEXIL_QT=OFF \
    -DVEXIL_BENCH=OFF -DVEXIL_TESTS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build-fuzz -j "$jobs" >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(find build-fuzz/bin -maxdepth 1 -name 'fuzz_*' -type f -executable -printf '%f\n' | sort)
fi
passed=0
failed=0
for t in "${targets[@]}"; do
  corpus=fuzz/corpus/${t#fuzz_}
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  if build-fuzz/bin/"$t" -max_total_time="$seconds" -timeout=20 -max_len=65536 -print_final_stats=0 \
      "$work" >"$work.log" 2>&1; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "fuzz target $t failed:"
    tail -n 40 "$work.log"
  fi
  rm -rf "$work" "$work.log"
done
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

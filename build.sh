#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Build only: configures build/ on first use and builds every program into build/bin/.
set -euo pipefail
cd "$(dirname "$0")"
jobs=${VEXIL_JOBS:-$(nproc)}
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DVEXIL_WERROR=ON >/dev/null
fi
cmake --build build -j "$jobs" "$@"

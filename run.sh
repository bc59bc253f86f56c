#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and starts the program. Arguments go to the program: the
# desktop program vexil2, or, without a display, the headless server `vexil serve`.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup-deps.sh run
./build.sh >/dev/null
if [ -x build/bin/vexil2 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display (DISPLAY and WAYLAND_DISPLAY are unset): starting the headless server," \
    "vexil serve; Ctrl+C ends it. For the window, run ./run.sh in a desktop session" \
    "(or over ssh -X)."
  status=0
  build/bin/vexil serve "$@" || status=$?
  if [ "$status" -eq 1 ]; then
    echo "build/bin/vexil doctor tells why the Linkbox was not found; to see the server work" \
      "without one: VEXIL_PORT=sim:examples/serve.sim ./run.sh"
  fi
  exit "$status"
fi
if [ -x build/bin/vexil2 ]; then
  exec build/bin/vexil2 "$@"
fi
exec build/bin/vexil "${@:---help}"

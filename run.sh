#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program. Arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")"
scripts/setup-deps.sh
./build.sh >/dev/null
if [ -x build/bin/vexil2 ]; then
  exec build/bin/vexil2 "$@"
fi
exec build/bin/vexil "${@:---help}"

#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The layering check passes a tree that keeps the layers and names each include that breaks them.
set -euo pipefail
check="$(dirname "$0")/../../scripts/check-layers.sh"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/{common,convert,link,server,console,app,cli,dos}
echo '#include "common/vexil/error.h"' >"$tree/link/ok.cpp"
echo '#include "link/bus_link.h"' >"$tree/server/ok.cpp"
echo '#include <QWidget>' >"$tree/app/ok.cpp"
"$check" "$tree" >/dev/null || { echo "a tree that keeps the layers was refused"; exit 1; }

fails() {
  local file=$1 include=$2 expect=$3
  echo "$include" >"$tree/$file"
  if out=$("$check" "$tree"); then echo "not caught: $include in $file"; exit 1; fi
  grep -qF "$expect" <<<"$out" || { echo "wrong report for $file: $out"; exit 1; }
  rm "$tree/$file"
}
fails link/up.cpp '#include "server/service_session.h"' 'link/ may not include server/'
fails common/up.h '#include "convert/format.h"' 'common/ may not include convert/'
fails cli/side.cpp '#include "dos/lbserv/config.h"' 'cli/ may not include dos/'
fails server/up.cpp '#include "app/window_host.h"' 'server/ may not include app/'
fails console/qt.cpp '#include <QString>' 'only the desktop program includes Qt'
echo "layering check: 1 passed, 0 failed"

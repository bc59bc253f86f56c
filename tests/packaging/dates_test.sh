#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# vexil --version and every manual page carry the same date: the build's one date.
#   dates_test.sh VEXIL MAN_DIR
set -uo pipefail
vexil=$1 man=$2
version=$("$vexil" --version | head -n 1)
[[ $version =~ \(([0-9]{4}-[0-9]{2}-[0-9]{2})\)$ ]] || { echo "FAIL: no date in: $version"; exit 1; }
date=${BASH_REMATCH[1]}
year=${date%%-*}
"$vexil" --version | grep -q "^Copyright (c) \(.*-\)\?$year " ||
  { echo "FAIL: the copyright does not end with $year: $("$vexil" --version)"; exit 1; }
pages=0
for page in "$man"/*.1.gz; do
  th=$(gzip -dc "$page" | grep -m1 '^\.TH') || continue
  pages=$((pages + 1))
  [[ $th == *"\"$date\""* ]] || { echo "FAIL: ${page##*/} has $th, vexil --version $date"; exit 1; }
done
[ "$pages" -gt 0 ] || { echo "FAIL: no manual page in $man"; exit 1; }
echo "dates: vexil --version and $pages manual pages say $date"

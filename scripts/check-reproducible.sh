#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package twice, each time in a fresh build folder and the second in another
# time zone, locale and umask, and compares the two packages: the same bytes, or else which
# files inside differ.
#   scripts/check-reproducible.sh      (the builds go to build-reproducible/)
set -euo pipefail
cd "$(dirname "$0")/.."
root=build-reproducible
# Every object compiled afresh: a cached one would hide a difference of the compiler's output.
export CCACHE_DISABLE=1
rm -rf "$root"
mkdir -p "$root"
first=$(TZ=UTC LC_ALL=C.UTF-8 scripts/make-deb.sh "$root/first")
second=$(umask 0002 && TZ=Pacific/Kiritimati LC_ALL=C scripts/make-deb.sh "$root/second")
name=$(basename "$first")
if cmp -s "$first" "$second"; then
  echo "reproducible: both builds give $name, sha256 $(sha256sum "$first" | cut -c1-64)"
  exit 0
fi
echo "NOT reproducible: $first and $second differ"
for build in first second; do
  mkdir -p "$root/unpacked-$build"
  dpkg-deb -R "$root/$build/$name" "$root/unpacked-$build"
  (cd "$root/$build" && ar t "$name" && ar tv "$name") >"$root/members-$build.txt"
  dpkg-deb --fsys-tarfile "$root/$build/$name" | tar -tv --full-time >"$root/listing-$build.txt"
done
diff "$root/members-first.txt" "$root/members-second.txt" || true
diff "$root/listing-first.txt" "$root/listing-second.txt" || true
diff -r "$root/unpacked-first" "$root/unpacked-second" || true
exit 1

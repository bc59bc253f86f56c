#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when a C++ file of the repository is not as clang-format would write it.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.h.in' 2>/dev/null | grep -v '\.in$' || true)
[ ${#files[@]} -eq 0 ] && exit 0
if ! clang-format --dry-run --Werror "${files[@]}" 2>/tmp/vexil-format.$$; then
  grep -E '^[^ ].*: (error|warning):' /tmp/vexil-format.$$ | cut -d: -f1 | sort -u | sed 's/^/not formatted: /'
  rm -f /tmp/vexil-format.$$
  echo "Run: clang-format -i <files>"
  exit 1
fi
rm -f /tmp/vexil-format.$$

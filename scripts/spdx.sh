#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The licence line at the head of every tracked source file.
#   scripts/spdx.sh --check   lists the files without it; exits 1 when there are any
#   scripts/spdx.sh --fix     adds it where it is missing
# Each kind of file gets its own comment form and place: C++ on the first line, scripts and
# other '#'-commented files after a shebang (or zsh's #compdef), manual pages after their title line, XML after its
# declaration. Data the programs read as it stands (fuzz seeds, images, the changelog, the
# licence texts) is left alone.
set -euo pipefail
cd "$(dirname "$0")/.."

id="SPDX-License-Identifier: GPL-3.0-or-later"

# The comment form of a file, or nothing for a file that takes no line.
style() {
  case "$1" in
    fuzz/corpus/* | LICENSE | packaging/copyright | packaging/changelog.in) ;;
    *.cpp | *.h | *.h.in) echo cxx ;;
    *.sh | .ci/run | */CMakeLists.txt | CMakeLists.txt | *.cmake | *.sim | *.supp | *.rules | \
      *.conf | *.desktop | .clang-format | .gitignore | */completion/* | *.service.in) echo hash ;;
    *.scd) echo scdoc ;;
    *.xml | *.svg) echo xml ;;
  esac
}

has_line() {
  head -n 3 -- "$1" | grep -qF "$id"
}

# Writes FILE with the line put in: after line KEEP (0 = at the very top).
insert() {
  local file=$1 keep=$2 line=$3 tmp
  tmp=$(mktemp)
  {
    head -n "$keep" -- "$file"
    printf '%s\n' "$line"
    tail -n +"$((keep + 1))" -- "$file"
  } >"$tmp"
  # The file keeps its mode (scripts stay executable).
  cat "$tmp" >"$file"
  rm -f "$tmp"
}

fix() {
  local file=$1 kind=$2 first
  first=$(head -n 1 -- "$file")
  case "$kind" in
    cxx) insert "$file" 0 "// $id" ;;
    hash)
      # A shebang, and zsh's #compdef tag, must stay the first line.
      if [[ $first == '#!'* || $first == '#compdef'* ]]; then insert "$file" 1 "# $id"
      else insert "$file" 0 "# $id"; fi ;;
    scdoc) insert "$file" 1 "; $id" ;;
    xml)
      if [[ $first == '<?xml'* ]]; then insert "$file" 1 "<!-- $id -->"
      else insert "$file" 0 "<!-- $id -->"; fi ;;
  esac
}

mode=${1:-}
case "$mode" in
  --check | --fix) ;;
  *)
    echo "usage: scripts/spdx.sh --check | --fix" >&2
    exit 2
    ;;
esac

missing=0
while IFS= read -r -d '' file; do
  [ -f "$file" ] && [ ! -L "$file" ] || continue
  kind=$(style "$file")
  [ -n "$kind" ] || continue
  has_line "$file" && continue
  if [ "$mode" = --fix ]; then
    fix "$file" "$kind"
    echo "added: $file"
  else
    echo "$file"
    missing=1
  fi
done < <(git ls-files -z --cached --others --exclude-standard)
[ "$mode" = --check ] && exit "$missing"
exit 0

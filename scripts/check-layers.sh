#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Fails when an include points up the layers (README: "Layout"), sideways between layers that
# must not know each other, or reaches Qt outside the desktop program. Reads the tree it is given
# (default: the repository), so that its own test can hand it a tree that breaks a rule.
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

# What each layer may include besides itself: only folders below it.
declare -A allowed=(
  [common]=""
  [calc]="common"
  [console]="common"
  [convert]="common"
  [update]="common"
  [syntax]="convert common"
  [link]="common"
  [server]="link convert console calc common"
  [dos]="server link convert console calc common"
  [cli]="server link syntax convert console calc update common"
  [app]="server link syntax convert console calc update common"
)
# Where Qt may appear: the desktop program, its tests and the benchmarks that drive it.
qt_allowed='^(app|tests/app|bench)/'

status=0
for layer in "${!allowed[@]}"; do
  [ -d "$layer" ] || continue
  while IFS=: read -r file line text; do
    [[ $text =~ \"([^/\"]+)/ ]] || continue
    target=${BASH_REMATCH[1]}
    [ "$target" = "$layer" ] && continue
    [ -d "$target" ] || continue
    case " ${allowed[$layer]} " in
      *" $target "*) ;;
      *) echo "$file:$line: $layer/ may not include $target/ ($text)"; status=1 ;;
    esac
  done < <(grep -rnE --include='*.cpp' --include='*.h' --include='*.h.in' \
             '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' "$layer" || true)
done

while IFS=: read -r file line text; do
  if ! [[ $file =~ $qt_allowed ]]; then
    echo "$file:$line: only the desktop program includes Qt ($text)"
    status=1
  fi
done < <(grep -rnE --include='*.cpp' --include='*.h' \
           '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(Q[A-Za-z]|Qsci|qt)' \
           $(ls -d */ | grep -vE '^(build|build-[^/]*)/$') || true)

[ "$status" -eq 0 ] || echo "The layers: README.md, \"Layout\"; doc/architecture.md"
exit "$status"

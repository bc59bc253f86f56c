#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The completions of vexil as bash and zsh run them: bash through its completion variables
# (COMP_WORDS, COMP_CWORD, COMPREPLY), zsh through its completer with the completion system's
# builtins standing in (they print what would be offered, filtered by the word typed, as
# compadd filters). The ports come from a made-up kernel list.
#   completion_test.sh VEXIL COMPLETION_DIR
set -uo pipefail
vexil=$1 completions=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

mkdir -p "$work/parport/parport0" "$work/parport/parport2" "$work/files/sub"
printf '888\t1912\n' >"$work/parport/parport0/base-addr"
printf '632\t0\n' >"$work/parport/parport2/base-addr"
touch "$work/files/GAME.B60"
f=$work/files

# What bash offers for the words given; the last one is the word being completed.
offer_bash() {
  _vexil_parport_dir=$work/parport bash --norc --noprofile -c '
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _vexil
    printf "%s\n" "${COMPREPLY[@]}"' bash "$completions/vexil" "$vexil" "$@" | sort -u | xargs
}

offer_zsh() {
  _vexil_parport_dir=$work/parport zsh -f -c '
    completer=$1; shift
    words=("$@"); CURRENT=$#
    typed=${words[CURRENT]}
    compadd() {
      [[ $1 == -- ]] && shift
      local w
      for w in "$@"; do [[ $w == ${typed}* ]] && print -r -- $w; done
    }
    _describe() { local pair; for pair in ${(P)4}; do compadd -- ${pair%%:*}; done; }
    _files() { [[ $1 == -/ ]] && print "<folders>" || print "<files>"; }
    source $completer' zsh "$completions/_vexil" "$vexil" "$@" | sort -u | xargs
}

# expect SHELL "EXPECTED" WORD...: what the shell offers is exactly EXPECTED (sorted).
expect() {
  local shell=$1 expected=$2 got
  shift 2
  got=$(offer_"$shell" "$@")
  if [ "$got" != "$expected" ]; then
    echo "FAIL ($shell) vexil $*|: offered \"$got\", expected \"$expected\""
    failures=$((failures + 1))
  fi
}

# expect_has SHELL "WANTED" "UNWANTED" WORD...: every word of WANTED offered, none of UNWANTED.
expect_has() {
  local shell=$1 wanted=$2 unwanted=$3 got w
  shift 3
  got=" $(offer_"$shell" "$@") "
  for w in $wanted; do
    [[ $got == *" $w "* ]] || { echo "FAIL ($shell) vexil $*|: $w not offered in:$got"; failures=$((failures + 1)); }
  done
  for w in $unwanted; do
    [[ $got != *" $w "* ]] || { echo "FAIL ($shell) vexil $*|: $w offered"; failures=$((failures + 1)); }
  done
}

shells=(bash)
if command -v zsh >/dev/null; then
  shells+=(zsh)
else
  echo "zsh is not installed: its completion is not checked (scripts/setup-deps.sh test installs it)"
fi

commands="compress decompress doctor eval image info reformat renumber resolve serve sim"
for sh in "${shells[@]}"; do
  expect_has "$sh" "$commands --help --version" "--port" ""
  expect "$sh" "serve" "se"
  expect "$sh" "--port --printer" serve --p
  expect "$sh" "/dev/parport0 /dev/parport2 0x278 0x378" serve --port ""
  expect "$sh" "0x278 0x378" serve --port 0x
  expect "$sh" "qx60 qx80 rz20" sim --model ""
  expect "$sh" "rz20" info GAME.C60 --model r
  expect "$sh" "no yes" sim --confirm ""
  expect "$sh" "convert headers" image ""
  expect "$sh" "" serve --console ""
  expect_has "$sh" "-o --model --red --tokens --set --help" "--port --record" compress -
  expect_has "$sh" "--bundle --proc --sys --dev --settings" "--model" doctor --
  expect_has "$sh" "--port --dir --record --com-port" "--bundle" serve --
done
expect bash "$f/sub" sim --dir "$f/"
expect bash "$f/GAME.B60" compress "$f/G"
expect bash "$f/GAME.B60" serve --log "$f/G"
if command -v zsh >/dev/null; then
  expect zsh "<folders>" sim --dir "$f/"
  expect zsh "<files>" compress "$f/G"
  expect zsh "<files>" serve --log "$f/G"
fi

[ "$failures" -eq 0 ] || { echo "$failures failed"; exit 1; }
echo "completion: all cases pass (${shells[*]})"

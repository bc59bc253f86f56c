#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the comparison benchmarks (console against libvterm, evaluator against native code and
# muparser, converters and the vexil command, the window's first paint and console, the text-mode
# servers' idle wait) and prints one table of ratios: each row's median over alternating rounds
# with the middle half of the rounds as its spread, its goal, whether it is met, and the peer's
# own figure in the same run. The window rows run under Xvfb when there is no display.
#
#   bench/run.sh                 the benchmarks of this tree (built in build/)
#   bench/run.sh --before REV    also the same benchmarks built against REV, in the same run, one
#                                after the other per program, for a before and an after column
#
# VEXIL_BENCH_REPETITIONS (default 5) sets the runs per benchmark. Numbers are only comparable
# within one run of this script: the machine may be shared.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
before=""
if [ "${1:-}" = "--before" ]; then
  before=${2:?"--before needs a revision"}
fi
reps=${VEXIL_BENCH_REPETITIONS:-5}
jobs=${VEXIL_JOBS:-$(nproc)}
programs=(console calc convert window_open window_console lbserv_idle)
targets=(bench_console bench_calc bench_convert vexil bench_window_open bench_window_console
  bench_lbserv_idle)
work=$(mktemp -d)
cleanup() {
  if [ -n "$before" ] && [ -d "$work/tree" ]; then git worktree remove --force "$work/tree" >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DVEXIL_WERROR=ON >/dev/null
fi
cmake --build build -j "$jobs" --target "${targets[@]}" >/dev/null

if [ -n "$before" ]; then
  # The earlier code with today's benchmarks, so that both columns measure the same thing.
  git worktree add --detach "$work/tree" "$before" >/dev/null 2>&1
  rm -rf "$work/tree/bench"
  cp -r bench "$work/tree/bench"
  cmake -S "$work/tree" -B "$work/tree/build" -G Ninja >/dev/null
  cmake --build "$work/tree/build" -j "$jobs" --target "${targets[@]}" >/dev/null
fi

mkdir -p "$work/logs"
run() {  # run DIR PROGRAM OUT
  local log="$work/logs/${3##*/}"
  # The evaluator's table times its own paired rounds; its benchmarks' timings are not used.
  local args=(--benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true)
  local display=()
  case "$2" in
    calc) args=(--table-only) ;;
    window_*)
      args=()
      if [ -z "${DISPLAY:-}" ]; then display=(xvfb-run -a); fi
      ;;
    lbserv_idle) args=() ;;
  esac
  "${display[@]}" "$1/bin/bench_$2" "${args[@]}" \
    >"$log" 2>&1 || { echo "bench_$2 failed; see its output:" >&2; cat "$log" >&2; exit 1; }
  grep $'^ratio\t' "$log" | cut -f2- >"$3"
}

for p in "${programs[@]}"; do
  echo "running bench_$p ..." >&2
  run build "$p" "$work/after.$p"
  if [ -n "$before" ]; then run "$work/tree/build" "$p" "$work/before.$p"; fi
done

cat "$work"/after.* >"$work/after"
echo "#" >"$work/before"  # never empty, so that awk tells the two files apart
if [ -n "$before" ]; then cat "$work"/before.* >>"$work/before"; fi
echo
awk -F'\t' -v withBefore="${before:+1}" '
  FNR == NR { was[$1] = $2; next }
  {
    label = $1; sub(/ +$/, "", label)
    goal = $3 + 0
    spread = $4 == "" ? "-" : $4
    peer = $5 == "" ? "-" : $5
    verdict = goal == 0 ? "-" : ($2 + 0 >= goal ? "met" : "NOT met")
    if (withBefore) {
      before = ($1 in was) ? sprintf("%8.2f", was[$1]) : sprintf("%8s", "-")
      printf "%-58s %s %8.2f %-11s %6.2f  %-7s  %s\n", label, before, $2, spread, goal, verdict, peer
    } else {
      printf "%-58s %8.2f %-11s %6.2f  %-7s  %s\n", label, $2, spread, goal, verdict, peer
    }
  }
  BEGIN {
    head = "ratio (ours / peer, higher is better)"
    if (withBefore) printf "%-58s %8s %8s %-11s %6s  %-7s  %s\n", head, "before", "after", "spread", "goal", "verdict", "peer (after)"
    else printf "%-58s %8s %-11s %6s  %-7s  %s\n", head, "measured", "spread", "goal", "verdict", "peer"
  }' "$work/before" "$work/after"

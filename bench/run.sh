#!/usr/bin/env bash
# Runs the comparison benchmarks (console against libvterm, evaluator against native code and
# muparser, converters and the vexil command) and prints one table of ratios, each the median of
# several runs.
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
programs=(console calc convert)
targets=(bench_console bench_calc bench_convert vexil)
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
  cmake -S "$work/tree" -B "$work/tree/build" -G Ninja -DVEXIL_QT=OFF >/dev/null
  cmake --build "$work/tree/build" -j "$jobs" --target "${targets[@]}" >/dev/null
fi

mkdir -p "$work/logs"
run() {  # run DIR PROGRAM OUT
  local log="$work/logs/${3##*/}"
  # The evaluator's table times its own paired rounds; its benchmarks' timings are not used.
  local args=(--benchmark_repetitions="$reps" --benchmark_report_aggregates_only=true)
  if [ "$2" = calc ]; then args=(--table-only); fi
  "$1/bin/bench_$2" "${args[@]}" \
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
    verdict = goal == 0 ? "" : ($2 + 0 >= goal ? "met" : "NOT met")
    if (withBefore) printf "%-58s %8.2f %8.2f %6.2f  %s\n", label, was[$1], $2, goal, verdict
    else printf "%-58s %8.2f %6.2f  %s\n", label, $2, goal, verdict
  }
  BEGIN {
    if (withBefore) printf "%-58s %8s %8s %6s\n", "ratio (ours / peer, higher is better)", "before", "after", "goal"
    else printf "%-58s %8s %6s\n", "ratio (ours / peer, higher is better)", "measured", "goal"
  }' "$work/before" "$work/after"

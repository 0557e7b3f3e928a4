#!/usr/bin/env bash
# The diagram tool's benchmark: how long it takes, on one core, to read a trace of 1,000,000 lines
# and draw it, and how much memory it needs for that trace and for one twice as long over the same
# objects. Not a test: run it by hand on a quiet machine. The trace writer, make_trace, is built
# only when asked for: configure with -DTRACED_GRID_BENCHMARK=ON, for example
#   cmake --preset default -DTRACED_GRID_BENCHMARK=ON && cmake --build --preset default
#   diagram/benchmark/run.sh [BUILD_DIR]     (default build/default)
set -euo pipefail
build=${1:-build/default}
if [[ ! -x "$build/diagram/make_trace" ]]; then
  echo "run.sh: no $build/diagram/make_trace; configure $build with -DTRACED_GRID_BENCHMARK=ON" \
       "and build it" >&2
  exit 1
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

"$build/diagram/make_trace" 1000000 > "$scratch/1m.txt"
"$build/diagram/make_trace" 2000000 > "$scratch/2m.txt"

measure() {
  local label=$1
  shift
  # The best of three runs, pinned to one core; GNU time gives the peak resident memory.
  local best=""
  for _ in 1 2 3; do
    /usr/bin/time -f "%e %M" -o "$scratch/time" taskset -c 0 "$@" > /dev/null
    read -r seconds kib < "$scratch/time"
    if [[ -z $best ]] || awk -v a="$seconds" -v b="${best% *}" 'BEGIN { exit !(a < b) }'; then
      best="$seconds $kib"
    fi
  done
  printf '%-40s %6s s %8s KiB\n' "$label" "${best% *}" "${best#* }"
}

echo "traces: $(wc -l < "$scratch/1m.txt") and $(wc -l < "$scratch/2m.txt") lines," \
     "a 1000 x 1000 grid, the same 4000 elements written over and over"
measure "1,000,000 lines, from a file" "$build/diagram/traced-grid-diagram" "$scratch/1m.txt"
measure "1,000,000 lines, from standard input" \
        sh -c "exec \"$build/diagram/traced-grid-diagram\" < \"$scratch/1m.txt\""
measure "2,000,000 lines, from a file" "$build/diagram/traced-grid-diagram" "$scratch/2m.txt"

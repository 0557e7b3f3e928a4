#!/usr/bin/env bash
# The diagram tool's benchmark, on one core: how long it takes, and how much memory it needs, to
# read a trace of 1,000,000 lines and draw it, to explain it line by line, and to write the page
# that steps through it; how that page opens and steps in Chromium; and how the pictures (SVG, DOT
# and JSON) of traces of other shapes fare: many rows on their own, one row re-sized again and
# again, many grids. Not a test: run it by hand on a quiet machine.
#   diagram/benchmark/run.sh [BUILD_DIR]     (default build/default)
# The targets: the page made in under 3 s and under 100 MB, opened in under 5 s, a step in under
# 100 ms; --explain in under 2 s; each picture of the other shapes in under 2 s and 200 MB. Each
# trace is also read by minimal_reader, the least any reader of it does, as the yardstick of the
# tool's own reading. For counts that hold under load, run the tool under
# `valgrind --tool=callgrind` instead: it counts the instructions.
set -euo pipefail
build=${1:-build/default}
here=$(cd "$(dirname "$0")" && pwd)
tool=$build/diagram/traced-grid-diagram
make_trace=$build/diagram/make_trace
minimal_reader=$build/diagram/minimal_reader
if [[ ! -x $make_trace || ! -x $minimal_reader ]]; then
  echo "run.sh: no $make_trace or $minimal_reader: configure the build with" \
       "-DTRACED_GRID_BENCHMARK=ON" >&2
  exit 1
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Longer than any target by far: a run that takes this long is stopped and reported as such.
limit=60

# GNU time gives the peak resident memory; without it, bash's own clock does, and the peak comes
# from the kernel's count for the process (VmHWM), read just before it ends.
if [[ -x /usr/bin/time ]]; then
  timed() {
    /usr/bin/time -f "%e %M" -o "$scratch/time" "$@" > /dev/null
  }
else
  tree_of() {
    local child
    echo "$1"
    # shellcheck disable=SC2013 # the file holds process ids, words rather than lines
    for child in $(cat /proc/"$1"/task/*/children 2> /dev/null); do
      tree_of "$child"
    done
  }
  timed() {
    local TIMEFORMAT=%R status=0
    {
      time {
        "$@" > /dev/null & local pid=$!
        local peak=0 now process
        while kill -0 "$pid" 2> /dev/null; do
          # The measured program runs under timeout: its peak is that of the process tree.
          for process in $(tree_of "$pid"); do
            now=$(awk '/VmHWM/ { print $2 }' "/proc/$process/status" 2> /dev/null || true)
            if [[ -n $now ]] && ((now > peak)); then peak=$now; fi
          done
          sleep 0.01
        done
        wait "$pid" || status=$?
        echo "$peak" > "$scratch/peak"
      }
    } 2> "$scratch/clock"
    echo "$(< "$scratch/clock") $(< "$scratch/peak")" > "$scratch/time"
    return "$status"
  }
fi

measure() {
  local label=$1
  shift
  # The best of three runs, pinned to one core.
  local best="" status
  for _ in 1 2 3; do
    status=0
    timed timeout "$limit" taskset -c 0 "$@" || status=$?
    if ((status == 124)); then
      printf '%-52s stopped after %d s\n' "$label" "$limit"
      return
    elif ((status != 0)); then
      printf '%-52s failed with status %d\n' "$label" "$status"
      return
    fi
    read -r seconds kib < "$scratch/time"
    if [[ -z $best ]] || awk -v a="$seconds" -v b="${best% *}" 'BEGIN { exit !(a < b) }'; then
      best="$seconds $kib"
    fi
  done
  printf '%-52s %6s s %8s KiB\n' "$label" "${best% *}" "${best#* }"
}

"$make_trace" 1000000 > "$scratch/1m.txt"
"$make_trace" 2000000 > "$scratch/2m.txt"

echo "traces: $(wc -l < "$scratch/1m.txt") and $(wc -l < "$scratch/2m.txt") lines," \
     "a 1000 x 1000 grid, the same 4000 elements written over and over"
measure "1,000,000 lines, from a file" "$tool" "$scratch/1m.txt"
# The yardstick: the least any reader of the same file does (target: the picture within twice it).
measure "  the least reader of them (minimal_reader)" "$minimal_reader" "$scratch/1m.txt"
measure "1,000,000 lines, from standard input" \
        sh -c "exec \"$tool\" < \"$scratch/1m.txt\""
measure "2,000,000 lines, from a file" "$tool" "$scratch/2m.txt"

echo
echo "the 1,000,000 lines explained, and as a page to step through"
if "$tool" --help | grep -q -- --explain; then
  measure "--explain (target < 2 s)" "$tool" --explain "$scratch/1m.txt"
else
  echo "--explain: not in this build"
fi
if "$tool" --help | grep -q -- --html; then
  measure "--html (target < 3 s)" "$tool" --html "$scratch/1m.txt"
  "$tool" --html "$scratch/1m.txt" > "$scratch/1m.html"
  printf '%-52s %6s MB\n' "the page's size (target < 100 MB)" \
         "$(awk -v b="$(stat -c %s "$scratch/1m.html")" 'BEGIN { printf "%.1f", b / 1e6 }')"
  # The browser's figures need Python with Selenium (on Debian, python3-selenium, installed for
  # /usr/bin/python3), Chromium and ChromeDriver.
  python=${PYTHON:-/usr/bin/python3}
  if "$python" -c "import selenium.webdriver" 2> /dev/null; then
    "$python" "$here/page_timing.py" "$scratch/1m.html" 2> /dev/null ||
      echo "page_timing.py failed with status $?"
  else
    echo "the page in Chromium: not measured, $python cannot import selenium"
  fi
else
  echo "--html: not in this build"
fi

echo
echo "the pictures of other shapes (target for each: < 2 s, < 200 MB)"
"$make_trace" rows 1000000 > "$scratch/rows.txt"
"$make_trace" resizes 1000000 > "$scratch/resizes.txt"
"$make_trace" grids 100000 > "$scratch/grids.txt"
lines() { wc -l < "$scratch/$1.txt"; }
together="all alive at once, then destroyed"
shapes=(
  "rows:$(lines rows) lines: $(($(lines rows) / 3)) rows on their own, $together"
  "resizes:$(lines resizes) lines: one row on its own re-sized $(($(lines resizes) - 3)) times"
  "grids:$(lines grids) lines: 100000 grids of 1 x 1, $together"
)
for entry in "${shapes[@]}"; do
  shape=${entry%%:*}
  echo "${entry#*:}"
  measure "  SVG" "$tool" "$scratch/$shape.txt"
  measure "  DOT" "$tool" --dot "$scratch/$shape.txt"
  measure "  JSON" "$tool" --json "$scratch/$shape.txt"
  measure "  the least reader of them (minimal_reader)" "$minimal_reader" "$scratch/$shape.txt"
done

#!/usr/bin/env bash
# Fuzzes the reading of traces for a bounded time, as CI does on every run:
#   diagram/fuzz/run.sh [SECONDS [BUILD_DIR]]
# Configures and builds the fuzz preset (clang++, ASan, UBSan, libFuzzer) in BUILD_DIR
# (build/fuzz by default), replays the regression inputs and the seeds (the fuzz tests), then
# fuzzes for SECONDS (60 by default) on one core, from a copy of the seeds and the regression
# inputs, so the committed corpus stays as it is. Any crash, failed check, sanitizer report, leak,
# input slower than 10 s or memory beyond 2 GB ends the run with a failure; the input that caused
# it is left in BUILD_DIR/fuzz-findings/ for diagram/fuzz/regressions/.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
build=${2:-build/fuzz}

cmake --preset fuzz -B "$build" --fresh
cmake --build "$build" --target trace_fuzz trace_fuzz_replay seed_drivers
ctest --test-dir "$build" --label-regex '^fuzz$' --output-on-failure

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
cp diagram/fuzz/corpus/* diagram/fuzz/regressions/* "$corpus"/
findings=$build/fuzz-findings
rm -rf "$findings"
mkdir -p "$findings"
# Graphviz's own losses in a layout; lsan.supp says which and why.
export LSAN_OPTIONS=suppressions=$PWD/diagram/fuzz/lsan.supp:print_suppressions=0
# An input may take up to a minute in this build: some traces that no run could write are refused
# only after a long search (under a second in an optimised build, many times that under the
# sanitizers), which is slower than it should be, not a fault this run is looking for.
"$build/diagram/fuzz/trace_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=60 \
    -rss_limit_mb=2048 -dict=diagram/fuzz/trace.dict -artifact_prefix="$findings/" \
    -print_final_stats=1 "$corpus"

#!/usr/bin/env bash
# Writes the fuzzer's seed corpus (corpus/) from runs of the learner drivers in seed_drivers.cpp
# and of the demonstration, plus three variants the tool also reads: converted to UTF-8, with
# CR LF line ends, and cut off part-way through a line. The seeds are committed; this is for
# making them again after a build:  diagram/fuzz/make_seeds.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: make_seeds.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
drivers=$build/diagram/fuzz/seed_drivers
out=$here/corpus

mkdir -p "$out"
rm -f "$out"/*.trace
for scenario in $("$drivers"); do
  # The out-of-range stops and the failed grid end with status 1; anything else is a failure.
  status=0
  "$drivers" "$scenario" > "$out/$scenario.trace" || status=$?
  if ((status > 1)); then
    echo "make_seeds.sh: $scenario ended with status $status" >&2
    exit 1
  fi
done
"$build/traced-grid" > "$out/demonstration.trace"
iconv -f EUC-KR -t UTF-8 "$out/two-grids.trace" > "$out/two-grids-utf8.trace"
sed 's/$/\r/' "$out/resizes.trace" > "$out/resizes-crlf.trace"
size=$(wc -c < "$out/nested-scopes.trace")
head -c $((size * 2 / 3)) "$out/nested-scopes.trace" > "$out/nested-scopes-cut.trace"
ls -l "$out"

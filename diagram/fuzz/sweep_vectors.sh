#!/bin/sh
# Runs a learner's driver of a vector of rows (or of grids) for every size from 2 to 12 and every
# stride of its re-sizes and accesses, and reads each trace with the diagram tool: prints each
# driver the tool refuses, and a count of those read. The same drivers run in-process, with what
# each line must mean, in tests/diagram_search_test.cpp; this one runs them as programs of their
# own, where the allocator starts fresh.
#   sweep_vectors.sh <source dir> <traced-grid-diagram> [work dir]
set -eu
source_dir=$1
tool=$2
work=${3:-$(mktemp -d)}
driver=$work/vector_driver
cat >"$work/vector_driver.cpp" <<'CPP'
#include <cstdlib>
#include <memory>
#include <vector>

#include "arrays.h"

// n rows of 2 re-sized by one stride and accessed by another (kind 0); n grids let go by a
// stride, then a row on its own (kind 1); n rows of 1 re-sized by a stride to a of the lengths
// from 2 by turns, then accessed by threes (kind 2).
int main(int argc, char** argv) {
  if (argc != 5) {
    return 2;
  }
  const int n = std::atoi(argv[1]);
  const int k = std::atoi(argv[2]);
  const int a = std::atoi(argv[3]);
  const int kind = std::atoi(argv[4]);
  if (kind == 2) {
    std::vector<std::unique_ptr<Array1D>> rows;
    for (int i = 0; i < n; ++i) rows.push_back(std::make_unique<Array1D>(1));
    for (int i = 0; i < n; ++i) rows[(i * k) % n]->Setlen(2 + i % a);
    for (int i = 0; i < n; ++i) (*rows[(i * 3) % n])[0] = i;
  } else if (kind == 0) {
    std::vector<std::unique_ptr<Array1D>> rows;
    for (int i = 0; i < n; ++i) rows.push_back(std::make_unique<Array1D>(2));
    for (int i = 0; i < n; ++i) rows[(i * k) % n]->Setlen(3 + i % 2);
    for (int i = 0; i < n; ++i) (*rows[(i * a) % n])[1] = i;
  } else {
    std::vector<std::unique_ptr<Array2D>> grids;
    for (int i = 0; i < n; ++i) grids.push_back(std::make_unique<Array2D>(2, 2));
    for (int i = 0; i < n; ++i) grids[(i * k) % n].reset();
    Array1D r(2);
    r[1] = 1;
  }
}
CPP
${CXX:-g++} -std=c++17 -O1 -I "$source_dir/src" -o "$driver" "$work/vector_driver.cpp"
read=0
refused=0
for n in 2 3 4 5 6 7 8 9 10 11 12; do
  k=1
  while [ "$k" -lt "$n" ]; do
    for kind in 0 1 2; do
      a=1
      while [ "$a" -lt "$n" ] && { [ "$kind" -ne 2 ] || [ "$a" -le 4 ]; }; do
        "$driver" "$n" "$k" "$a" "$kind" >"$work/trace"
        if "$tool" --json "$work/trace" >/dev/null 2>"$work/err"; then
          read=$((read + 1))
        else
          refused=$((refused + 1))
          echo "refused: n=$n resize stride=$k access stride=$a kind=$kind: $(head -1 "$work/err")"
        fi
        [ "$kind" -eq 1 ] && break  # a vector of grids has no accesses to order
        a=$((a + 1))
      done
    done
    k=$((k + 1))
  done
done
echo "$read read, $refused refused"
[ "$refused" -eq 0 ]

// A learner's driver with a long run: a grid of 200 rows of 4, every row written once and a few
// read back, so that the trace is far longer than the lines a page holds at once, and the grid
// far taller than a picture draws row by row.
#include <cstdio>
#include <iostream>

#include "arrays.h"
#include "trace_output.h"

namespace {

constexpr int kRows = 200;

void Run() {
  Array2D grid(kRows, 4);
  for (int k = 0; k < kRows; ++k) {
    std::printf("-  k:%d   p:%d   cnt:%d\n", k, k % 4, k);
    grid[k][k % 4] = k;
    std::printf("=\n");
  }
  for (const int k : {24, 100, 199}) {
    std::printf("printf   arr[%d][%d]   :  %d\n\n", k, k % 4, grid[k][k % 4]);
  }
}

}  // namespace

int main() { return RunTraced(Run); }

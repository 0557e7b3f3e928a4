// A learner's driver that runs off the end of a grid: a loop over one row too many stops at the
// row index equal to the row count, with nothing destroyed after.
#include <cstdio>

#include "arrays.h"
#include "trace_output.h"

namespace {

void Run() {
  Array2D grid(3, 2);
  Array1D spare(2);
  int counter = 0;
  for (int k = 0; k <= 3; ++k) {  // one row too many
    std::printf("-  k:%d   p:0   cnt:%d\n", k, counter);
    grid[k][0] = counter;
    std::printf("=\n");
    ++counter;
  }
}

}  // namespace

int main() { return RunTraced(Run); }

// A learner's driver that says what it is doing in lines of its own between the trace lines, as
// learners do: those lines are not trace lines, and every view of the trace must count and skip
// them alike.
#include <cstdio>

#include "arrays.h"
#include "trace_output.h"

namespace {

void Run() {
  std::printf("making a 2 x 3 grid\n");
  Array2D grid(2, 3);
  std::printf("grid made, now writing\n");
  int counter = 0;
  for (int p = 0; p < 3; ++p) {
    std::printf("-  k:1   p:%d   cnt:%d\n", p, counter);
    grid[1][p] = counter;
    std::printf("=\n");
    ++counter;
  }
  std::printf("a row of my own:\n");
  Array1D mine(2);
  std::printf("-  k:0   p:1   cnt:%d\n", counter);
  mine[1] = counter;
  std::printf("=\n");
  std::printf("bye\n");
}

}  // namespace

int main() { return RunTraced(Run); }

// A learner's driver that stores a value without saying so (no "-  k:" or "=" lines around the
// store), then reads it back the way the demonstration does: the trace shows the value first
// when it is read, so the page must call that read "first shown", and call only the stores it
// sees, and a value read back that differs from the one seen before, a change.
#include <cstdio>

#include "arrays.h"
#include "trace_output.h"

namespace {

void Run() {
  Array2D grid(2, 2);
  grid[0][1] = 5;
  std::printf("printf   arr[%d][%d]   :  %d\n\n", 0, 1, grid[0][1]);
  std::printf("-  k:%d   p:%d   cnt:%d\n", 1, 0, 8);
  grid[1][0] = 8;
  std::printf("=\n");
  grid[0][1] = 6;
  std::printf("printf   arr[%d][%d]   :  %d\n\n", 0, 1, grid[0][1]);
}

}  // namespace

int main() { return RunTraced(Run); }

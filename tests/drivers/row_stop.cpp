// A learner's driver that counts down past the start of a row on its own: element -1 stops it,
// while a grid is alive beside the row.
#include <cstdio>

#include "arrays.h"
#include "trace_output.h"

namespace {

void Run() {
  Array2D grid(2, 2);
  Array1D row(3);
  int counter = 0;
  for (int p = 2; p >= -1; --p) {
    std::printf("-  k:0   p:%d   cnt:%d\n", p, counter);
    row[p] = counter;
    std::printf("=\n");
    ++counter;
  }
}

}  // namespace

int main() { return RunTraced(Run); }

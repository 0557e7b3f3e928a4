// A learner's driver with a grid of more rows than a picture draws one by one (14), written in its
// first, middle and last rows, next to a short grid of 2.
#include <cstdio>

#include "arrays.h"
#include "trace_output.h"

namespace {

void Run() {
  Array2D tall(14, 2);
  Array2D shortGrid(2, 2);
  int counter = 0;
  for (const int k : {0, 6, 13}) {
    std::printf("-  k:%d   p:1   cnt:%d\n", k, counter);
    tall[k][1] = counter;
    std::printf("=\n");
    ++counter;
  }
  std::printf("-  k:1   p:0   cnt:%d\n", counter);
  shortGrid[1][0] = counter;
  std::printf("=\n");
}

}  // namespace

int main() { return RunTraced(Run); }

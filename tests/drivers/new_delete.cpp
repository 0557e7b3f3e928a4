// A learner's driver that makes its objects with new and gives them back with delete: a grid on the
// heap (not on the stack like the demonstration's), a row on the heap deleted while the grid
// lives, then the grid deleted before a stack row is made.
#include <cstdio>

#include "arrays.h"
#include "trace_output.h"

namespace {

void Run() {
  auto* grid = new Array2D(2, 2);
  auto* row = new Array1D(3);
  std::printf("-  k:0   p:1   cnt:0\n");
  (*grid)[0][1] = 1;
  std::printf("=\n");
  std::printf("-  k:0   p:2   cnt:1\n");
  (*row)[2] = 2;
  std::printf("=\n");
  delete row;
  std::printf("------------------------------------\n");
  delete grid;
  Array1D last(2);
  std::printf("-  k:0   p:0   cnt:2\n");
  last[0] = 3;
  std::printf("=\n");
}

}  // namespace

int main() { return RunTraced(Run); }

// A learner's driver with two grids of different shapes: one made in an inner scope and destroyed
// before the second is made (so the second may be built where the first was), and two that live
// side by side, written and read through each other's values.
#include <cstdio>
#include <iostream>

#include "arrays.h"
#include "trace_output.h"

namespace {

void Fill(Array2D& grid, int rows, int cols, int& counter) {
  for (int k = 0; k < rows; ++k) {
    for (int p = 0; p < cols; ++p) {
      std::printf("-  k:%d   p:%d   cnt:%d\n", k, p, counter);
      grid[k][p] = counter;
      std::printf("=\n");
      ++counter;
    }
  }
}

void Run() {
  int counter = 0;
  {
    Array2D first(2, 2);
    Fill(first, 1, 2, counter);
  }  // first goes here, before the others are made
  Array2D small(2, 3);
  Array2D wide(3, 5);
  Fill(small, 2, 2, counter);
  Fill(wide, 1, 3, counter);
  std::printf("------------------------------------\n");
  const int fromSmall = small[1][1];
  std::printf("printf   arr[1][1]   :  %d\n\n", fromSmall);
  const int fromWide = wide[0][2];
  std::cout << "cout     arr[0][2]   :  " << fromWide << std::endl;
  std::printf("------------------------------------\n");
}

}  // namespace

int main() { return RunTraced(Run); }

// The demonstration: a 4 x 4 grid, its 2 x 2 corner filled with 0 to 3, element [1][1] read
// back once through printf and once through std::cout, then the grid torn down, all in the trace.
#include <cstdio>
#include <iostream>

#include "arrays.h"
#include "trace_output.h"

namespace {

void RunDemonstration() {
  Array2D grid(4, 4);

  int counter = 0;
  for (int k = 0; k < 2; ++k) {
    for (int p = 0; p < 2; ++p) {
      std::printf("-  k:%d   p:%d   cnt:%d\n", k, p, counter);
      grid[k][p] = counter;
      std::printf("=\n");
      ++counter;
    }
  }
  std::printf("------------------------------------\n");

  const int readForPrintf = grid[1][1];
  std::printf("printf   arr[1][1]   :  %d\n\n", readForPrintf);

  // Read before the line starts: operands of << are evaluated left to right, so a read inside the
  // chain would print its two trace lines in the middle of the "cout" line.
  const int readForCout = grid[1][1];
  std::cout << "cout     arr[1][1]   :  " << readForCout << std::endl;

  std::printf("------------------------------------\n");
}  // The grid goes here: its destructor line, then its rows' lines.

}  // namespace

int main() { return RunTraced(RunDemonstration); }

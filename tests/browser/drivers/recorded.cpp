// A learner's driver for a recorded run, in straight lines. Each statement that prints notes in a
// comment how many lines it prints ("out: K") and, where it stores, what it stores: the tests read
// these notes, not the recorder, to know which line of this file each trace line comes from and
// what each element holds. A comment that holds </script> stays text on the page.
#include <cstdio>
#include <iostream>

#include "arrays.h"

int main() {
  Array2D grid(2, 3);                         // out: 8
  grid[1][2] = 7;                             // out: 2; holds [1][2] 7
  grid[0][0] = -4;                            // out: 2; holds [0][0] -4
  std::printf("read back %d\n", grid[1][2]);  // out: 3
  Array1D own(2);                             // out: 2
  own[1] = 12;                                // out: 1; holds own[1] 12
  grid[0][0] = grid[1][2] + own[1];           // out: 5; holds [0][0] 19
  std::cout << "done" << std::endl;           // out: 1
}  // out: 4

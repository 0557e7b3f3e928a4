// A learner's driver for a recorded run that ends out of range: two grids side by side, a row
// on its own re-sized by hand, and an index one past the end. As in recorded.cpp, each statement
// notes how many lines it prints and what it stores, for the tests to check the recorder by.
#include <cstdio>

#include "arrays.h"

int main() {
  Array1D own(1);                    // out: 2
  own.Setlen(3);                     // out: 1
  own[2] = 30;                       // out: 1; holds own[2] 30
  Array2D small(2, 1);               // out: 8
  small[1][0] = own[2] - 1;          // out: 3; holds [1][0] 29
  std::printf("%d\n", small[1][0]);  // out: 3
  own[0] = small[1][0] * 2;          // out: 3; holds own[0] 58
  small[0][1] = 5;                   // out: 3
}

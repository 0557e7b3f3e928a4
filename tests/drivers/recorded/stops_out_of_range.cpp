// A grid whose row is asked for an element past its end: the program stops there, and no
// destructor line follows.
#include <cstdio>

#include "arrays.h"
#include "trace_output.h"
#include "truth.h"

using truth::kAny;

namespace {

void Run() {
  truth::Lines(__LINE__ + 1, {kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny});
  Array2D grid(2, 2);
  truth::Lines(__LINE__ + 1, {&grid});
  Array1D& row = grid[0];
  truth::Lines(__LINE__ + 1, {&grid, &row});
  grid[0][1] = 3;
  truth::Lines(__LINE__ + 1, {&grid, &row, &row});
  grid[0][2] = 4;
}

}  // namespace

int main() { return RunTraced(Run); }

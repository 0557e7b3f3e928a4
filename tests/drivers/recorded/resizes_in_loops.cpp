// Re-sizes in loops: a row on its own grown and shrunk, with a write after each re-size, and each
// row of a grid re-sized through the grid.
#include <cstdio>

#include "arrays.h"
#include "trace_output.h"
#include "truth.h"

using truth::kAny;
using truth::kOwnLine;

namespace {

void Run() {
  truth::Lines(__LINE__ + 1, {kAny, kAny});
  Array1D row(1);
  for (int n = 2; n <= 6; n += 2) {
    truth::Lines(__LINE__ + 1, {&row});
    row.Setlen(n);
    truth::Lines(__LINE__ + 1, {&row});
    int& element = row[n - 1];
    element = n * 10;
    truth::Value(&element, n * 10);
  }
  truth::Lines(__LINE__ + 1, {kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny});
  Array2D grid(3, 2);
  Array1D* rows[3] = {};
  for (int k = 0; k < 3; ++k) {
    truth::Lines(__LINE__ + 1, {&grid});
    rows[k] = &grid[k];
  }
  for (int k = 0; k < 3; ++k) {
    truth::Lines(__LINE__ + 1, {&grid, rows[k]});
    grid[k].Setlen(k + 3);
    truth::Lines(__LINE__ + 1, {&grid, rows[k]});
    int& element = grid[k][k];
    element = k + 1;
    truth::Value(&element, k + 1);
  }
  truth::Lines(__LINE__ + 1, {kOwnLine});
  std::printf("------------------------------------\n");
  truth::Lines(__LINE__ + 1, {&grid, rows[2], rows[1], rows[0], &row});
}

}  // namespace

int main() { return RunTraced(Run); }

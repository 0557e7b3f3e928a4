// A learner's driver that re-sizes: a grid whose rows are re-sized through the grid, one row made
// shorter and one longer, values written before and after (a re-size gives fresh, zeroed storage),
// and a row on its own re-sized a dozen times, so that it has held more blocks than a picture
// shows one by one.
#include <cstdio>

#include "arrays.h"
#include "trace_output.h"

namespace {

void Run() {
  Array2D grid(3, 2);
  std::printf("-  k:1   p:1   cnt:0\n");
  grid[1][1] = 5;
  std::printf("=\n");
  grid[1].Setlen(4);
  grid[2].Setlen(1);
  std::printf("-  k:1   p:3   cnt:1\n");
  grid[1][3] = 6;
  std::printf("=\n");
  const int back = grid[1][1];
  std::printf("printf   arr[1][1]   :  %d\n\n", back);

  Array1D row(1);
  for (int n = 2; n <= 13; ++n) {
    row.Setlen(n);
  }
  std::printf("-  k:0   p:12   cnt:2\n");
  row[12] = 7;
  std::printf("=\n");
}

}  // namespace

int main() { return RunTraced(Run); }

// Writes a long trace for the diagram tool's benchmark: a grid of ROWS x COLS, then the driver's
// write pattern over and over, on the first four columns, until the trace has LINES lines. The
// objects, and the elements written, stay the same however long the trace is, so the tool's
// memory should too.
//   make_trace LINES [ROWS COLS]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "arrays.h"

int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape): a bad number ends it
  if (argc != 2 && argc != 4) {
    std::fprintf(stderr, "usage: make_trace LINES [ROWS COLS]\n");
    return 2;
  }
  const long lines = std::stol(argv[1]);
  const int rows = argc == 4 ? std::stoi(argv[2]) : 1000;
  const int cols = argc == 4 ? std::stoi(argv[3]) : 1000;
  Array2D grid(rows, cols);
  long written = 2L * rows + 2 + rows;
  int counter = 0;
  // Four lines for each write; the destructor lines, 1 + rows, come at the end.
  while (written + 4 + 1 + rows <= lines) {
    const int k = counter % rows;
    const int p = (counter / rows) % (cols < 4 ? cols : 4);
    std::printf("-  k:%d   p:%d   cnt:%d\n", k, p, counter);
    grid[k][p] = counter;
    std::printf("=\n");
    ++counter;
    written += 4;
  }
  for (; written + 1 + rows < lines; ++written) {
    std::printf("------------------------------------\n");
  }
  return 0;
}

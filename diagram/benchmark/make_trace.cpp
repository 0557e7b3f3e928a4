// Writes a long trace for the diagram tool's benchmark, in one of these shapes:
//   make_trace [grid] LINES [ROWS COLS]
//       a grid of ROWS x COLS (1000 x 1000 unless given), then the driver's write pattern over and
//       over, on the first four columns, until the trace has LINES lines. The objects, and the
//       elements written, stay the same however long the trace is, so the tool's memory should
//       too.
//   make_trace rows LINES
//       rows on their own: as many as LINES lines hold (three lines each: two to make it, one to
//       destroy it) made one after another and all alive at once, then destroyed last to first.
//   make_trace resizes LINES
//       one row on its own, re-sized again and again (one line each) until the trace has LINES
//       lines: every re-size is a block made and one given back, often at the same address.
//   make_trace grids COUNT [ROWS COLS]
//       COUNT grids of ROWS x COLS (1 x 1 unless given), all alive at once, then destroyed last to
//       first.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "arrays.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: make_trace [grid] LINES [ROWS COLS]\n"
               "       make_trace rows LINES\n"
               "       make_trace resizes LINES\n"
               "       make_trace grids COUNT [ROWS COLS]\n");
  return 2;
}

void WriteOverAGrid(long lines, int rows, int cols) {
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
}

void RowsOnTheirOwn(long lines) {
  const long count = lines / 3;
  std::vector<std::unique_ptr<Array1D>> rows;
  rows.reserve(static_cast<std::size_t>(count));
  for (long i = 0; i < count; ++i) {
    rows.push_back(std::make_unique<Array1D>(2));
  }
  while (!rows.empty()) {
    rows.pop_back();
  }
}

void ResizeOneRow(long lines) {
  Array1D row;
  // Two lines make the row and one destroys it; every other line is a re-size.
  for (long written = 3; written < lines; ++written) {
    row.Setlen(1 + static_cast<int>(written % 4));
  }
}

void ManyGrids(long count, int rows, int cols) {
  std::vector<std::unique_ptr<Array2D>> grids;
  grids.reserve(static_cast<std::size_t>(count));
  for (long i = 0; i < count; ++i) {
    grids.push_back(std::make_unique<Array2D>(rows, cols));
  }
  while (!grids.empty()) {
    grids.pop_back();
  }
}

}  // namespace

int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape): a bad number ends it
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  std::string_view shape = "grid";
  if (!arguments.empty() && arguments[0].find_first_not_of("0123456789") != std::string::npos) {
    shape = arguments[0];
    arguments.erase(arguments.begin());
  }
  const bool sized = arguments.size() == 3;
  if (arguments.size() != 1 && !(sized && (shape == "grid" || shape == "grids"))) {
    return Usage();
  }
  const long number = std::stol(std::string(arguments[0]));
  const auto count = [&](std::size_t i, int otherwise) {
    return sized ? std::stoi(std::string(arguments[i])) : otherwise;
  };
  if (shape == "grid") {
    WriteOverAGrid(number, count(1, 1000), count(2, 1000));
  } else if (shape == "rows") {
    RowsOnTheirOwn(number);
  } else if (shape == "resizes") {
    ResizeOneRow(number);
  } else if (shape == "grids") {
    ManyGrids(number, count(1, 1), count(2, 1));
  } else {
    return Usage();
  }
  return FinishOutput(EXIT_SUCCESS);
}

// Small drivers of the kind a learner writes against the traced classes, one per scenario, named
// on the command line. Their traces are the fuzzer's seeds: real runs, so every mutation starts
// from a trace the tool must read. `seed_drivers NAME` prints the trace of scenario NAME;
// `seed_drivers` alone lists the names.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

#include "arrays.h"
#include "trace_output.h"

namespace {

// The demonstration's way of storing a value, so that the trace shows the value too.
void Store(Array2D& grid, int k, int p, int value) {
  std::printf("-  k:%d   p:%d   cnt:%d\n", k, p, value);
  grid[k][p] = value;
  std::printf("=\n");
}

void ReadWithPrintf(Array2D& grid, int k, int p) {
  const int value = grid[k][p];
  std::printf("printf   arr[%d][%d]   :  %d\n\n", k, p, value);
}

void ReadWithCout(Array2D& grid, int k, int p) {
  const int value = grid[k][p];
  std::cout << "cout     arr[" << k << "][" << p << "]   :  " << value << std::endl;
}

// Two grids of different shapes side by side, both written and read.
void TwoGrids() {
  Array2D a(2, 3);
  Array2D b(3, 2);
  Store(a, 0, 2, 7);
  Store(b, 2, 1, 8);
  Store(a, 1, 0, 9);
  std::printf("------------------------------------\n");
  ReadWithPrintf(a, 0, 2);
  ReadWithCout(b, 2, 1);
}

// Rows made on their own, written straight through their own operator[], then a grid after them.
void RowsOnTheirOwn() {
  Array1D first(3);
  Array1D second(5);
  first[0] = 1;
  second[4] = 2;
  first[2] = first[0] + second[4];
  Array2D grid(2, 2);
  Store(grid, 1, 1, first[2]);
  second[1] = grid[1][1];
}

// Re-sizes: a row on its own, and a grid's rows through the grid, each used after.
void Resizes() {
  Array1D row(2);
  row[1] = 4;
  row.Setlen(6);
  row[5] = 5;
  Array2D grid(3, 2);
  grid[1].Setlen(4);
  Store(grid, 1, 3, 6);
  grid[0].Setlen(0);
  grid[2].Setlen(1);
  Store(grid, 2, 0, 7);
  row.Setlen(1);
  row[0] = grid[1][3];
}

// Objects on the heap, deleted in the order they were made.
void NewDeleteInOrder() {
  auto* grid = new Array2D(2, 2);
  auto* row = new Array1D(3);
  Store(*grid, 0, 1, 3);
  (*row)[2] = 4;
  delete grid;
  delete row;
}

// Objects on the heap, deleted last made first, with one on the stack around them.
void NewDeleteReversed() {
  Array1D local(1);
  auto* row = new Array1D(2);
  auto* grid = new Array2D(2, 3);
  local[0] = 1;
  Store(*grid, 1, 2, 5);
  (*row)[1] = 6;
  delete row;
  Store(*grid, 0, 0, 7);
  delete grid;
  auto* again = new Array2D(1, 1);  // may well land where the first grid's blocks were
  Store(*again, 0, 0, 8);
  delete again;
}

// Scopes inside scopes: objects that go at each closing brace, and new ones made after.
void NestedScopes() {
  Array2D outer(2, 2);
  Store(outer, 0, 0, 1);
  {
    Array1D inner(3);
    inner[1] = 2;
    {
      Array2D innermost(1, 2);
      Store(innermost, 0, 1, 3);
    }
    inner.Setlen(2);
    inner[1] = 4;
  }
  {
    Array2D next(2, 1);
    Store(next, 1, 0, 5);
  }
  ReadWithPrintf(outer, 0, 0);
}

// The shapes at the edges: no rows, one row (row 1's address is still printed), rows of nothing.
void EdgeShapes() {
  Array2D none(0, 3);
  Array2D one(1, 1);
  Array2D empty(2, 0);
  Store(one, 0, 0, 9);
  empty[1].Setlen(1);
  Store(empty, 1, 0, 10);
  Array1D nothing(0);
  nothing.Setlen(2);
  nothing[1] = 11;
}

// Objects deleted and made again of the same size, which the allocator is free to put where the
// ones before were: rows, their storage and a grid at addresses given back.
void Reuse() {
  auto* row = new Array1D(2);
  (*row)[1] = 1;
  delete row;
  auto* again = new Array1D(2);
  (*again)[0] = 2;
  delete again;
  auto* grid = new Array2D(2, 2);
  Store(*grid, 1, 1, 3);
  delete grid;
  auto* next = new Array2D(2, 2);
  Store(*next, 0, 1, 4);
  delete next;
}

// Shapes past what the picture draws in full: a grid of 12 rows, a row of 12 elements.
void LargeShapes() {
  Array2D grid(12, 3);
  Store(grid, 0, 0, 1);
  Store(grid, 6, 2, 2);
  Store(grid, 11, 1, 3);
  Array1D row(12);
  for (int i = 0; i < 12; i += 5) {
    row[i] = i;
  }
  row[11] = grid[6][2];
}

// A learner's own output among the trace lines, which the tool skips (quotes, a backslash and a
// tab among them, which the JSON and the page must escape).
void OwnOutput() {
  std::printf("making the grid\n");
  Array2D grid(2, 2);
  std::printf("grid made, sum so far: %d\n", 0);
  Store(grid, 1, 0, 12);
  std::printf("\n= done =\n");
  std::printf("\"cnt\":\t%d \\ of \"%s\"\n", 12, "grid");
  ReadWithCout(grid, 1, 0);
  std::printf("bye\n");
}

// A re-size that fails while the grid makes its rows: the rows go again, the grid is never made.
void FailedGrid() {
  Array1D before(1);
  before[0] = 1;
  Array2D grid(2, -1);
}

// The out-of-range stops, one per run: the index below 0 and the index at the length, in a row on
// its own, in a grid's row and in a grid.
void StopRowBelow() {
  Array1D row(3);
  row[0] = 1;
  row[-1] = 2;
}

void StopRowAtLength() {
  Array1D row(3);
  row[2] = 1;
  row[3] = 2;
}

void StopGridRowBelow() {
  Array2D grid(2, 2);
  Store(grid, 0, 0, 1);
  Store(grid, 1, -1, 2);
}

void StopGridRowAtLength() {
  Array2D grid(2, 3);
  Store(grid, 1, 2, 1);
  Store(grid, 1, 3, 2);
}

void StopGridBelow() {
  Array2D grid(3, 1);
  Store(grid, 2, 0, 1);
  ReadWithPrintf(grid, -1, 0);
}

void StopGridAtLength() {
  Array2D a(2, 2);
  Array2D b(2, 2);
  Store(b, 1, 1, 1);
  Store(a, 2, 0, 2);
}

struct Scenario {
  const char* name;
  void (*run)();
};

constexpr Scenario kScenarios[] = {
    {"two-grids", TwoGrids},
    {"rows-on-their-own", RowsOnTheirOwn},
    {"resizes", Resizes},
    {"new-delete-in-order", NewDeleteInOrder},
    {"new-delete-reversed", NewDeleteReversed},
    {"nested-scopes", NestedScopes},
    {"edge-shapes", EdgeShapes},
    {"reuse", Reuse},
    {"large-shapes", LargeShapes},
    {"own-output", OwnOutput},
    {"failed-grid", FailedGrid},
    {"stop-row-below", StopRowBelow},
    {"stop-row-at-length", StopRowAtLength},
    {"stop-grid-row-below", StopGridRowBelow},
    {"stop-grid-row-at-length", StopGridRowAtLength},
    {"stop-grid-below", StopGridBelow},
    {"stop-grid-at-length", StopGridAtLength},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2) {
    for (const Scenario& scenario : kScenarios) {
      if (std::strcmp(argv[1], scenario.name) == 0) {
        return RunTraced(scenario.run);
      }
    }
  }
  for (const Scenario& scenario : kScenarios) {
    std::printf("%s\n", scenario.name);
  }
  return argc == 1 ? 0 : 2;
}

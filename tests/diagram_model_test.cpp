// Reading traces into the model of their objects. The traces come from the traced classes
// themselves, so the addresses the model finds are checked against the real objects.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "arrays.h"
#include "child_process.h"
#include "stdout_capture.h"
#include "trace_lines.h"
#include "trace_model.h"
#include "trace_text.h"

namespace {

using trace::Address;
using trace::TraceModel;

// The model of `text` at `moment`, with what the reading found besides.
struct Read {
  TraceModel model;
  trace::ReadSummary summary;
};

Read ReadTrace(const std::string& text, trace::Moment moment = {}) {
  std::istringstream input(text);
  Read read{TraceModel(moment), {}};
  read.summary = trace::ReadInto(input, read.model);
  return read;
}

// The addresses of a grid's objects, taken from the objects themselves while they are made.
struct GridAddresses {
  Address grid = 0;
  std::vector<Address> rows;
  std::vector<Address> storage;  // each row's storage after the re-size, where it has elements
};

GridAddresses AddressesOf(Array2D& grid, int rows, int cols) {
  GridAddresses found{RealAddress(&grid), {}, {}};
  for (int k = 0; k < rows; ++k) {
    found.rows.push_back(RealAddress(&grid[k]));
    if (cols > 0) {
      found.storage.push_back(RealAddress(&grid[k][0]));
    }
  }
  return found;
}

const trace::Block& CurrentBlock(const TraceModel& model, std::size_t row) {
  return model.blocks().at(model.rows().at(row).block);
}

TEST(TraceModel, FindsTheProgramsGridRowsStorageValuesAndReusedBlocks) {
  const ChildResult run = RunProgram(TRACED_GRID_EXECUTABLE, Destination::Pipe);
  ASSERT_TRUE(run.exited);
  const std::vector<std::string> lines = SplitLines(run.out);
  ASSERT_EQ(lines.size(), 44U);
  const Read read = ReadTrace(run.out);
  const TraceModel& model = read.model;

  EXPECT_EQ(model.shownLine(), 39);  // the last line before the destructor lines
  EXPECT_EQ(read.summary.skipped, 0);
  EXPECT_FALSE(model.stop());
  ASSERT_EQ(model.grids().size(), 1U);
  const trace::Grid& grid = model.grids()[0];
  EXPECT_EQ(grid.rowCount, 4);
  EXPECT_EQ(grid.rowSize, sizeof(Array1D));
  ASSERT_EQ(model.rows().size(), 4U);
  for (std::size_t j = 0; j < 4; ++j) {
    SCOPED_TRACE("row " + std::to_string(j));
    const trace::Row& row = model.rows()[j];
    EXPECT_EQ(row.grid, 0U);
    EXPECT_EQ(row.address, grid.firstRow + j * sizeof(Array1D));
    EXPECT_EQ(row.length, 4);
    EXPECT_FALSE(row.destroyedAt);
    // Line 2, 4, 6 or 8: the row and the storage it was made with, given back at its re-size.
    const auto made = MatchTrace(kRowObjectLine, lines.at(1 + 2 * j));
    ASSERT_TRUE(made);
    EXPECT_EQ(row.address, made->at(0));
    ASSERT_EQ(row.released.size(), 1U);
    const trace::Block& first = model.blocks().at(row.released[0]);
    EXPECT_EQ(first.length, 0);
    EXPECT_EQ(first.address, made->at(1));
    EXPECT_EQ(first.releasedAt, static_cast<int>(11 + j));  // the re-size lines 11 to 14
  }
  // Rows 0 and 1 are used, so their storage shows; rows 2 and 3 are never accessed.
  const trace::Block& row0 = CurrentBlock(model, 0);
  const trace::Block& row1 = CurrentBlock(model, 1);
  const auto element00 = MatchTrace("operator[1]   %x    0   len:4", lines.at(16));
  const auto element10 = MatchTrace("operator[1]   %x    0   len:4", lines.at(24));
  ASSERT_TRUE(element00 && element10);
  EXPECT_EQ(row0.address, element00->at(0));
  EXPECT_EQ(row1.address, element10->at(0));
  EXPECT_EQ(row0.values, (std::map<std::int32_t, std::int32_t>{{0, 0}, {1, 1}}));
  EXPECT_EQ(row1.values, (std::map<std::int32_t, std::int32_t>{{0, 2}, {1, 3}}));
  EXPECT_FALSE(CurrentBlock(model, 2).address);
  EXPECT_FALSE(CurrentBlock(model, 3).address);
  // A block that sits where a block was given back reuses it; the run's allocator decides which.
  for (std::size_t j = 0; j < 2; ++j) {
    const trace::Block& block = CurrentBlock(model, j);
    std::optional<std::size_t> sameAddress;
    for (std::size_t b = 0; b < model.blocks().size(); ++b) {
      if (model.blocks()[b].releasedAt && model.blocks()[b].address == block.address) {
        sameAddress = b;
      }
    }
    EXPECT_EQ(block.reuses, sameAddress) << "row " << j;
  }
}

TEST(TraceModel, DestructorLinesDestroyTheGridThenItsRowsLastToFirst) {
  const ChildResult run = RunProgram(TRACED_GRID_EXECUTABLE, Destination::Pipe);
  ASSERT_TRUE(run.exited);
  struct Case {
    int afterLine;
    bool gridDestroyed;
    std::vector<bool> rowsDestroyed;
  };
  for (const Case& c : std::vector<Case>{{39, false, {false, false, false, false}},
                                         {40, true, {false, false, false, false}},
                                         {42, true, {false, false, true, true}},
                                         {44, true, {true, true, true, true}}}) {
    SCOPED_TRACE("after line " + std::to_string(c.afterLine));
    const Read read = ReadTrace(run.out, {c.afterLine});
    ASSERT_EQ(read.model.rows().size(), 4U);
    EXPECT_EQ(read.model.grids().at(0).destroyedAt.has_value(), c.gridDestroyed);
    for (std::size_t j = 0; j < 4; ++j) {
      const trace::Row& row = read.model.rows()[j];
      EXPECT_EQ(row.destroyedAt.has_value(), c.rowsDestroyed[j]) << "row " << j;
      EXPECT_EQ(CurrentBlock(read.model, j).releasedAt.has_value(), c.rowsDestroyed[j]);
    }
  }
}

TEST(TraceModel, RowsOnTheirOwnAreDestroyedLastMadeFirst) {
  Address first = 0;
  Address second = 0;
  const std::string text = CaptureStdout([&] {
    const Array1D a(1);
    const Array1D b(2);
    first = RealAddress(&a);
    second = RealAddress(&b);
  });
  const Read read = ReadTrace(text, {5});  // after the first destructor line
  ASSERT_EQ(read.model.rows().size(), 2U);
  EXPECT_EQ(read.model.rows()[0].address, first);
  EXPECT_EQ(read.model.rows()[1].address, second);
  EXPECT_FALSE(read.model.rows()[0].grid);
  EXPECT_FALSE(read.model.rows()[0].destroyedAt);
  EXPECT_EQ(read.model.rows()[1].destroyedAt, 5);
}

TEST(TraceModel, ReadsAnyGridShapeAndTheValuesADriverWritesAndReads) {
  struct Shape {
    int rows;
    int cols;
  };
  for (const Shape shape : {Shape{0, 3}, Shape{3, 0}, Shape{1, 2}, Shape{300, 2}}) {
    SCOPED_TRACE(std::to_string(shape.rows) + " x " + std::to_string(shape.cols));
    GridAddresses real;
    const std::string text = CaptureStdout([&] {
      Array2D grid(shape.rows, shape.cols);
      real = AddressesOf(grid, shape.rows, shape.cols);
      for (int k = 0; k < shape.rows && shape.cols > 0; ++k) {
        std::printf("-  k:%d   p:%d   cnt:%d\n", k, shape.cols - 1, 7 * k);
        grid[k][shape.cols - 1] = 7 * k;
        std::printf("=\n");
      }
    });
    const Read read = ReadTrace(text);
    ASSERT_EQ(read.model.grids().size(), 1U);
    const trace::Grid& grid = read.model.grids()[0];
    EXPECT_EQ(grid.address, real.grid);
    EXPECT_EQ(grid.rowCount, shape.rows);
    EXPECT_EQ(grid.rowSize, sizeof(Array1D));
    ASSERT_EQ(read.model.rows().size(), static_cast<std::size_t>(shape.rows));
    for (std::size_t k = 0; k < real.rows.size(); ++k) {
      EXPECT_EQ(read.model.rows()[k].address, real.rows[k]);
      EXPECT_EQ(read.model.rows()[k].length, shape.cols);
      const trace::Block& block = CurrentBlock(read.model, k);
      if (shape.cols > 0) {
        EXPECT_EQ(block.address, real.storage.at(k));
        EXPECT_EQ(
            block.values,
            (std::map<std::int32_t, std::int32_t>{{shape.cols - 1, 7 * static_cast<int>(k)}}));
      }
    }
  }
}

// A bad index stops the process; the model says where the access would have landed.
struct StopCase {
  const char* name;
  std::function<void()> body;
  bool inGrid;
  std::int32_t index;
  std::int32_t length;
};

const std::vector<StopCase>& StopCases() {
  static const std::vector<StopCase> cases = {
      {"RowMinusOne",
       [] {
         Array1D row(2);
         row[-1] = 1;
       },
       false, -1, 2},
      {"RowAtLength",
       [] {
         Array1D row(2);
         row[2] = 1;
       },
       false, 2, 2},
      {"GridMinusOne",
       [] {
         Array2D grid(2, 3);
         grid[-1][0] = 1;
       },
       true, -1, 2},
      {"GridAtLength",
       [] {
         Array2D grid(2, 3);
         grid[2][0] = 1;
       },
       true, 2, 2},
      {"EmptyGrid",
       [] {
         Array2D grid(0, 3);
         grid[0][0] = 1;
       },
       true, 0, 0},
      {"RowOfAGridWithoutColumns",
       [] {
         Array2D grid(2, 0);
         grid[1][0] = 1;
       },
       false, 0, 0},
  };
  return cases;
}

[[maybe_unused]] const bool kRegistered = [] {
  for (const StopCase& c : StopCases()) {
    RegisterChildBody(c.name, c.body);
  }
  return true;
}();

TEST(TraceModel, AtAnOutOfRangeStopShowsWhereTheBadAccessWouldHaveLanded) {
  for (const StopCase& c : StopCases()) {
    SCOPED_TRACE(c.name);
    const ChildResult child = RunInChild(Destination::Pipe, c.name);
    const Read read = ReadTrace(child.out);
    const std::vector<std::string> lines = SplitLines(child.out);
    ASSERT_TRUE(read.model.stop());
    const trace::BadAccess& stop = *read.model.stop();
    EXPECT_EQ(read.model.shownLine(), static_cast<int>(lines.size()));
    EXPECT_EQ(stop.line, static_cast<int>(lines.size()) - 1);
    EXPECT_EQ(stop.inGrid, c.inGrid);
    EXPECT_EQ(stop.index, c.index);
    EXPECT_EQ(stop.length, c.length);
    if (c.inGrid) {
      const trace::Grid& grid = read.model.grids().at(stop.object);
      EXPECT_EQ(
          stop.address,
          grid.firstRow + static_cast<Address>(static_cast<std::int64_t>(c.index)) * grid.rowSize);
    } else {
      const trace::Block& block = CurrentBlock(read.model, stop.object);
      ASSERT_TRUE(block.address);
      EXPECT_EQ(stop.address,
                *block.address +
                    static_cast<Address>(static_cast<std::int64_t>(c.index)) * trace::kElementSize);
    }
  }
}

TEST(TraceModel, ATraceCutOffShowsTheStateAtItsLastLine) {
  const ChildResult run = RunProgram(TRACED_GRID_EXECUTABLE, Destination::Pipe);
  const std::vector<std::string> lines = SplitLines(run.out);
  ASSERT_EQ(lines.size(), 44U);
  const auto firstLines = [&](std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
      text += lines[i] + kLineEnd;
    }
    return text;
  };
  // Three rows made, the fourth begun: rows on their own so far, and no grid.
  const Read rows = ReadTrace(firstLines(7));
  EXPECT_EQ(rows.model.rows().size(), 3U);
  EXPECT_TRUE(rows.model.grids().empty());
  // The grid made and two of its rows re-sized, the last of them on the very last line.
  const Read resized = ReadTrace(firstLines(12));
  ASSERT_EQ(resized.model.grids().size(), 1U);
  for (std::size_t j = 0; j < 4; ++j) {
    EXPECT_EQ(resized.model.rows()[j].released.size(), j < 2 ? 1U : 0U) << "row " << j;
    EXPECT_EQ(resized.model.rows()[j].length, j < 2 ? 4 : 0) << "row " << j;
  }
  // Cut between a write's two lines: the element is reached, the value not yet stored.
  const Read midWrite = ReadTrace(firstLines(17));
  EXPECT_TRUE(CurrentBlock(midWrite.model, 0).address);
  EXPECT_TRUE(CurrentBlock(midWrite.model, 0).values.empty());
}

TEST(TraceLineReader, SkipsALearnersOwnLinesAndCountsThem) {
  const std::string text = CaptureStdout([] {
    std::printf("my own line\n");
    Array1D row(1);
    std::printf("\n");
    row[0] = 4;
    std::printf("len1 is what I print\n");
  });
  const Read read = ReadTrace(text);
  EXPECT_EQ(read.summary.skipped, 3);
  EXPECT_EQ(read.summary.firstSkipped, 1);
  ASSERT_EQ(read.model.rows().size(), 1U);
  EXPECT_TRUE(CurrentBlock(read.model, 0).address);
}

TEST(TraceLineReader, ReadsLinesEndedWithCarriageReturnAndLineFeed) {
  const Read read = ReadTrace("len1              0\r\nthis              55aa10    " +
                              kConstructorBytes + "1 arr1   :  55aa40\r\n");
  ASSERT_EQ(read.model.rows().size(), 1U);
  EXPECT_EQ(read.model.rows()[0].address, 0x55aa10U);
  EXPECT_EQ(CurrentBlock(read.model, 0).address, 0x55aa40U);
}

TEST(TraceLineReader, RefusesLinesThatStartLikeTraceLinesButDoNotRead) {
  const std::string row = "len1              0\n";
  struct Case {
    const char* name;
    std::string text;
    int line;  // 0 for an error of the whole input
  };
  const std::vector<Case> cases = {
      {"BadAddress", row + "this              55zz10    " + kConstructorBytes + "1 arr1   :  10\n",
       2},
      {"LeadingZero", row + "this              055    " + kConstructorBytes + "1 arr1   :  10\n",
       2},
      {"MissingField", "operator[1]   55aa40    3\n", 1},
      {"MissingLength", "operator[1]   55aa40    3   len:\n", 1},
      {"BadCount", "x\nlen1              four\n", 2},
      {"TooBigACount", "len1              2147483648\n", 1},
      {"BrokenDestructorLine", row + kDestructorBytes + "1 Array\n", 2},
      {"UpperCaseAddress", "operator[2]   55AA40    1\n", 1},
      {"Empty", "", 0},
      {"NoTraceLine", "hello\nworld\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ReadTrace(c.text);
      ADD_FAILURE() << "read without an error";
    } catch (const trace::TraceError& error) {
      EXPECT_EQ(error.line(), c.line) << error.what();
    }
  }
}

}  // namespace

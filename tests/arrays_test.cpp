// The row and the grid seen from inside one process: their trace lines, the addresses in them, the
// values they keep, and how they fail on a negative count. Bad indices end the process, so they are
// tested in out_of_range_test.cpp.
#include "arrays.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "stdout_capture.h"
#include "trace_text.h"

namespace {

// Each class is the one owner of what it holds, so neither may be copied: the deleted copies say
// so, and the std::unique_ptr members would refuse a copy even without them.
static_assert(!std::is_copy_constructible_v<Array1D> && !std::is_copy_assignable_v<Array1D>,
              "a row is the only owner of its storage and must not be copyable");
static_assert(!std::is_copy_constructible_v<Array2D> && !std::is_copy_assignable_v<Array2D>,
              "a grid is the only owner of its rows and must not be copyable");

// What the README teaches about the layout, pinned here so that a change to the classes fails a
// test instead of making the README wrong: elements are 4 bytes apart, and a row (a pointer and an
// int, padded to the pointer's alignment) is two pointers wide, 16 bytes on x86-64 and 8 on a
// 32-bit target.
TEST(Layout, ElementsAreFourBytesApartAndRowsTwoPointersApart) {
  EXPECT_EQ(sizeof(int), 4U);
  EXPECT_EQ(sizeof(Array1D), 2 * sizeof(void*));
  EXPECT_EQ(sizeof(Array1D), sizeof(void*) == 8 ? 16U : 8U);
}

std::uintptr_t ElementAddress(std::uintptr_t storage, int index) {
  return storage + static_cast<std::uintptr_t>(index) * kElementSize;
}

std::string RowAccessLine(std::uintptr_t element, int index, int length) {
  return "operator[1]   " + Hex(element) + "    " + std::to_string(index) +
         "   len:" + std::to_string(length);
}

std::string GridAccessLine(std::uintptr_t row, int index) {
  return "operator[2]   " + Hex(row) + "    " + std::to_string(index);
}

// A row kept alive across several captures, with the storage address its construction printed.
class RowTest : public testing::Test {
 protected:
  void Make(int length) {
    const std::string output = CaptureStdout([&] { row.emplace(length); });
    PrintedAddresses at;
    ASSERT_TRUE(MatchesLineByLine(output, RowMadeLines(length), at));
    storage = at(2, 1);
  }

  // The destructor line goes to the capture, not into the test log.
  void TearDown() override {
    CaptureStdout([&] { row.reset(); });
  }

  std::optional<Array1D> row;
  std::uintptr_t storage = 0;
};

TEST(Array1DConstruction, PrintsTheCountThenTheObjectAndItsStorageOnOneLine) {
  for (const int length : {0, 1, 5}) {
    SCOPED_TRACE("length " + std::to_string(length));
    std::uintptr_t self = 0;
    const std::string output = CaptureStdout([&] {
      const Array1D row(length);
      self = RealAddress(&row);
    });
    PrintedAddresses at;
    ASSERT_TRUE(MatchesLineByLine(output, Joined(RowMadeLines(length), {kRowDestructorLine}), at));
    EXPECT_EQ(at(2, 0), self);  // the whole address, however wide
  }
}

TEST(Array1DConstruction, EmptyRowsStillHoldStorageOfTheirOwn) {
  const std::string output = CaptureStdout([] {
    const Array1D first(0);
    const Array1D second(0);
  });
  PrintedAddresses at;
  ASSERT_TRUE(MatchesLineByLine(
      output,
      Joined(Joined(RowMadeLines(0), RowMadeLines(0)), {kRowDestructorLine, kRowDestructorLine}),
      at));
  EXPECT_NE(at(2, 1), at(4, 1));
}

TEST(Array1DConstruction, NegativeCountIsRefusedWithTheStandardFailureAndPrintsNothing) {
  for (const int length : {-1, INT_MIN}) {
    SCOPED_TRACE("length " + std::to_string(length));
    bool refused = false;
    const std::string output = CaptureStdout([&] {
      try {
        const Array1D row(length);
      } catch (const std::bad_array_new_length&) {
        refused = true;
      }
    });
    EXPECT_TRUE(refused);
    EXPECT_EQ(output, "");
  }
}

TEST_F(RowTest, AccessPrintsTheElementAddressTheIndexAndTheLengthThenHandsOutThatElement) {
  ASSERT_NO_FATAL_FAILURE(Make(4));
  for (const int index : {0, 1, 3}) {
    SCOPED_TRACE("index " + std::to_string(index));
    std::uintptr_t element = 0;
    const std::string output = CaptureStdout([&] { element = RealAddress(&(*row)[index]); });
    const std::uintptr_t expected = ElementAddress(storage, index);
    EXPECT_EQ(output, RowAccessLine(expected, index, 4) + kLineEnd);
    EXPECT_EQ(element, expected);
  }
}

TEST_F(RowTest, ElementsStartAtZeroAndKeepWhatIsAssigned) {
  ASSERT_NO_FATAL_FAILURE(Make(3));
  std::vector<int> fresh;
  std::vector<int> kept;
  CaptureStdout([&] {
    for (int i = 0; i < 3; ++i) {
      fresh.push_back((*row)[i]);
    }
    for (int i = 0; i < 3; ++i) {
      (*row)[i] = 10 * (i + 1);
    }
    for (int i = 0; i < 3; ++i) {
      kept.push_back((*row)[i]);
    }
  });
  EXPECT_EQ(fresh, (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(kept, (std::vector<int>{10, 20, 30}));
}

TEST_F(RowTest, SetlenPrintsOnlyTheNewCountAndGivesTheRowNewStorage) {
  ASSERT_NO_FATAL_FAILURE(Make(0));
  const std::string output = CaptureStdout([&] { row->Setlen(4); });
  EXPECT_EQ(output, CountLine("len1", 4) + kLineEnd);

  std::uintptr_t first = 0;
  std::vector<int> kept;
  const std::vector<std::string> lines = SplitLines(CaptureStdout([&] {
    first = RealAddress(&(*row)[0]);
    for (int i = 0; i < 4; ++i) {
      (*row)[i] = i + 7;
    }
    for (int i = 0; i < 4; ++i) {
      kept.push_back((*row)[i]);
    }
  }));
  EXPECT_EQ(kept, (std::vector<int>{7, 8, 9, 10}));
  EXPECT_NE(first, storage);  // the new block is taken while the old one is still held
  ASSERT_EQ(lines.size(), 9U);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(lines.at(static_cast<std::size_t>(i) + 1),
              RowAccessLine(ElementAddress(first, i), i, 4));
  }
}

TEST_F(RowTest, FailedSetlenLeavesTheRowAsItWas) {
  ASSERT_NO_FATAL_FAILURE(Make(3));
  CaptureStdout([&] {
    for (int i = 0; i < 3; ++i) {
      (*row)[i] = i + 1;
    }
  });
  bool refused = false;
  const std::string output = CaptureStdout([&] {
    try {
      row->Setlen(-1);
    } catch (const std::bad_array_new_length&) {
      refused = true;
    }
  });
  EXPECT_TRUE(refused);
  EXPECT_EQ(output, "");

  std::vector<int> kept;
  const std::string afterwards = CaptureStdout([&] {
    for (int i = 0; i < 3; ++i) {
      kept.push_back((*row)[i]);
    }
  });
  EXPECT_EQ(kept, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(SplitLines(afterwards).back(), RowAccessLine(ElementAddress(storage, 2), 2, 3));
}

// A grid kept alive across several captures, with the addresses its construction printed.
class GridTest : public testing::Test {
 protected:
  void Make(int rows, int cols) {
    std::uintptr_t self = 0;
    const std::string output = CaptureStdout([&] {
      grid.emplace(rows, cols);
      self = RealAddress(&*grid);
    });
    PrintedAddresses at;
    ASSERT_TRUE(MatchesLineByLine(output, GridMadeLines(rows, cols), at));
    for (int j = 0; j < rows; ++j) {
      rowAddresses.push_back(at(2 * j + 2, 0));
    }
    const int gridLine = 2 * rows + 2;
    EXPECT_EQ(at(gridLine, 0), self);
    firstRow = at(gridLine, 1);
    secondRow = at(gridLine, 2);
  }

  void TearDown() override {
    CaptureStdout([&] { grid.reset(); });
  }

  std::optional<Array2D> grid;
  std::vector<std::uintptr_t> rowAddresses;  // from the rows' own object lines
  std::uintptr_t firstRow = 0;               // from the grid's object line
  std::uintptr_t secondRow = 0;
};

struct GridShape {
  int rows;
  int cols;
};

class GridShapeTest : public GridTest, public testing::WithParamInterface<GridShape> {};

TEST_P(GridShapeTest, ConstructionMakesContiguousRowsThenPrintsTheGridThenResizesEachRow) {
  ASSERT_NO_FATAL_FAILURE(Make(GetParam().rows, GetParam().cols));
  // Row 1's address is printed, one row object above row 0, however many rows there are.
  EXPECT_EQ(secondRow, firstRow + kRowSize);
  for (std::size_t j = 0; j < rowAddresses.size(); ++j) {
    EXPECT_EQ(rowAddresses.at(j), firstRow + j * kRowSize);
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, GridShapeTest,
                         testing::Values(GridShape{0, 3}, GridShape{1, 2}, GridShape{3, 0},
                                         GridShape{4, 4}),
                         [](const testing::TestParamInfo<GridShape>& shape) {
                           return std::to_string(shape.param.rows) + "x" +
                                  std::to_string(shape.param.cols);
                         });

TEST(Array2DConstruction, NegativeCountsAreRefusedAndWhateverWasMadeIsGivenBack) {
  // The rows are made and the grid has printed its lines when the first re-size fails; the rows
  // are then destroyed, but the grid, never finished, prints no destructor line.
  std::vector<std::string> failedResize = GridMadeLines(2, -1);
  failedResize.resize(6);  // no re-size line: the first one fails
  failedResize = Joined(failedResize, {kRowDestructorLine, kRowDestructorLine});

  struct Case {
    int rows;
    int cols;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {{-1, 2, {}}, {INT_MIN, 0, {}}, {2, -1, failedResize}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " x " + std::to_string(c.cols));
    bool refused = false;
    const std::string output = CaptureStdout([&] {
      try {
        const Array2D grid(c.rows, c.cols);
      } catch (const std::bad_array_new_length&) {
        refused = true;
      }
    });
    EXPECT_TRUE(refused);
    PrintedAddresses ignored;
    EXPECT_TRUE(MatchesLineByLine(output, c.lines, ignored));
  }
}

TEST_F(GridTest, RowAccessPrintsTheRowAddressAndIndexThenHandsOutThatRow) {
  ASSERT_NO_FATAL_FAILURE(Make(3, 2));
  for (const int index : {0, 1, 2}) {
    SCOPED_TRACE("row " + std::to_string(index));
    std::uintptr_t handedOut = 0;
    const std::string output = CaptureStdout([&] { handedOut = RealAddress(&(*grid)[index]); });
    const std::uintptr_t expected = rowAddresses.at(static_cast<std::size_t>(index));
    EXPECT_EQ(output, GridAccessLine(expected, index) + kLineEnd);
    EXPECT_EQ(handedOut, expected);
  }
}

TEST_F(GridTest, ElementAccessPrintsTheGridLineThenTheRowLineAndKeepsEveryValueApart) {
  ASSERT_NO_FATAL_FAILURE(Make(3, 2));
  std::uintptr_t element = 0;
  const std::string output = CaptureStdout([&] { element = RealAddress(&(*grid)[2][1]); });
  EXPECT_EQ(output, GridAccessLine(rowAddresses.at(2), 2) + kLineEnd +
                        RowAccessLine(element, 1, 2) + kLineEnd);

  std::vector<int> kept;
  CaptureStdout([&] {
    for (int k = 0; k < 3; ++k) {
      for (int p = 0; p < 2; ++p) {
        (*grid)[k][p] = 10 * k + p;
      }
    }
    for (int k = 0; k < 3; ++k) {
      for (int p = 0; p < 2; ++p) {
        kept.push_back((*grid)[k][p]);
      }
    }
  });
  EXPECT_EQ(kept, (std::vector<int>{0, 1, 10, 11, 20, 21}));
}

TEST_F(GridTest, DestructionPrintsTheGridLineBeforeTheLinesOfItsRows) {
  ASSERT_NO_FATAL_FAILURE(Make(4, 1));
  const std::vector<std::string> lines = SplitLines(CaptureStdout([&] { grid.reset(); }));
  EXPECT_EQ(lines,
            (std::vector<std::string>{kGridDestructorLine, kRowDestructorLine, kRowDestructorLine,
                                      kRowDestructorLine, kRowDestructorLine}));
}

}  // namespace

// Reading traces into the model of their objects. The traces come from the traced classes
// themselves, so the addresses the model finds are checked against the real objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "arrays.h"
#include "child_process.h"
#include "recording.h"
#include "stdout_capture.h"
#include "trace_lines.h"
#include "trace_model.h"
#include "trace_text.h"

namespace {

using trace::Address;
using trace::Index;
using trace::TraceModel;

// A trace read into its model. The text is kept, since the input reads from it.
struct Read {
  explicit Read(std::string trace) : text(std::move(trace)), source(text), input(source) {}
  std::string text;
  trace::TextSource source;
  trace::TraceInput input;
  std::optional<TraceModel> model;
};

std::unique_ptr<Read> ReadTrace(const std::string& text,
                                std::optional<trace::LineNumber> through = std::nullopt) {
  auto read = std::make_unique<Read>(text);
  read->model = TraceModel::Read(read->input, through);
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

// The block row `row` holds after `moment` (by default, at the end of the trace).
const trace::Block& CurrentBlock(const TraceModel& model, std::size_t row,
                                 trace::LineNumber moment = trace::kMostLines) {
  return model.blocks().at(model.BlockAt(static_cast<trace::Index>(row), moment));
}

std::int32_t LengthAt(const TraceModel& model, std::size_t row,
                      trace::LineNumber moment = trace::kMostLines) {
  return CurrentBlock(model, row, moment).length;
}

using Values = std::map<std::int32_t, std::int32_t>;

Values ValuesOf(const TraceModel& model, const trace::Block& block,
                trace::LineNumber moment = trace::kMostLines) {
  return model.ValuesAt(static_cast<trace::Index>(&block - model.blocks().data()), moment);
}

TEST(TraceModel, FindsTheProgramsGridRowsStorageValuesAndReusedBlocks) {
  const ChildResult run = RunProgram(TRACED_GRID_EXECUTABLE, Destination::Pipe);
  ASSERT_TRUE(run.exited);
  const std::vector<std::string> lines = SplitLines(run.out);
  ASSERT_EQ(lines.size(), 44U);
  const auto read = ReadTrace(run.out);
  const TraceModel& model = *read->model;

  EXPECT_EQ(model.DefaultMoment(), 39);  // the last line before the destructor lines
  EXPECT_EQ(read->input.skipped(), 0);
  EXPECT_FALSE(model.stop());
  ASSERT_EQ(model.grids().size(), 1U);
  const trace::Grid& grid = model.grids()[0];
  EXPECT_EQ(grid.rowCount, 4);
  EXPECT_EQ(grid.rowSize, sizeof(Array1D));
  EXPECT_EQ(grid.madeAt, 9);
  ASSERT_EQ(model.rows().size(), 4U);
  for (std::size_t j = 0; j < 4; ++j) {
    SCOPED_TRACE("row " + std::to_string(j));
    const trace::Row& row = model.rows()[j];
    EXPECT_EQ(row.grid, 0U);
    EXPECT_EQ(row.indexInGrid, static_cast<std::int32_t>(j));
    EXPECT_EQ(row.address, grid.firstRow + j * sizeof(Array1D));
    EXPECT_EQ(LengthAt(model, j, 39), 4);
    EXPECT_EQ(LengthAt(model, j, 10), 0);  // before the re-sizes
    EXPECT_FALSE(TraceModel::Gone(row.destroyedAt, 39));
    // Line 2, 4, 6 or 8: the row and the storage it was made with, given back at its re-size.
    const auto made = MatchTrace(kRowObjectLine, lines.at(1 + 2 * j));
    ASSERT_TRUE(made);
    EXPECT_EQ(row.address, made->at(0));
    ASSERT_EQ(row.blocks.size(), 2U);
    const trace::Block& first = model.blocks().at(row.blocks[0]);
    EXPECT_EQ(first.length, 0);
    EXPECT_EQ(first.address, made->at(1));
    EXPECT_EQ(first.releasedAt, static_cast<trace::LineNumber>(11 + j));  // lines 11 to 14
  }
  // Rows 0 and 1 are used, so their storage shows; rows 2 and 3 are never accessed.
  const trace::Block& row0 = CurrentBlock(model, 0);
  const trace::Block& row1 = CurrentBlock(model, 1);
  const auto element00 = MatchTrace("operator[1]   %x    0   len:4", lines.at(16));
  const auto element10 = MatchTrace("operator[1]   %x    0   len:4", lines.at(24));
  ASSERT_TRUE(element00 && element10);
  EXPECT_EQ(row0.address, element00->at(0));
  EXPECT_EQ(row0.addressShownAt, 17);
  EXPECT_EQ(row1.address, element10->at(0));
  EXPECT_EQ(ValuesOf(model, row0), (Values{{0, 0}, {1, 1}}));
  EXPECT_EQ(ValuesOf(model, row1), (Values{{0, 2}, {1, 3}}));
  EXPECT_EQ(ValuesOf(model, row1, 29), (Values{{0, 2}}));  // before the fourth store
  EXPECT_FALSE(CurrentBlock(model, 2).address);
  EXPECT_FALSE(CurrentBlock(model, 3).address);
  // A block that sits where a block was given back reuses it; the run's allocator decides which.
  for (std::size_t j = 0; j < 2; ++j) {
    const trace::Block& block = CurrentBlock(model, j);
    std::optional<trace::Index> sameAddress;
    for (trace::Index b = 0; b < model.blocks().size(); ++b) {
      if (model.blocks()[b].releasedAt && model.blocks()[b].address == block.address &&
          &model.blocks()[b] != &block) {
        sameAddress = b;
      }
    }
    EXPECT_EQ(block.reuses.has_value(), sameAddress.has_value()) << "row " << j;
    if (block.reuses && sameAddress) {
      EXPECT_EQ(block.reuses->kind, trace::ObjectKind::Block);
      EXPECT_EQ(block.reuses->index, *sameAddress);
    }
  }
}

TEST(TraceModel, DestructorLinesDestroyTheGridThenItsRowsLastToFirstAndThenTheRowArray) {
  const ChildResult run = RunProgram(TRACED_GRID_EXECUTABLE, Destination::Pipe);
  ASSERT_TRUE(run.exited);
  const auto read = ReadTrace(run.out);
  const TraceModel& model = *read->model;
  const trace::Grid& grid = model.grids().at(0);
  EXPECT_EQ(grid.destroyedAt, 40);
  EXPECT_EQ(grid.rowArrayReleasedAt, 44);  // with the last row's line, not the grid's own
  EXPECT_FALSE(grid.destructionAssumed);
  for (std::size_t j = 0; j < 4; ++j) {
    const trace::Row& row = model.rows()[j];
    EXPECT_EQ(row.destroyedAt, static_cast<trace::LineNumber>(44 - j)) << "row " << j;
    EXPECT_EQ(CurrentBlock(model, j).releasedAt, row.destroyedAt);
  }
  EXPECT_EQ(model.meaning(44).other, 0U);  // the row array goes with row 0
  EXPECT_EQ(model.meaning(43).other, trace::kNone);
}

// The demonstration cut among its destructor lines (piped through head, or a program that died
// there): the grid goes at line 40, its rows last to first as far as the trace goes, and nothing
// of the rest is left open, though the trace ends before the grid's rows are all gone.
TEST(TraceModel, ReadsTheDemonstrationCutAmongItsDestructorLines) {
  const ChildResult run = RunProgram(TRACED_GRID_EXECUTABLE, Destination::Pipe);
  ASSERT_TRUE(run.exited);
  const std::vector<std::string> lines = SplitLines(run.out);
  for (std::size_t cut = 40; cut < lines.size(); ++cut) {
    SCOPED_TRACE("cut after line " + std::to_string(cut));
    std::string text;
    for (std::size_t n = 0; n < cut; ++n) {
      text += lines[n] + "\n";
    }
    std::unique_ptr<Read> read;
    ASSERT_NO_THROW(read = ReadTrace(text));
    const TraceModel& model = *read->model;
    EXPECT_EQ(model.grids().at(0).destroyedAt, 40);
    const auto destroyed = static_cast<std::size_t>(cut - 40);
    for (std::size_t j = 0; j < 4; ++j) {
      const bool gone = j >= 4 - destroyed;
      EXPECT_EQ(model.rows().at(j).destroyedAt.has_value(), gone) << "row " << j;
      if (gone) {
        EXPECT_EQ(model.rows()[j].destroyedAt, static_cast<trace::LineNumber>(44 - j));
      }
    }
    EXPECT_FALSE(model.grids()[0].rowArrayReleasedAt);
    EXPECT_FALSE(model.AnythingOpen());
  }
}

TEST(TraceModel, ReadingForAMomentStopsOnceThatMomentIsSettled) {
  const ChildResult run = RunProgram(TRACED_GRID_EXECUTABLE, Destination::Pipe);
  const auto early = ReadTrace(run.out, 12);
  EXPECT_EQ(early->model->lines(), 12);
  EXPECT_FALSE(early->model->readToTheEnd());
  EXPECT_EQ(LengthAt(*early->model, 1, 12), 4);
  // Rows just made may be a grid's: reading goes on until the grid's own lines say so.
  const auto atFirstRow = ReadTrace(run.out, 1);
  EXPECT_EQ(atFirstRow->model->lines(), 10);
  ASSERT_EQ(atFirstRow->model->grids().size(), 1U);
  EXPECT_EQ(atFirstRow->model->rows().at(0).grid, 0U);
  // At the last line, the whole trace is read.
  EXPECT_TRUE(ReadTrace(run.out, 44)->model->readToTheEnd());
}

// Rows of elements are no grid's (a grid's rows are made with none), and a count line after the
// moment says nothing of it: reading stops right after the moment, whatever the shape.
TEST(TraceModel, ReadingForAMomentStopsThereForRowsOnTheirOwnAndReSizes) {
  const std::string rows = CaptureStdout([] {
    const Array1D a(1);
    const Array1D b(2);
    const Array1D c(3);
    const Array1D d(0);
  });
  const auto atSecond = ReadTrace(rows, 4);  // b's object line
  EXPECT_FALSE(atSecond->model->readToTheEnd());
  EXPECT_LE(atSecond->model->lines(), 6);
  EXPECT_EQ(LengthAt(*atSecond->model, 1, 4), 2);
  // A row of no elements made last may be a grid's row: reading goes on past it.
  const auto atLast = ReadTrace(rows, 8);
  EXPECT_GT(atLast->model->lines(), 8);
  EXPECT_EQ(atLast->model->rows().at(3).grid, trace::kNone);

  const std::string resizes = CaptureStdout([] {
    Array1D r(1);
    for (int n = 2; n <= 20; ++n) {
      r.Setlen(n);
    }
  });
  const auto atThird = ReadTrace(resizes, 4);  // the second re-size
  EXPECT_FALSE(atThird->model->readToTheEnd());
  EXPECT_LE(atThird->model->lines(), 6);
  EXPECT_EQ(LengthAt(*atThird->model, 0, 4), 3);
  EXPECT_EQ(LengthAt(*atThird->model, 0, 3), 2);
  // The count line read last waits for the next line, which is not read: it is left out.
  const trace::LineNumber read = atThird->model->lines();
  EXPECT_EQ(atThird->model->blocks().size(), static_cast<std::size_t>(read - 1));
}

TEST(TraceModel, RowsOnTheirOwnAreTakenToGoLastMadeFirstAndSaySo) {
  Address first = 0;
  Address second = 0;
  const std::string text = CaptureStdout([&] {
    const Array1D a(1);
    const Array1D b(2);
    first = RealAddress(&a);
    second = RealAddress(&b);
  });
  const auto read = ReadTrace(text);
  const TraceModel& model = *read->model;
  ASSERT_EQ(model.rows().size(), 2U);
  EXPECT_EQ(model.rows()[0].address, first);
  EXPECT_EQ(model.rows()[1].address, second);
  EXPECT_EQ(model.rows()[0].grid, trace::kNone);
  EXPECT_EQ(model.rows()[1].destroyedAt, 5);
  EXPECT_EQ(model.rows()[0].destroyedAt, 6);
  // Either row could have gone first, so which went second is just as open.
  EXPECT_TRUE(model.rows()[1].destructionAssumed);
  EXPECT_TRUE(model.rows()[0].destructionAssumed);
}

TEST(TraceModel, AReSizeGoesToTheRowTheGridJustHandedOut) {
  Address storage = 0;
  const std::string text = CaptureStdout([&] {
    Array2D grid(3, 2);
    grid[0][1] = 5;  // row 0 is touched last before the re-size
    grid[2].Setlen(6);
    storage = RealAddress(&grid[2][5]) - 5 * sizeof(int);
    grid[0][1] = 6;
  });
  const auto read = ReadTrace(text);
  const TraceModel& model = *read->model;
  EXPECT_EQ(LengthAt(model, 2), 6);
  EXPECT_EQ(LengthAt(model, 0), 2);
  EXPECT_EQ(CurrentBlock(model, 2).address, storage);
  EXPECT_FALSE(CurrentBlock(model, 2).rowAssumed);
}

TEST(TraceModel, AReSizeOfARowOnItsOwnIsSettledByTheAccessesAfterIt) {
  Address storageA = 0;
  Address storageB = 0;
  const std::string text = CaptureStdout([&] {
    Array1D a(2);
    Array1D b(3);
    a.Setlen(5);  // b was touched last, but b keeps its 3 elements
    storageB = RealAddress(&b[0]);
    storageA = RealAddress(&a[0]);
  });
  const auto read = ReadTrace(text);
  const TraceModel& model = *read->model;
  EXPECT_EQ(LengthAt(model, 0), 5);
  EXPECT_EQ(LengthAt(model, 1), 3);
  EXPECT_EQ(CurrentBlock(model, 0).address, storageA);
  EXPECT_EQ(CurrentBlock(model, 1).address, storageB);
  EXPECT_EQ(model.rows()[0].blocks.size(), 2U);
  EXPECT_EQ(model.rows()[1].blocks.size(), 1U);
}

TEST(TraceModel, ADeleteOfTheFirstGridIsRevisedWhenTheOtherIsUsedAfterIt) {
  Address firstGrid = 0;
  Address secondGrid = 0;
  const std::string text = CaptureStdout([&] {
    auto* first = new Array2D(2, 2);
    auto* second = new Array2D(2, 2);
    firstGrid = RealAddress(first);
    secondGrid = RealAddress(second);
    delete first;         // not the last made
    (*second)[1][1] = 3;  // so the second is still alive
    delete second;
  });
  const auto read = ReadTrace(text);
  const TraceModel& model = *read->model;
  ASSERT_EQ(model.grids().size(), 2U);
  const trace::Grid& first = model.grids()[0];
  const trace::Grid& second = model.grids()[1];
  EXPECT_EQ(first.address, firstGrid);
  EXPECT_EQ(second.address, secondGrid);
  ASSERT_TRUE(first.destroyedAt && second.destroyedAt);
  EXPECT_LT(*first.destroyedAt, *second.destroyedAt);
  EXPECT_EQ(first.rowArrayReleasedAt, *first.destroyedAt + 2);
}

TEST(TraceModel, GridsDeletedBackToBackAreTakenLastMadeFirstAndMarkedAssumed) {
  const std::string text = CaptureStdout([&] {
    auto* first = new Array2D(1, 1);
    auto* second = new Array2D(1, 1);
    delete first;
    delete second;
  });
  const auto read = ReadTrace(text);
  const TraceModel& model = *read->model;
  ASSERT_EQ(model.grids().size(), 2U);
  EXPECT_TRUE(model.grids()[1].destructionAssumed);
  EXPECT_LT(*model.grids()[1].destroyedAt, *model.grids()[0].destroyedAt);
}

TEST(TraceModel, AGridInANestedScopeAndThenAnotherAtItsAddressReuseIt) {
  const std::string text = CaptureStdout([&] {
    {
      Array2D inner(2, 1);
      inner[0][0] = 1;
    }
    Array2D later(2, 1);
    later[1][0] = 2;
  });
  const auto read = ReadTrace(text);
  const TraceModel& model = *read->model;
  ASSERT_EQ(model.grids().size(), 2U);
  const trace::Grid& later = model.grids()[1];
  if (later.address == model.grids()[0].address) {
    ASSERT_TRUE(later.reuses);
    EXPECT_EQ(later.reuses->kind, trace::ObjectKind::Grid);
    EXPECT_EQ(later.reuses->index, 0U);
  }
  // The default moment shows the later grid, alive, not the first one's last moment.
  const trace::LineNumber moment = model.DefaultMoment();
  EXPECT_TRUE(TraceModel::Made(later.madeAt, moment));
  EXPECT_FALSE(TraceModel::Gone(later.destroyedAt, moment));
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
      if (shape.rows > 0 && shape.cols > 0) {
        std::printf("printf   arr[0][%d]   :  %d\n\n", shape.cols - 1, grid[0][shape.cols - 1]);
      }
    });
    const auto read = ReadTrace(text);
    const TraceModel& model = *read->model;
    ASSERT_EQ(model.grids().size(), 1U);
    const trace::Grid& grid = model.grids()[0];
    EXPECT_EQ(grid.address, real.grid);
    EXPECT_EQ(grid.rowCount, shape.rows);
    EXPECT_EQ(grid.rowSize, sizeof(Array1D));
    ASSERT_EQ(model.rows().size(), static_cast<std::size_t>(shape.rows));
    for (std::size_t k = 0; k < real.rows.size(); ++k) {
      EXPECT_EQ(model.rows()[k].address, real.rows[k]);
      EXPECT_EQ(LengthAt(model, k), shape.cols);
      const trace::Block& block = CurrentBlock(model, k);
      if (shape.cols > 0) {
        EXPECT_EQ(block.address, real.storage.at(k));
        EXPECT_EQ(ValuesOf(model, block), (Values{{shape.cols - 1, 7 * static_cast<int>(k)}}));
      }
    }
  }
}

TEST(TraceModel, AValueReadBackIsTakenAtTheElementItCameFrom) {
  const std::string text = CaptureStdout([&] {
    Array1D row(3);
    row[2] = 41;  // stored without the driver's lines: the trace does not show the value
    std::printf("cout     arr[0][2]   :  %d\n", row[2]);
  });
  const auto read = ReadTrace(text);
  EXPECT_EQ(ValuesOf(*read->model, CurrentBlock(*read->model, 0)), (Values{{2, 41}}));
}

// A read whose value the driver printed later than its access: the label names the element, and
// the access right before the read line is another one's. The value goes where the label says,
// and that is assumed; a label that fits no access leaves the read where the access before it
// was, assumed too. Only a read right after an access to the element its label names is settled.
struct LaterReadCase {
  const char* name;
  std::function<void()> body;
  std::size_t row;  // where the last read's value must be, in grid g's row `row`
  std::int32_t element;
  std::int32_t value;
  trace::ReadFrom from;
};

TEST(TraceModel, AValuePrintedAfterOtherAccessesGoesToTheElementItsLabelNames) {
  const std::vector<LaterReadCase> cases = {
      {"ReadIntoVariablesThenPrinted",
       [] {
         Array2D g(2, 2);
         g[0][1] = 1;
         g[1][1] = 3;
         const int a = g[0][1];
         const int b = g[1][1];
         std::printf("printf   arr[0][1]   :  %d\n", a);
         std::printf("printf   arr[1][1]   :  %d\n", b);
         std::printf("printf   arr[0][1]   :  %d\n", a);
       },
       0, 1, 1, trace::ReadFrom::KeptByLabel},
      {"AKeptReferencePrintedAfterAnotherAccess",
       [] {
         Array2D g(2, 2);
         int& e = g[0][0];
         e = 11;
         g[1][1] = 22;
         std::cout << "cout     arr[0][0]   :  " << e << std::endl;
       },
       0, 0, 11, trace::ReadFrom::KeptByLabel},
      {"AValueKeptFromBeforeAStoreTheTraceShows",
       [] {
         Array2D g(2, 2);
         const int kept = g[0][1];
         std::printf("-  k:0   p:1   cnt:9\n");
         g[0][1] = 9;
         std::printf("=\n");
         std::printf("printf   arr[0][1]   :  %d\n", kept);  // 0: older than the 9 stored
       },
       0, 1, 9, trace::ReadFrom::KeptByLabel},
      {"ARowTheDriverHoldsReadWithAnyLabel",
       [] {
         Array2D g(3, 1);
         Array1D& kept = g[2];
         g[0][0] = 5;
         std::printf("printf   arr[0][0]   :  %d\n", kept[0]);
       },
       2, 0, 0, trace::ReadFrom::AccessBefore},
      {"ALabelThatNamesNoAccess",
       [] {
         Array2D g(3, 1);
         std::printf("printf   arr[0][0]   :  %d\n", g[2][0]);
       },
       2, 0, 0, trace::ReadFrom::AccessAgainstLabel},
  };
  for (const LaterReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto read = ReadTrace(CaptureStdout(c.body));
    const TraceModel& model = *read->model;
    trace::LineNumber last = 0;
    for (trace::LineNumber n = 1; n <= model.lines(); ++n) {
      if (read->input.kind(n) == trace::LineKind::DriverRead) {
        last = n;
      }
    }
    ASSERT_NE(last, 0);
    const trace::LineMeaning& meaning = model.meaning(last);
    const auto held = model.BlockAt(static_cast<trace::Index>(c.row), last);
    EXPECT_EQ(meaning.block, held);
    EXPECT_EQ(meaning.element, c.element);
    EXPECT_EQ(meaning.read, c.from);
    // Settled only when the read follows its access, and that access is settled (which block it
    // reached may be open, as the allocator's reuse of memory decides).
    const trace::LineMeaning& access = model.meaning(last - 1);
    EXPECT_EQ(meaning.assumed, c.from != trace::ReadFrom::AccessBefore || access.assumed);
    EXPECT_EQ(ValuesOf(model, model.blocks().at(held), last).at(c.element), c.value);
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
    const auto read = ReadTrace(child.out);
    const TraceModel& model = *read->model;
    const auto lines = static_cast<trace::LineNumber>(SplitLines(child.out).size());
    ASSERT_TRUE(model.stop());
    const trace::BadAccess& stop = *model.stop();
    EXPECT_EQ(model.DefaultMoment(), lines);
    EXPECT_EQ(stop.line, lines - 1);
    EXPECT_EQ(stop.stopLine, lines);
    EXPECT_FALSE(model.StopAt(lines - 2));
    EXPECT_EQ(stop.inGrid, c.inGrid);
    EXPECT_EQ(stop.index, c.index);
    EXPECT_EQ(stop.length, c.length);
    if (c.inGrid) {
      const trace::Grid& grid = model.grids().at(stop.object);
      EXPECT_EQ(
          stop.address,
          grid.firstRow + static_cast<Address>(static_cast<std::int64_t>(c.index)) * grid.rowSize);
    } else {
      const trace::Block& block = CurrentBlock(model, stop.object);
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
  const auto rows = ReadTrace(firstLines(7));
  EXPECT_EQ(rows->model->rows().size(), 3U);
  EXPECT_TRUE(rows->model->grids().empty());
  // The grid made and two of its rows re-sized, the last of them on the very last line.
  const auto resized = ReadTrace(firstLines(12));
  ASSERT_EQ(resized->model->grids().size(), 1U);
  for (std::size_t j = 0; j < 4; ++j) {
    EXPECT_EQ(resized->model->rows()[j].blocks.size(), j < 2 ? 2U : 1U) << "row " << j;
    EXPECT_EQ(LengthAt(*resized->model, j), j < 2 ? 4 : 0) << "row " << j;
  }
  // Cut between a write's two lines: the element is reached, the value not yet stored.
  const auto midWrite = ReadTrace(firstLines(17));
  EXPECT_TRUE(CurrentBlock(*midWrite->model, 0).address);
  EXPECT_TRUE(CurrentBlock(*midWrite->model, 0).values.empty());
}

// ---- traces the model once refused, or read wrongly

// The row that line `n` (an access) names, by its address.
Address RowOfLine(const TraceModel& model, trace::LineNumber n) {
  return model.rows().at(model.meaning(n).object).address;
}

// Every access line of `text` names, settled, the row it truly reached: `rows` in order.
void ExpectAccessesOf(const std::string& text, const std::vector<Address>& rows) {
  const auto read = ReadTrace(text);
  const TraceModel& model = *read->model;
  std::size_t next = 0;
  for (trace::LineNumber n = 1; n <= model.lines(); ++n) {
    if (read->input.kind(n) != trace::LineKind::RowAccess) {
      continue;
    }
    ASSERT_LT(next, rows.size());
    EXPECT_EQ(RowOfLine(model, n), rows[next]) << "line " << n;
    EXPECT_FALSE(model.meaning(n).assumed) << "line " << n;
    ++next;
  }
  EXPECT_EQ(next, rows.size());
}

TEST(TraceModel, ReadsRowsMadeWithNewOneDeletedAndTheRestUsed) {
  std::vector<Address> used;
  const std::string text = CaptureStdout([&] {
    std::vector<Array1D*> rows;
    rows.reserve(9);
    used.reserve(8);
    for (int i = 0; i < 9; ++i) {
      rows.push_back(new Array1D(2));
    }
    delete rows[4];
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i != 4) {
        (*rows[i])[1] = static_cast<int>(i);
        used.push_back(RealAddress(rows[i]));
      }
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i != 4) {
        delete rows[i];
      }
    }
  });
  ExpectAccessesOf(text, used);
}

TEST(TraceModel, ReadsAVectorOfRowsWithOneErasedAndTheRestUsed) {
  std::vector<Address> used;
  const std::string text = CaptureStdout([&] {
    std::vector<std::unique_ptr<Array1D>> rows;
    rows.reserve(12);
    used.reserve(11);
    for (int i = 0; i < 12; ++i) {
      rows.push_back(std::make_unique<Array1D>(3));
    }
    rows.erase(rows.begin() + 6);
    for (auto& row : rows) {
      (*row)[2] = 1;
      used.push_back(RealAddress(row.get()));
    }
  });
  ExpectAccessesOf(text, used);
}

TEST(TraceModel, ReadsAVectorOfGridsWithOneErasedAndTheRestUsed) {
  const std::string text = CaptureStdout([&] {
    std::vector<std::unique_ptr<Array2D>> grids;
    grids.reserve(12);
    for (int i = 0; i < 12; ++i) {
      grids.push_back(std::make_unique<Array2D>(1, 2));
    }
    grids.erase(grids.begin() + 6);
    for (auto& grid : grids) {
      (*grid)[0][1] = 1;
    }
  });
  const auto read = ReadTrace(text);
  const TraceModel& model = *read->model;
  ASSERT_EQ(model.grids().size(), 12U);
  // The seventh went first, at the erase: every other one is used after it.
  ASSERT_TRUE(model.grids()[6].destroyedAt);
  EXPECT_FALSE(model.grids()[6].destructionAssumed);
  for (std::size_t g = 0; g < 12; ++g) {
    ASSERT_TRUE(model.grids()[g].destroyedAt) << "grid " << g;
    if (g != 6) {
      EXPECT_LT(*model.grids()[6].destroyedAt, *model.grids()[g].destroyedAt);
      // The vector's end destroys the rest, one line each, nothing between them: any order
      // reads alike.
      EXPECT_TRUE(model.grids()[g].destructionAssumed) << "grid " << g;
    }
  }
}

TEST(TraceModel, ReadsRowsOnTheirOwnReSizedOneAfterAnotherThenEachAccessed) {
  const std::string text = CaptureStdout([&] {
    Array1D a(1);
    Array1D b(1);
    Array1D c(1);
    Array1D d(1);
    Array1D e(1);
    const std::vector<Array1D*> rows = {&a, &b, &c, &d, &e};
    for (std::size_t i = 0; i < rows.size(); ++i) {
      rows[i]->Setlen(2 + static_cast<int>(i));
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
      (*rows[i])[static_cast<int>(i)] = 1;
    }
  });
  const auto read = ReadTrace(text);
  const TraceModel& model = *read->model;
  // Five rows alike: which took which block only the addresses can say. Where each re-size's
  // block lies where the re-size before it gave one back (the allocator hands the freed memory
  // out again), that re-size came first, so the order is settled: a, b, c, d and e. Elsewhere
  // the model must say that it assumes.
  ASSERT_EQ(model.blocks().size(), 10U);
  bool chained = true;
  for (std::size_t b = 5; b < 10; ++b) {
    EXPECT_EQ(model.blocks()[b].length, static_cast<std::int32_t>(b - 3));
    ASSERT_TRUE(model.blocks()[b].address) << "block " << b;
    EXPECT_TRUE(model.blocks()[b].rowAssumed || model.blocks()[b].row == b - 5) << "block " << b;
    chained = chained && (b == 5 || *model.blocks()[b].address == *model.blocks()[b - 6].address);
  }
  for (std::size_t b = 5; chained && b < 10; ++b) {
    EXPECT_EQ(model.blocks()[b].row, b - 5) << "block " << b;
    EXPECT_FALSE(model.blocks()[b].rowAssumed) << "block " << b;
  }
}

// r->Setlen(3) names no row, and r and s are alike: the model may take s. What hangs on that
// choice later must be marked, or be the run's own: which block h's row took at an address one
// of them gave back, and when what lived there before went. (With glibc, h's row takes r's old
// block, which the wrong reading has r still hold.)
TEST(TraceModel, WhatHangsOnAnOpenReSizeLaterIsMarkedOrTrue) {
  Address hStorage = 0;
  Address sStorage = 0;
  const std::string text = CaptureStdout([&] {
    auto* g = new Array2D(2, 1);
    (*g)[1][0] = 3;
    delete g;
    auto* r = new Array1D(1);
    auto* s = new Array1D(1);
    int& sElement = (*s)[0];
    sElement = 2;
    sStorage = RealAddress(&sElement);
    r->Setlen(3);
    (*r)[2] = 1;
    delete s;
    Array2D h(1, 1);
    int& hElement = h[0][0];
    hElement = 8;
    hStorage = RealAddress(&hElement);
    delete r;
  });
  const auto read = ReadTrace(text);
  const TraceModel& model = *read->model;
  ASSERT_EQ(model.grids().size(), 2U);
  const trace::Index hRow = model.grids()[1].firstRowIndex;
  const trace::LineNumber access = 28;  // h[0][0]
  ASSERT_EQ(read->input.kind(access), trace::LineKind::RowAccess);
  const trace::Index held = model.BlockAt(hRow, access);
  if (model.BlockAssumptions(held).By(access).empty()) {
    EXPECT_EQ(model.blocks()[held].address, hStorage);
  }
  // h's row's first block often lies where a block given back just before was: s's (delete s, at
  // line 21) or r's first (its re-size, at line 19). Where the allocator reuses memory (glibc and
  // Windows do, each its own way; ASan does not), what it reuses is the block that really lay
  // there.
  const auto rMade = MatchTrace(kRowObjectLine, SplitLines(text).at(14));  // r's object line
  ASSERT_TRUE(rMade.has_value());
  const std::map<Address, trace::LineNumber> givenBackAt = {{rMade->at(1), 19}, {sStorage, 21}};
  const trace::Index first = model.rows()[hRow].blocks.front();
  const trace::Block& made = model.blocks()[first];
  const bool marked = !model.BlockAssumptions(first).By(made.addressShownAt).empty();
  if (!marked && made.reuses && made.reuses->kind == trace::ObjectKind::Block) {
    ASSERT_TRUE(made.address.has_value());  // a block reuses memory only at an address shown
    const trace::Block& reused = model.blocks()[made.reuses->index];
    EXPECT_EQ(reused.address, made.address);
    const auto truth = givenBackAt.find(*made.address);
    if (truth != givenBackAt.end()) {
      EXPECT_EQ(reused.releasedAt, truth->second);
    }
  }
}

TEST(TraceModel, ReadsANewRowTakingTheBlockOfAGridDeletedBeforeIt) {
  const std::string text = CaptureStdout([&] {
    auto* first = new Array2D(1, 2);
    auto* second = new Array2D(1, 2);
    (*first)[0][0] = 1;
    (*second)[0][0] = 2;
    delete first;
    const Array1D row(2);  // most likely in the block the first grid's row gave back
    delete second;
  });
  const auto read = ReadTrace(text);
  const TraceModel& model = *read->model;
  ASSERT_EQ(model.grids().size(), 2U);
  ASSERT_TRUE(model.grids()[0].destroyedAt && model.grids()[1].destroyedAt);
  // Where the allocator hands the first grid's memory to the new row, the trace says the first
  // grid went first; one that holds freed memory back (a sanitizer's) leaves the order open. Either
  // way, what the model does not mark is what happened.
  if (!model.grids()[0].destructionAssumed && !model.grids()[1].destructionAssumed) {
    EXPECT_LT(*model.grids()[0].destroyedAt, *model.grids()[1].destroyedAt);
  } else {
    EXPECT_TRUE(model.grids()[0].destructionAssumed && model.grids()[1].destructionAssumed);
  }
}

// Whether this build runs under AddressSanitizer, which GCC and clang each say in their own way.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderSanitizers = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kUnderSanitizers = true;
#else
constexpr bool kUnderSanitizers = false;
#endif
#else
constexpr bool kUnderSanitizers = false;
#endif
// Whether the compiler optimised this build (GCC and clang both say so).
#if defined(__OPTIMIZE__)
constexpr bool kOptimised = true;
#else
constexpr bool kOptimised = false;
#endif

TEST(TraceModel, RefusesARowReSizedWithNoRowAliveAtOnceHoweverManyRowsWentBefore) {
  constexpr unsigned kRows = 100000;
  std::string text;
  for (unsigned i = 0; i < kRows; ++i) {
    text += "len1              1\nthis              " + trace::Hex(0x10000000U + 16U * i) + "    " +
            kConstructorBytes + "1 arr1   :  " + trace::Hex(0x40000000U + 16U * i) + "\n";
  }
  for (unsigned i = 0; i < kRows; ++i) {
    text += kDestructorBytes + "1 Array1\n";
  }
  text += "len1              2\n=\n";  // a re-size: no object line follows
  const auto started = std::chrono::steady_clock::now();
  try {
    ReadTrace(text);
    ADD_FAILURE() << "read without an error";
  } catch (const trace::TraceError& error) {
    EXPECT_EQ(error.line(), 3 * kRows + 1) << error.what();
  }
  // Only an optimised build's time says anything: sanitizers and -O0 slow the search many times
  // over.
  if (kOptimised && !kUnderSanitizers) {
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  }
}

// Rows on their own re-sized in turn, with nothing to tell which row each re-size was of, then
// access lines (as a hand-copied trace may have them) that no reading fits. The re-sizes can be
// read in thousands of ways and none mends the accesses, so the refusal has to come from the
// accesses themselves, not from trying every reading of the re-sizes.
TEST(TraceModel, RefusesAccessesNoBlocksFitWithoutTryingEveryReadingOfTheReSizes) {
  // An access line reaching element 0 of `length` elements at `storage`.
  const auto access = [](const std::string& storage, int length) {
    return "operator[1]   " + storage + "    0   len:" + std::to_string(length);
  };
  struct Case {
    const char* what;
    std::vector<std::string> forged;  // after the run; the last is the one refused
  };
  // The run reaches the storage at a000, of 3 elements, last.
  const std::vector<Case> cases = {
      {"a length no line made", {access("5618345adef0", 9)}},
      {"storage in use, of another length", {access("a000", 7)}},
      {"more storage at once than rows alive",
       {access("b000", 3), access("c000", 3), access("d000", 6), access("e000", 3)}},
      {"more blocks of a length than lines made", {access("b000", 6), access("c000", 6)}},
  };
  const std::string run = CaptureStdout([&] {
    std::array<Array1D, 4> rows;
    for (const int length : {0, 3}) {
      for (Array1D& row : rows) {
        row.Setlen(length);
      }
    }
    rows[0].Setlen(6);  // the only block of 6
  });
  std::vector<std::string> lines = SplitLines(run);
  lines.erase(std::find(lines.begin(), lines.end(), kRowDestructorLine), lines.end());
  lines.push_back(access("a000", 3));
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    const std::vector<std::string> forged = Joined(lines, test.forged);
    std::string text;
    for (const std::string& line : forged) {
      text += line + "\n";
    }
    const auto started = std::chrono::steady_clock::now();
    try {
      ReadTrace(text);
      ADD_FAILURE() << "read without an error";
    } catch (const trace::TraceError& error) {
      EXPECT_EQ(error.line(), forged.size()) << error.what();
    }
    if (kOptimised && !kUnderSanitizers) {  // else every pass is many times slower
      const auto took = std::chrono::steady_clock::now() - started;
      EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 500);
    }
  }
}

// The row deleted is not the last made, so the first guess destroys the wrong one, and the access
// after it finds the storage it reaches given back. That storage is the one the row was made
// with, shown by the row's own line, not one a re-size made: the guess is to be mended, not the
// trace refused for want of a block of that length. The run is one whose allocator reuses no
// memory given back (as a sanitizer's holds it back), so that no address says which row went:
//   auto* first = new Array1D(2); Array1D kept(1); delete first;
//   const Array2D grid(1, 0); kept[0] = 7;
TEST(TraceModel, MendsAGuessOfWhichRowWentFromTheStorageARowWasMadeWith) {
  const auto object = [](const std::string& row, const std::string& storage) {
    return "this              " + row + "    " + kConstructorBytes + "1 arr1   :  " + storage +
           "\n";
  };
  const std::string text = "len1              2\n" + object("a0000010", "a0001000") +  // first
                           "len1              1\n" + object("7ffc0010", "a0002000") +  // kept
                           kDestructorBytes + "1 Array1\n" +  // delete first
                           "len1              0\n" + object("a0003008", "a0004000") +  // grid's row
                           "len2              1\nthis2             7ffc0000    " +
                           kConstructorBytes +  // the grid
                           "2 arr2    : a0003008  a0003018\nlen1              0\n" +
                           "operator[1]   a0002000    0   len:1\n";  // kept[0]
  const auto read = ReadTrace(text);
  const TraceModel& model = *read->model;
  constexpr trace::LineNumber kDeleted = 5;
  constexpr trace::LineNumber kAccess = 11;
  ASSERT_EQ(model.rows().size(), 3U);
  EXPECT_EQ(model.rows()[0].destroyedAt, kDeleted);
  EXPECT_FALSE(model.rows()[1].destroyedAt);
  EXPECT_EQ(model.meaning(kAccess).object, 1U);
  EXPECT_EQ(model.meaning(kAccess).block, model.rows()[1].blocks.front());
}

// The same wrong first guess, mended by an access right after the destructor line: the storage
// reached before that line was the deleted row's, so it does not count against the rows alive
// after.
TEST(TraceModel, MendsAGuessOfWhichRowWentFromAnAccessRightAfterIt) {
  const std::string text = CaptureStdout([&] {
    auto* first = new Array1D(2);
    Array1D kept(1);
    kept.Setlen(3);  // its storage's address is not shown yet
    (*first)[0] = 1;
    delete first;
    kept[0] = 7;
  });
  const auto read = ReadTrace(text);
  const TraceModel& model = *read->model;
  constexpr trace::LineNumber kDeleted = 7;
  constexpr trace::LineNumber kAccess = 8;
  ASSERT_EQ(model.rows().size(), 2U);
  EXPECT_EQ(model.rows()[0].destroyedAt, kDeleted);
  EXPECT_GT(model.rows()[1].destroyedAt.value_or(0), kAccess);
  EXPECT_EQ(model.meaning(kAccess).object, 1U);
  EXPECT_EQ(model.meaning(kAccess).block, model.rows()[1].blocks.back());
}

std::string TraceOf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line + "\n";
  }
  return text;
}

// Recorded from a random program: two rows made with new[] (rows 0 and 1), a grid of one row
// deleted between their re-sizes to 1, then an access to each. The second access reaches the
// block at the grid object's old address, so it is the block of the re-size after the grid went
// (line 13), not the one before it: the first access, to a block no line showed, must leave that
// one. Which row each re-size took no later line says.
TEST(TraceModel, AnAccessToABlockNoLineShowedLeavesTheBlockALaterAccessNeeds) {
  const std::string text = TraceOf({
      "len1              0",
      "this              55af2517b628    " + kConstructorBytes + "1 arr1   :  55af2517ca20",
      "len1              0",
      "this              55af2517b638    " + kConstructorBytes + "1 arr1   :  55af2517ca40",
      "len1              0",
      "this              55af2517cea8    " + kConstructorBytes + "1 arr1   :  55af2517cec0",
      "len2              1",
      "this2             55af2517caa0    " + kConstructorBytes +
          "2 arr2    : 55af2517cea8  55af2517ceb8",
      "len1              0",
      "len1              1",  // rows[1].Setlen(1)
      kGridDestructorLine,
      kRowDestructorLine,
      "len1              1",  // rows[0].Setlen(1)
      "- k:0 p:0 cnt:44",
      "operator[1]   55af2517cf20    0   len:1",  // rows[1][0]
      "=",
      "operator[1]   55af2517caa0    0   len:1",  // rows[0][0], where the grid was
      kRowDestructorLine,
      kRowDestructorLine,
  });
  const auto read = ReadTrace(text);
  const TraceModel& model = *read->model;
  constexpr trace::LineNumber kBefore = 10;
  constexpr trace::LineNumber kAfter = 13;
  const trace::Block& first = model.blocks().at(model.meaning(15).block);
  const trace::Block& second = model.blocks().at(model.meaning(17).block);
  EXPECT_EQ(first.madeAt, kBefore);
  EXPECT_EQ(second.madeAt, kAfter);
  EXPECT_EQ(second.address, Address{0x55af2517caa0});
  EXPECT_EQ(model.meaning(15).object, model.meaning(kBefore).object);
  EXPECT_EQ(model.meaning(17).object, model.meaning(kAfter).object);
  EXPECT_NE(model.meaning(kBefore).object, model.meaning(kAfter).object);
  EXPECT_TRUE(model.meaning(kBefore).assumed);  // either row could have been re-sized first
}

// Recorded from a random program: seven rows on their own (row arrays), then two grids of two
// rows; a reference kept from the second grid's row 1 (line 33) is followed by two re-sizes of
// rows on their own. The access at line 43 shows the second grid's row 1 still at 3 elements, in
// the block its re-size at line 32 took where row 0's first block had been: so neither re-size
// after the grid access was of that row, though the first guess says so. The search must reach
// those two choices, past the many readings of the re-sizes after them, within its budget.
TEST(TraceModel, ReSizesRightAfterAGridAccessAreMendedByAnAccessManyChoicesLater) {
  std::vector<std::string> lines = {
      "len2              0",
      "this2             7ffdac272710    " + kConstructorBytes +
          "2 arr2    : 564c608a2e48  564c608a2e58",
  };
  const auto row = [&](const std::string& object, const std::string& storage) {
    lines.emplace_back("len1              0");
    lines.push_back("this              " + object + "    " + kConstructorBytes +
                    "1 arr1   :  " + storage);
  };
  row("564c608a3628", "564c608a4b90");
  row("564c608a3638", "564c608a4bb0");
  row("564c608a3748", "564c608a4f60");
  row("564c608a3758", "564c608a4f80");
  row("564c608a49f8", "564c608a51d0");
  row("564c608a4a08", "564c608a51f0");
  row("564c608a4a18", "564c608a5210");
  row("564c608a3658", "564c608a5b90");
  row("564c608a3668", "564c608a5bd0");
  lines.emplace_back("len2              2");
  lines.push_back("this2             7ffdac272728    " + kConstructorBytes +
                  "2 arr2    : 564c608a3658  564c608a3668");
  lines.emplace_back("len1              0");
  lines.emplace_back("len1              0");
  row("564c608a5cf8", "564c608a5d20");
  row("564c608a5d08", "564c608a5d40");
  lines.emplace_back("len2              2");
  lines.push_back("this2             564c608a5bd0    " + kConstructorBytes +
                  "2 arr2    : 564c608a5cf8  564c608a5d08");
  lines = Joined(
      lines, {"len1              3", "len1              3",
              "operator[2]   564c608a5d08    1",  // auto& kept = grid[1]
              "len1              2", "len1              0", kGridDestructorLine, kRowDestructorLine,
              kRowDestructorLine, "operator[2]   564c608a5cf8    0", "len1              0",
              "len1              0", "operator[2]   564c608a5d08    1",
              "operator[1]   564c608a5d28    2   len:3", kGridDestructorLine, kRowDestructorLine,
              kRowDestructorLine, kGridDestructorLine});
  for (int k = 0; k < 7; ++k) {
    lines.push_back(kRowDestructorLine);
  }
  const auto read = ReadTrace(TraceOf(lines));
  const TraceModel& model = *read->model;
  constexpr trace::LineNumber kAccess = 43;
  constexpr trace::Index kKeptRow = 10;
  ASSERT_EQ(model.rows().size(), 11U);
  EXPECT_EQ(model.meaning(kAccess).object, kKeptRow);
  const trace::Block& reached = model.blocks().at(model.meaning(kAccess).block);
  EXPECT_EQ(reached.madeAt, 32);
  EXPECT_EQ(reached.address, Address{0x564c608a5d20});
  for (const trace::LineNumber resize : {34, 35}) {
    SCOPED_TRACE(resize);
    EXPECT_EQ(model.rows().at(model.meaning(resize).object).grid, trace::kNone);
    EXPECT_TRUE(model.meaning(resize).assumed);  // any of the seven rows on their own
  }
}

TEST(TraceModel, AReSizeSettledByALaterLineIsNotAssumed) {
  const std::string text = CaptureStdout([&] {
    Array1D row(2);
    Array2D grid(1, 2);
    grid[0][1] = 1;
    row.Setlen(3);   // the grid's row or this one?
    grid[0][1] = 2;  // the grid's only row still has 2 elements: this one
  });
  const auto read = ReadTrace(text);
  const TraceModel& model = *read->model;
  EXPECT_EQ(LengthAt(model, 0), 3);
  EXPECT_EQ(LengthAt(model, 1), 2);
  EXPECT_FALSE(CurrentBlock(model, 0).rowAssumed);
  // Settled, nothing of any object is left open, at any moment: every view shows it plain.
  for (Index r = 0; r < model.rows().size(); ++r) {
    EXPECT_TRUE(model.RowAssumptions(r).empty()) << "row " << r;
  }
  for (Index b = 0; b < model.blocks().size(); ++b) {
    EXPECT_TRUE(model.BlockAssumptions(b).empty()) << "block " << b;
  }
}

TEST(TraceModel, AReSizeThatEitherRowCouldHaveHadIsAssumed) {
  const std::string text = CaptureStdout([&] {
    Array1D x(2);
    Array1D y(2);
    x.Setlen(3);
    x[2] = 1;
  });
  const auto read = ReadTrace(text);
  const TraceModel& model = *read->model;
  // Which row took the block of 3 the trace does not say.
  const trace::Block& three = model.blocks().at(2);
  EXPECT_EQ(three.length, 3);
  EXPECT_TRUE(three.rowAssumed);
  EXPECT_TRUE(model.meaning(5).assumed);  // the re-size line
  EXPECT_TRUE(model.meaning(6).assumed);  // the access, which names the row too
  // Whichever row the model gives the block to, the other one's length and storage are as open:
  // both rows are assumed from the re-size line on, and every block with them (which of the
  // first two was given back, and where the third went), but nothing before it.
  for (Index r = 0; r < 2; ++r) {
    EXPECT_TRUE(model.RowAssumptions(r).By(4).empty()) << "row " << r;
    EXPECT_FALSE(model.RowAssumptions(r).By(5).empty()) << "row " << r;
  }
  for (Index b = 0; b < 3; ++b) {
    EXPECT_TRUE(model.BlockAssumptions(b).By(4).empty()) << "block " << b;
    EXPECT_FALSE(model.BlockAssumptions(b).By(5).empty()) << "block " << b;
  }
}

TEST(TraceModel, AGridDeletedAtTheEndIsTheOneWithAsManyRowsAsTheLinesAfterIt) {
  const std::string text = CaptureStdout([&] {
    auto* a = new Array2D(2, 2);
    // Never deleted, so the trace ends with a's lines; reachable from here until the end, so it
    // is no leak.
    static auto* const kNeverDeleted = new Array2D(3, 3);
    static_cast<void>(kNeverDeleted);
    delete a;
  });
  const auto read = ReadTrace(text);
  const TraceModel& model = *read->model;
  ASSERT_EQ(model.grids().size(), 2U);
  EXPECT_TRUE(model.grids()[0].destroyedAt);
  EXPECT_FALSE(model.grids()[1].destroyedAt);
  EXPECT_FALSE(model.grids()[0].destructionAssumed);
}

TEST(TraceModel, AGridDestroyedIsOneWhoseRowsAndTheRowsOnTheirOwnAliveMakeTheLinesAfterIt) {
  const std::string text = CaptureStdout([&] {
    auto* a = new Array2D(2, 1);
    auto* b = new Array2D(3, 1);
    delete b;  // three row lines: b's, or a's two and a row on its own, of which there is none
    delete a;
  });
  const auto read = ReadTrace(text);
  const TraceModel& model = *read->model;
  ASSERT_EQ(model.grids().size(), 2U);
  ASSERT_TRUE(model.grids()[0].destroyedAt && model.grids()[1].destroyedAt);
  EXPECT_LT(*model.grids()[1].destroyedAt, *model.grids()[0].destroyedAt);
  EXPECT_FALSE(model.grids()[0].destructionAssumed);
  EXPECT_FALSE(model.grids()[1].destructionAssumed);
}

// Reads inside a std::cout chain: the label and the value come on lines of the driver's own, with
// the access lines between them; and reads with more of the driver's output after the value.
// Every element of g holds 10 k + p + 1, so each value the model knows can be checked against the
// truth, and a value given to the wrong element shows.
struct ChainReadCase {
  const char* name;
  std::function<void(Array2D&)> reads;
  std::vector<std::array<std::int32_t, 2>> known;  // the elements whose values the trace settles
  std::size_t splitReads;                          // of those, read inside a chain
};

TEST(TraceModel, ReadsAReadInsideAStreamChain) {
  const std::vector<ChainReadCase> cases = {
      {"TheValueAloneOnItsLine",
       [](Array2D& g) { std::cout << "cout     arr[0][0]   :  " << g[0][0] << std::endl; },
       {{0, 0}},
       1},
      {"MoreOutputAfterTheValue",
       [](Array2D& g) {
         std::cout << "cout     arr[0][1]   :  " << g[0][1] << " more" << std::endl;
       },
       {{0, 1}},
       1},
      // The second read's access lines come glued after "21, ": its value, 2, ends the line, and
      // belongs to no label; the first read's value is not taken, and neither is given to [1][0].
      {"TwoReadsInOneStatement",
       [](Array2D& g) {
         std::cout << "cout     arr[1][0]   :  " << g[1][0] << ", " << g[0][1] << std::endl;
       },
       {},
       0},
      {"APrintfReadWithMoreAfterItsValue",
       [](Array2D& g) {
         std::printf("printf   arr[%d][%d]   :  %d (read back)\n", 1, 1, g[1][1]);
         std::printf("printf arr[%d][%d]:%d, then more\n", 0, 1, g[0][1]);
       },
       {{0, 1}, {1, 1}},
       0},
  };
  for (const ChainReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = CaptureStdout([&] {
      Array2D g(2, 2);
      for (int k = 0; k < 2; ++k) {
        for (int p = 0; p < 2; ++p) {
          g[k][p] = 10 * k + p + 1;
        }
      }
      c.reads(g);
    });
    const auto read = ReadTrace(text);
    const TraceModel& model = *read->model;
    std::vector<std::array<std::int32_t, 2>> known;
    for (std::size_t k = 0; k < 2; ++k) {
      for (const auto& [element, value] : ValuesOf(model, CurrentBlock(model, k))) {
        EXPECT_EQ(value, 10 * static_cast<std::int32_t>(k) + element + 1)
            << "[" << k << "][" << element << "]";
        known.push_back({static_cast<std::int32_t>(k), element});
      }
    }
    EXPECT_EQ(known, c.known);
    for (const trace::TraceInput::SplitRead& split : read->input.splitReads()) {
      EXPECT_EQ(read->input.kind(split.valueLine), trace::LineKind::DriverRead);
      EXPECT_EQ(read->input.kind(split.labelLine), trace::LineKind::GridAccess);
      EXPECT_GT(trace::TraceLineStart(read->input.text(split.labelLine)), 0U);
    }
    EXPECT_EQ(read->input.splitReads().size(), c.splitReads);
  }
}

TEST(TraceModel, TakesTheValueReadBackWhenItDiffersFromTheOneStored) {
  const std::string text = CaptureStdout([&] {
    Array1D row(1);
    std::printf("-  k:0   p:0   cnt:5\n");
    int& cell = row[0];
    cell = 5;
    std::printf("=\n");
    cell = 6;  // through a kept reference: nothing is printed
    std::printf("printf   arr[0][0]   :  %d\n\n", row[0]);
  });
  const auto read = ReadTrace(text);
  EXPECT_EQ(ValuesOf(*read->model, CurrentBlock(*read->model, 0)), (Values{{0, 6}}));
}

TEST(TraceModel, RefusesImpossibleTracesNamingTheLine) {
  const auto rowLines = [](const std::string& row, const std::string& block) {
    return "len1              1\nthis              " + row + "    " + kConstructorBytes +
           "1 arr1   :  " + block + "\n";
  };
  const auto gridLines = [](const std::string& grid, const std::string& row0,
                            const std::string& row1) {
    return "len2              0\nthis2             " + grid + "    " + kConstructorBytes +
           "2 arr2    : " + row0 + "  " + row1 + "\n";
  };
  struct Case {
    const char* name;
    std::string text;
    trace::LineNumber line;
  };
  const std::vector<Case> cases = {
      {"TwoRowsFourBytesApart", rowLines("1000", "5000") + rowLines("1004", "6000"), 4},
      {"OverlappingBlocks", rowLines("1000", "5000") + rowLines("2000", "5002"), 4},
      {"ABlockAtItsOwnRow", rowLines("1000", "1000"), 2},
      {"AGridAtItsRowArray", gridLines("3000", "3000", "3010"), 2},
      {"ANegativeRowStride", gridLines("3000", "4010", "4000"), 2},
      {"ARowStrideSmallerThanARow", gridLines("3000", "4000", "4004"), 2},
      {"ABlockPastTheTop",
       "len1              8\nthis              1000    " + kConstructorBytes +
           "1 arr1   :  fffffffffffffff0\n",
       2},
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

TEST(TraceModel, ARecordedRunNamesEveryObjectAndKnowsEveryValue) {
  // Two rows alike, one re-sized and written through a kept reference: alone, the trace leaves
  // open which row took the block; the recorder says.
  Address x = 0;
  Address y = 0;
  const std::string text = CaptureStdout([&] {
    Array1D a(2);
    Array1D b(2);
    x = RealAddress(&a);
    y = RealAddress(&b);
    b.Setlen(3);
    b[2] = 9;
  });
  const auto lines = SplitLines(text);
  ASSERT_EQ(lines.size(), 8U);  // the last two: b's destructor line, then a's
  const auto access = MatchTrace("operator[1]   %x    2   len:3", lines[5]);
  ASSERT_TRUE(access);
  const Address storage = access->at(0) - 2 * sizeof(int);
  auto recording = std::make_shared<trace::Recording>();
  recording->lines.resize(8);
  recording->lines[6].object = y;
  recording->lines[7].object = x;
  recording->lines[4].object = y;  // the re-size: b, with its new block
  recording->lines[4].storage = storage;
  recording->lines[5].object = y;
  recording->lines[5].storage = storage;
  // What changed since the line before, as the recorder notes it: fresh storage is all 0.
  recording->lines[5].values = {{storage, 2, 9}};
  auto read = std::make_unique<Read>(text);
  read->model =
      TraceModel::Read(read->input, std::nullopt, TraceModel::Keep::ObjectsAndMeanings, recording);
  const TraceModel& model = *read->model;
  EXPECT_EQ(model.rows()[0].address, x);
  EXPECT_EQ(LengthAt(model, 1), 3);
  EXPECT_EQ(LengthAt(model, 0), 2);
  const trace::Block& three = CurrentBlock(model, 1);
  EXPECT_FALSE(three.rowAssumed);
  EXPECT_EQ(three.address, storage);
  EXPECT_EQ(three.addressShownAt, 5);  // known from the re-size, before any access shows it
  EXPECT_EQ(ValuesOf(model, three), (Values{{0, 0}, {1, 0}, {2, 9}}));
  const trace::Index fresh = model.BlockAt(1, model.lines());
  EXPECT_EQ(model.ValuesAt(fresh, 5),
            (std::map<std::int32_t, std::int32_t>{{0, 0}, {1, 0}, {2, 0}}))
      << "the re-size's fresh elements are known to be 0 from its own line";
  for (trace::LineNumber n = 1; n <= model.lines(); ++n) {
    EXPECT_FALSE(model.meaning(n).assumed) << "line " << n;
  }
  EXPECT_EQ(model.recording(), recording.get());
}

TEST(TraceModel, ARecordingThatNamesNoObjectThereIsRefused) {
  const std::string text = CaptureStdout([&] {
    Array1D a(2);
    a.Setlen(3);
  });
  auto recording = std::make_shared<trace::Recording>();
  recording->lines.resize(3);
  recording->lines[2].object = 0x1234;
  auto read = std::make_unique<Read>(text);
  EXPECT_THROW(
      TraceModel::Read(read->input, std::nullopt, TraceModel::Keep::ObjectsAndMeanings, recording),
      trace::TraceError);
}

TEST(TraceLineReader, CountsLinesThatNearlyAreTraceLinesAndReadsMarkersWithOtherSpacing) {
  const std::string text = CaptureStdout([] {
    Array1D row(1);
    std::printf("len1 4\n");  // the classes never print this: nearly a count line
    std::printf("- k:0 p:0 cnt:5\n");
    row[0] = 5;
    std::printf("=\n");
    std::printf("printf arr[0][0]: %d\n\n", row[0]);
  });
  const auto read = ReadTrace(text);
  EXPECT_EQ(read->input.nearMisses(), 1);
  EXPECT_EQ(read->input.firstNearMiss(), 3);
  EXPECT_EQ(read->input.kind(4), trace::LineKind::DriverWrite);
  EXPECT_EQ(read->input.kind(8), trace::LineKind::DriverRead);
  EXPECT_EQ(ValuesOf(*read->model, CurrentBlock(*read->model, 0)), (Values{{0, 5}}));
}

TEST(TraceLineReader, SkipsALearnersOwnLinesAndCountsThem) {
  const std::string text = CaptureStdout([] {
    std::printf("my own line\n");
    Array1D row(1);
    std::printf("\n");
    row[0] = 4;
    std::printf("len1 is what I print\n");
  });
  const auto read = ReadTrace(text);
  EXPECT_EQ(read->input.skipped(), 3);
  EXPECT_EQ(read->input.firstSkipped(), 1);
  ASSERT_EQ(read->model->rows().size(), 1U);
  EXPECT_TRUE(CurrentBlock(*read->model, 0).address);
}

TEST(TraceLineReader, ReadsLinesEndedWithCarriageReturnAndLineFeed) {
  const auto read = ReadTrace("len1              0\r\nthis              55aa10    " +
                              kConstructorBytes + "1 arr1   :  55aa40\r\n");
  ASSERT_EQ(read->model->rows().size(), 1U);
  EXPECT_EQ(read->model->rows()[0].address, 0x55aa10U);
  EXPECT_EQ(CurrentBlock(*read->model, 0).address, 0x55aa40U);
  EXPECT_EQ(read->input.text(2).back(), '0');  // the text shown has no CR
}

TEST(TraceLineReader, ReadsTheHangulWordsInUtf8AsInEucKr) {
  // What iconv -f EUC-KR -t UTF-8 makes of the two words.
  const std::string constructorUtf8 = "\xEC\x83\x9D\xEC\x84\xB1\xEC\x9E\x90";  // saeng-seong-ja
  const std::string destructorUtf8 = "\xEC\x86\x8C\xEB\xA9\xB8\xEC\x9E\x90";   // so-myeol-ja
  const auto read =
      ReadTrace("len1              0\nthis              55aa10    " + constructorUtf8 +
                "1 arr1   :  55aa40\n" + destructorUtf8 + "1 Array1\n");
  ASSERT_EQ(read->model->rows().size(), 1U);
  EXPECT_EQ(read->model->rows()[0].destroyedAt, 3);
  EXPECT_EQ(trace::ForDisplay(read->input.text(3)), destructorUtf8 + "1 Array1");
  EXPECT_EQ(trace::ForDisplay(kDestructorBytes + "1 Array1"), destructorUtf8 + "1 Array1");
  EXPECT_EQ(trace::ForDisplay("a\xFF"
                              "b"),
            "a\xEF\xBF\xBD"
            "b");  // U+FFFD for a stray byte
}

TEST(TraceLineReader, RefusesLinesThatStartLikeTraceLinesButDoNotRead) {
  const std::string row = "len1              0\n";
  const std::string rowObject =
      "this              55aa10    " + kConstructorBytes + "1 arr1   :  55aa40\n";
  const std::string grid = "len2              0\n";
  const std::string gridObject =
      "this2             7ff0    " + kConstructorBytes + "2 arr2    : 55ab08  55ab18\n";
  struct Case {
    const char* name;
    std::string text;
    trace::LineNumber line;  // 0 for an error of the whole input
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
      {"NegativeLength", "len1              -1\n" + rowObject, 1},
      {"BrokenDestructorLine", row + kDestructorBytes + "1 Array\n", 2},
      {"UpperCaseAddress", "operator[2]   55AA40    1\n", 1},
      {"GridObjectWithoutCount", gridObject, 1},
      {"SecondGridObjectAfterOneCount", grid + gridObject + gridObject, 3},
      {"RowObjectWithoutCount", rowObject, 1},
      {"GridCountWithoutObject", grid + row, 1},
      {"GridClaimsADestroyedRow",
       row + rowObject + kDestructorBytes + "1 Array1\nlen2              1\n" +
           "this2             7ff0    " + kConstructorBytes + "2 arr2    : 55aa10  55aa20\n",
       5},
      {"NoRowToDestroy", kDestructorBytes + "1 Array1\n", 1},
      {"NoGridForAnAccess", grid + gridObject + "operator[2]   1234    0\n", 3},
      {"StopWithoutABadIndex", row + rowObject + "Out of index range\n", 3},
      {"LineAfterTheStop",
       grid + gridObject + "operator[2]   55ab08    0\n" + "Out of index range\n" + row, 5},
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

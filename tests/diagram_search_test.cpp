// Which object each line that names none meant, as the model reads it, against what the driver
// that wrote the trace did. The drivers are the kind a learner writes against src/arrays.h: a
// std::vector of rows, or of grids, made in turn and then re-sized, accessed or let go in an order
// of the driver's own. Their traces depend on where the allocator puts each block, so each shape
// is run for many sizes and orders, in this process, and every run must be read, and read as it
// ran.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "arrays.h"
#include "stdout_capture.h"
#include "trace_lines.h"
#include "trace_model.h"
#include "trace_text.h"

namespace {

using trace::Index;
using trace::LineKind;
using trace::LineNumber;
using trace::TraceModel;

// The k-th object a driver taking every `stride`-th of `count` objects reaches.
Index Strided(int k, int stride, int count) { return static_cast<Index>((k * stride) % count); }

// A vector of `count` rows of 2, each re-sized in turn by `resizeStride` (to 3 and 4 by turns),
// then each accessed by `accessStride`.
std::string RowsOfAVector(int count, int resizeStride, int accessStride) {
  return CaptureStdout([&] {
    std::vector<std::unique_ptr<Array1D>> rows;
    // Grown as a learner grows it, with the allocations that brings between the objects.
    for (int i = 0; i < count; ++i) {
      // NOLINTNEXTLINE(performance-inefficient-vector-operation)
      rows.push_back(std::make_unique<Array1D>(2));
    }
    for (int i = 0; i < count; ++i) {
      rows[Strided(i, resizeStride, count)]->Setlen(3 + i % 2);
    }
    for (int i = 0; i < count; ++i) {
      (*rows[Strided(i, accessStride, count)])[1] = i;
    }
  });
}

// A vector of `count` rows of 1, each re-sized in turn by `resizeStride` to 2 and up (`lengths`
// lengths by turns: with one, every block has the length of every other), then each accessed by
// a stride of 3.
std::string RowsOfOneOfAVector(int count, int resizeStride, int lengths) {
  return CaptureStdout([&] {
    std::vector<std::unique_ptr<Array1D>> rows;
    // Grown as a learner grows it, with the allocations that brings between the objects.
    for (int i = 0; i < count; ++i) {
      // NOLINTNEXTLINE(performance-inefficient-vector-operation)
      rows.push_back(std::make_unique<Array1D>(1));
    }
    for (int i = 0; i < count; ++i) {
      rows[Strided(i, resizeStride, count)]->Setlen(2 + i % lengths);
    }
    for (int i = 0; i < count; ++i) {
      (*rows[Strided(i, 3, count)])[0] = i;
    }
  });
}

// A vector of `count` grids of 2 by 2, let go in the order `stride` takes, then a row on its own.
std::string GridsOfAVector(int count, int stride) {
  return CaptureStdout([&] {
    std::vector<std::unique_ptr<Array2D>> grids;
    // Grown as a learner grows it, with the allocations that brings between the objects.
    for (int i = 0; i < count; ++i) {
      // NOLINTNEXTLINE(performance-inefficient-vector-operation)
      grids.push_back(std::make_unique<Array2D>(2, 2));
    }
    for (int i = 0; i < count; ++i) {
      grids[Strided(i, stride, count)].reset();
    }
    Array1D row(2);
    row[1] = 1;
  });
}

// A trace and its model, read as the tool reads it; the reason it was refused otherwise.
struct Reading {
  explicit Reading(std::string trace) : text(std::move(trace)), source(text), input(source) {
    try {
      model = TraceModel::Read(input);
    } catch (const trace::TraceError& error) {
      refusal = error.what();  // it names the line
    }
  }
  std::string text;
  trace::TextSource source;
  trace::TraceInput input;
  std::optional<TraceModel> model;
  std::string refusal;
};

// The lines of one kind, in order.
std::vector<LineNumber> LinesOf(trace::TraceInput& input, LineKind kind) {
  std::vector<LineNumber> found;
  for (LineNumber n = 1; n <= input.lines(); ++n) {
    if (input.kind(n) == kind) {
      found.push_back(n);
    }
  }
  return found;
}

// What the model gets wrong of a vector of rows: each re-size must take the row the driver
// re-sized, each access the block that row held then, at the address the access shows, unless
// the model marks the line assumed: nothing shows a row's own address again, so which row a line
// meant may be open, but a meaning not marked is what the run did.
std::vector<std::string> RowsMisread(Reading& read, int count, int resizeStride, int accessStride) {
  std::vector<std::string> wrong;
  const TraceModel& model = *read.model;
  std::vector<LineNumber> resizes;
  for (const LineNumber n : LinesOf(read.input, LineKind::RowCount)) {
    if (n == read.input.lines() || read.input.kind(n + 1) != LineKind::RowObject) {
      resizes.push_back(n);
    }
  }
  const std::vector<LineNumber> accesses = LinesOf(read.input, LineKind::RowAccess);
  if (resizes.size() != static_cast<std::size_t>(count) ||
      accesses.size() != static_cast<std::size_t>(count)) {
    return {"the trace has " + std::to_string(resizes.size()) + " re-sizes and " +
            std::to_string(accesses.size()) + " accesses"};
  }
  for (int i = 0; i < count; ++i) {
    const trace::LineMeaning& resize = model.meaning(resizes[static_cast<std::size_t>(i)]);
    const Index row = Strided(i, resizeStride, count);
    if (resize.object != row && !resize.assumed) {
      wrong.push_back("the re-size at line " +
                      std::to_string(resizes[static_cast<std::size_t>(i)]) + " took row " +
                      std::to_string(resize.object) + ", not row " + std::to_string(row));
    }
  }
  for (int i = 0; i < count; ++i) {
    const LineNumber n = accesses[static_cast<std::size_t>(i)];
    const trace::LineMeaning& access = model.meaning(n);
    const Index row = Strided(i, accessStride, count);
    const Index held = model.BlockAt(row, n);
    const trace::Block& block = model.blocks().at(held);
    const trace::TraceLine line = read.input.line(n);
    const trace::Address start =
        line.address[0] - static_cast<trace::Address>(line.value[0]) * trace::kElementSize;
    if ((access.object != row || access.block != held || block.address != start) &&
        !access.assumed) {
      wrong.push_back("the access at line " + std::to_string(n) + " reached row " +
                      std::to_string(access.object) + ", not row " + std::to_string(row) + " at " +
                      trace::Hex(start));
    }
  }
  return wrong;
}

// The order a vector of grids lets them go: each the first time the stride reaches it, then those
// it never reached as the vector goes, first to last (as libstdc++ destroys a vector's elements).
std::vector<Index> OrderLetGo(int count, int stride) {
  std::vector<Index> order;
  std::vector<bool> gone(static_cast<std::size_t>(count), false);
  const auto letGo = [&](Index grid) {
    if (!gone[grid]) {
      gone[grid] = true;
      order.push_back(grid);
    }
  };
  for (int i = 0; i < count; ++i) {
    letGo(Strided(i, stride, count));
  }
  for (int i = 0; i < count; ++i) {
    letGo(static_cast<Index>(i));
  }
  return order;
}

// The same of a vector of grids: each grid destructor line must destroy the grid let go.
std::vector<std::string> GridsMisread(Reading& read, int count, int stride) {
  std::vector<std::string> wrong;
  const std::vector<Index> order = OrderLetGo(count, stride);
  const std::vector<LineNumber> destroyed = LinesOf(read.input, LineKind::GridDestroyed);
  if (destroyed.size() != static_cast<std::size_t>(count)) {
    return {"the trace has " + std::to_string(destroyed.size()) + " grid destructor lines"};
  }
  for (int i = 0; i < count; ++i) {
    const LineNumber n = destroyed[static_cast<std::size_t>(i)];
    const Index grid = order[static_cast<std::size_t>(i)];
    if (read.model->meaning(n).object != grid && !read.model->meaning(n).assumed) {
      wrong.push_back("the grid destructor line at line " + std::to_string(n) + " destroyed grid " +
                      std::to_string(read.model->meaning(n).object) + ", not grid " +
                      std::to_string(grid));
    }
  }
  return wrong;
}

// With TRACED_GRID_SEARCH_KEEP set to a directory, a trace the model refuses is written there,
// named by its driver's shape, to be read again on its own.
void Keep(const std::string& shape, const std::string& text) {
  const char* directory = std::getenv("TRACED_GRID_SEARCH_KEEP");
  if (directory != nullptr) {
    std::ofstream(std::string(directory) + "/" + shape + ".trace", std::ios::binary) << text;
  }
}

std::string Shape(const std::string& name, const std::vector<int>& numbers) {
  std::string text = name + "(";
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    text += (i == 0 ? "" : ", ") + std::to_string(numbers[i]);
  }
  return text + ")";
}

// The runs of one shape of driver, each read as the tool reads it, and what went wrong.
class Sweep {
 public:
  // Reads one run and notes its refusal (keeping its trace), or each line that `misread` finds
  // read otherwise than it ran.
  template <typename Misread>
  void Check(const std::string& shape, std::string text, Misread misread) {
    ++runs_;
    Reading read(std::move(text));
    if (!read.model) {
      Keep(shape, read.text);
      failures_.push_back(shape + ": refused at " + read.refusal);
      return;
    }
    for (const std::string& wrong : misread(read)) {
      failures_.push_back(shape + ": ");
      failures_.back() += wrong;
    }
  }

  // How many of the runs were refused or misread, and the first few of the faults.
  void Report() const {
    constexpr std::size_t kMostShown = 40;
    EXPECT_TRUE(failures_.empty()) << failures_.size() << " faults in " << runs_ << " runs";
    for (std::size_t i = 0; i < failures_.size() && i < kMostShown; ++i) {
      ADD_FAILURE() << failures_[i];
    }
  }

 private:
  std::vector<std::string> failures_;
  int runs_ = 0;
};

// Every size from 2 to 12 rows, every order a stride takes (coprime with the size or not: a
// stride that is not re-sizes some rows twice and others never).
constexpr int kMostObjects = 12;

TEST(TraceModelSearch, ReadsEveryVectorOfRowsReSizedAndAccessedInAnyOrderAsItRan) {
  Sweep sweep;
  for (int count = 2; count <= kMostObjects; ++count) {
    for (int resizeStride = 1; resizeStride < count; ++resizeStride) {
      for (const int accessStride : {1, resizeStride, count - 1}) {
        sweep.Check(Shape("RowsOfAVector", {count, resizeStride, accessStride}),
                    RowsOfAVector(count, resizeStride, accessStride), [&](Reading& read) {
                      return RowsMisread(read, count, resizeStride, accessStride);
                    });
      }
    }
  }
  sweep.Report();
}

TEST(TraceModelSearch, ReadsEveryVectorOfRowsOfOneReSizedToOneOrMoreLengthsAsItRan) {
  Sweep sweep;
  for (int count = 2; count <= kMostObjects; ++count) {
    for (int resizeStride = 1; resizeStride < count; ++resizeStride) {
      for (int lengths = 1; lengths <= 3; ++lengths) {
        sweep.Check(Shape("RowsOfOneOfAVector", {count, resizeStride, lengths}),
                    RowsOfOneOfAVector(count, resizeStride, lengths),
                    [&](Reading& read) { return RowsMisread(read, count, resizeStride, 3); });
      }
    }
  }
  sweep.Report();
}

TEST(TraceModelSearch, ReadsEveryVectorOfGridsLetGoInAnyOrderAsItRan) {
  Sweep sweep;
  for (int count = 2; count <= kMostObjects; ++count) {
    for (int stride = 1; stride < count; ++stride) {
      sweep.Check(Shape("GridsOfAVector", {count, stride}), GridsOfAVector(count, stride),
                  [&](Reading& read) { return GridsMisread(read, count, stride); });
    }
  }
  sweep.Report();
}

// Real runs of a vector of rows, each re-sized once in an order of its own and then each accessed
// in an order of its own, kept as the driver wrote them (in a program of its own, where the
// allocator handed each re-size the storage the re-size before gave back): the model once refused
// each.
struct KeptRun {
  const char* file;
  std::vector<Index> resized;  // the row of each re-size line, in order
  int accessStride;            // the k-th access is to row k * accessStride % rows
  int lengths;                 // the k-th re-size is to firstLength + k % lengths elements
  int firstLength;
};

std::string TextOf(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(TraceModelSearch, ReadsKeptRunsOfAVectorOfRowsAsTheyRan) {
  const std::vector<KeptRun> runs = {
      {"regressions/nine-rows-of-a-vector-re-sized-in-turn-then-each-accessed.trace",
       {0, 1, 2, 3, 4, 5, 6, 7, 8},
       1,
       2,
       3},
      {"regressions/seven-rows-of-a-vector-re-sized-out-of-order-then-each-accessed.trace",
       {0, 3, 6, 2, 5, 1, 4},
       1,
       2,
       3},
      // Rows of 1 all re-sized to 2: only the addresses the blocks take tell them apart.
      {"regressions/ten-rows-of-one-re-sized-in-turn-to-one-length-then-accessed-by-threes.trace",
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
       3,
       1,
       2},
      {"regressions/"
       "eleven-rows-of-one-re-sized-by-threes-to-one-length-then-accessed-by-threes.trace",
       {0, 3, 6, 9, 1, 4, 7, 10, 2, 5, 8},
       3,
       1,
       2},
  };
  for (const KeptRun& run : runs) {
    SCOPED_TRACE(run.file);
    const std::string text = TextOf(std::string(TRACED_GRID_FUZZ_DIR) + "/" + run.file);
    ASSERT_FALSE(text.empty());
    Reading read(text);
    ASSERT_TRUE(read.model) << read.refusal;
    const TraceModel& model = *read.model;
    const auto count = static_cast<int>(run.resized.size());
    ASSERT_EQ(model.rows().size(), run.resized.size());
    // The re-sizes come right after the rows are made, two lines each; then the accesses. Every
    // access shows a block no line showed before, as many as there are re-sizes: so each re-size's
    // block is still held at the end, and no row is re-sized twice. Which row each re-size took may
    // be open (nothing shows a row's address again), but a reading that does not mark it must have
    // it right.
    std::vector<int> resizedRows(run.resized.size(), 0);
    for (int i = 0; i < count; ++i) {
      const auto resize = LineNumber{2} * count + 1 + i;
      const trace::LineMeaning& meaning = model.meaning(resize);
      ASSERT_LT(meaning.object, model.rows().size()) << "the re-size at line " << resize;
      if (!meaning.assumed) {
        EXPECT_EQ(meaning.object, run.resized[static_cast<std::size_t>(i)])
            << "the re-size at line " << resize;
      }
      ++resizedRows[meaning.object];
      const trace::Block& made = model.blocks().at(meaning.block);
      EXPECT_EQ(made.madeAt, resize);
      EXPECT_EQ(made.length, run.firstLength + i % run.lengths) << "the re-size at line " << resize;
      // Given back only by the row's destructor line, after the accesses.
      EXPECT_GT(made.releasedAt.value_or(trace::kMostLines), LineNumber{4} * count)
          << "the re-size at line " << resize;
    }
    EXPECT_EQ(resizedRows, std::vector<int>(run.resized.size(), 1));
    std::vector<Index> reached;
    for (int k = 0; k < count; ++k) {
      const auto access = LineNumber{3} * count + 1 + k;
      const trace::LineMeaning& meaning = model.meaning(access);
      ASSERT_LT(meaning.object, model.rows().size()) << "the access at line " << access;
      if (!meaning.assumed) {
        EXPECT_EQ(meaning.object, Strided(k, run.accessStride, count))
            << "the access at line " << access;
      }
      // The block the row holds then, the one at the address the access shows, of its length,
      // made by a re-size.
      EXPECT_EQ(meaning.block, model.BlockAt(meaning.object, access));
      const trace::Block& block = model.blocks().at(meaning.block);
      const trace::TraceLine line = read.input.line(access);
      EXPECT_EQ(block.address,
                line.address[0] - static_cast<trace::Address>(line.value[0]) * trace::kElementSize)
          << "the access at line " << access;
      EXPECT_EQ(block.length, line.value[1]);
      EXPECT_EQ(read.input.kind(block.madeAt), LineKind::RowCount);
      EXPECT_GT(block.madeAt, LineNumber{2} * count);
      reached.push_back(meaning.block);
    }
    std::sort(reached.begin(), reached.end());
    EXPECT_EQ(std::adjacent_find(reached.begin(), reached.end()), reached.end());
  }
}

// Real runs of random programs on the classes that a search which went back one choice at a time,
// or to the choices a conflict named, did not find the reading of, each with facts its lines
// settle in every reading (so the reading the model finds must have them, marked or not). The
// rows and grids are numbered in the order the trace makes them.
struct GoneBetween {
  Index object;
  LineNumber from;  // its destructor line is one of from .. to
  LineNumber to;
};
struct ReachedBlock {
  LineNumber access;
  LineNumber madeFrom;  // the block it reached was made by one of the lines madeFrom .. madeTo
  LineNumber madeTo;
};
struct SearchedRun {
  const char* file;
  std::vector<GoneBetween> rows;
  std::vector<GoneBetween> grids;
  std::vector<ReachedBlock> accesses;
};

// Each of `expected` went at a destructor line between its lines, and that line means it.
template <typename Object>
void ExpectGoneBetween(const TraceModel& model, const std::vector<Object>& objects,
                       const std::vector<GoneBetween>& expected, const char* noun) {
  for (const GoneBetween& each : expected) {
    ASSERT_LT(each.object, objects.size()) << noun;
    const LineNumber gone = objects[each.object].destroyedAt.value_or(0);
    EXPECT_GE(gone, each.from) << noun << " " << each.object;
    EXPECT_LE(gone, each.to) << noun << " " << each.object;
    EXPECT_EQ(model.meaning(gone).object, each.object) << "the destructor line at line " << gone;
  }
}

// The run is read, and its lines mean what every reading of it has them mean.
void ExpectReadAsItRan(const SearchedRun& run) {
  SCOPED_TRACE(run.file);
  const std::string text = TextOf(std::string(TRACED_GRID_FUZZ_DIR) + "/" + run.file);
  ASSERT_FALSE(text.empty());
  Reading read(text);
  ASSERT_TRUE(read.model) << read.refusal;
  const TraceModel& model = *read.model;
  // Each row destructor line destroys a row that goes at that line, and no other line.
  for (const LineNumber n : LinesOf(read.input, LineKind::RowDestroyed)) {
    const Index row = model.meaning(n).object;
    ASSERT_LT(row, model.rows().size()) << "the destructor line at line " << n;
    EXPECT_EQ(model.rows()[row].destroyedAt.value_or(0), n) << "the destructor line at line " << n;
  }
  ExpectGoneBetween(model, model.rows(), run.rows, "row");
  ExpectGoneBetween(model, model.grids(), run.grids, "grid");
  for (const ReachedBlock& access : run.accesses) {
    const trace::LineMeaning& meaning = model.meaning(access.access);
    ASSERT_LT(meaning.block, model.blocks().size()) << "the access at line " << access.access;
    const trace::Block& block = model.blocks()[meaning.block];
    EXPECT_GE(block.madeAt, access.madeFrom) << "the access at line " << access.access;
    EXPECT_LE(block.madeAt, access.madeTo) << "the access at line " << access.access;
    EXPECT_EQ(model.BlockAt(meaning.object, access.access), meaning.block);
  }
}

// Each run on its own, so that a run that is refused still leaves the others checked.
void ExpectReadAsTheyRan(const std::vector<SearchedRun>& runs) {
  for (const SearchedRun& run : runs) {
    ExpectReadAsItRan(run);
  }
}

// Loops over more rows than a re-size ranks among those touched last, written by drivers on
// their own: each loop re-sizes first the rows touched longest ago. (The longer two are kept in
// long-searches/: read again at every moment, as the fuzz tests read regressions/, each takes
// seconds.) Two row arrays, each row
// re-sized in turn (to 2, 3 and 4 by turns) and then read in turn, must be read as they ran
// (RowsMisread); two vectors of rows, each re-sized in turn and then written, must be read.
TEST(TraceModelSearch, ReadsLoopsOverManyRowsInTheOrderTheyWereMade) {
  for (const int count : {40, 100}) {
    const std::string file =
        std::string(TRACED_GRID_FUZZ_DIR) + (count < 100 ? "/regressions/" : "/long-searches/") +
        "loop-over-a-row-array-of-" + std::to_string(count) + "-rows-re-sized-then-each-read.trace";
    SCOPED_TRACE(file);
    Reading read(TextOf(file));
    ASSERT_TRUE(read.model) << read.refusal;
    for (const std::string& wrong : RowsMisread(read, count, 1, 1)) {
      ADD_FAILURE() << wrong;
    }
  }
  for (const char* const vector :
       {"regressions/loop-over-a-vector-of-60-rows-re-sized-then-every-seventh-written.trace",
        "long-searches/loop-over-a-vector-of-100-rows-re-sized-then-every-element-written.trace"}) {
    SCOPED_TRACE(vector);
    const Reading read(TextOf(std::string(TRACED_GRID_FUZZ_DIR) + "/" + vector));
    EXPECT_TRUE(read.model) << read.refusal;
  }
}

TEST(TraceModelSearch, FindsTheReadingOfRealRunsWhoseChoicesTheConflictsDoNotMend) {
  ExpectReadAsTheyRan({
      // Line 26 shows a block of 1 element where the row made at line 1 was: the re-size at line
      // 22 made it, so that row went at line 21, the one destructor line before it.
      {"regressions/short-run-row-destructor-with-every-row-shown-later.trace",
       {{0, 21, 21}},
       {},
       {{26, 22, 22}}},
      // The same with a block of 2 made at line 36, and the row gone at line 34.
      {"regressions/row-destructor-with-every-row-shown-later.trace",
       {{0, 34, 34}},
       {},
       {{38, 36, 36}}},
      // Line 44 shows a block of 3 where the row made at line 1 was: the re-size at line 39 made
      // it (every other block of 3 was made while that row lived), so the row went at line 29 or
      // 31, not among the destructor lines at 40-43. The grid of no rows went at line 21, as the
      // other one is used after it.
      {"regressions/row-destructors-after-a-grid-destructor-exhaust-the-budget.trace",
       {{0, 29, 31}},
       {{0, 21, 21}},
       {{44, 39, 39}}},
      // The row made at line 29 holds the storage where a row is made at line 33, and the one made
      // at line 32 the storage where a row is made at line 36: each goes at the destructor line
      // right after it. So the rows made at lines 1-6, where rows are made at lines 38-42, go at
      // lines 24-26.
      {"regressions/row-made-over-a-block-still-taken-alive.trace",
       {{10, 31, 31}, {11, 34, 34}, {0, 24, 26}, {1, 24, 26}, {2, 24, 26}},
       {},
       {}},
      // Line 31 shows a block of 3 where the row made at line 1 was, and every block of 3 is made
      // at line 23 or later: the row went at line 20, the only destructor line before that.
      {"regressions/rows-and-grids-where-a-block-is-shown-at-a-row-still-alive.trace",
       {{0, 20, 20}},
       {},
       {{31, 23, 29}}},
      // The row made at line 49 is where the row made at line 1 was, which went by then at one
      // of the row destructor lines 35-40; the grid made at line 45 is where the block of the
      // row made at line 30 was, given back by then. Found by the property test (seed 43, size
      // 50) with a search that went back to the choice before one with no candidate left.
      {"regressions/a-row-made-where-the-first-row-was-after-grids-and-rows-go.trace",
       {{0, 35, 40}},
       {},
       {}},
      // The destructor line at line 53 has no row destructor line after it: the grid of no rows
      // (made at line 20) went there.
      {"regressions/grid-destructor-with-no-grid-left-to-try.trace", {}, {{2, 53, 53}}, {}},
      // Line 65 likewise can only be the grid of no rows (made at line 22); so the grid
      // destructor line at 36, with one row destructor line after it, is the grid of one row.
      {"regressions/grids-of-no-rows-destroyed-among-others.trace",
       {},
       {{2, 65, 65}, {1, 36, 36}},
       {}},
      // Line 28 shows the block of 1 made at line 14, so its row lives on to the destructor lines
      // at the end; line 31 a block of 1 that only the re-size at line 21 can have made, of a row
      // alive then. The search took the three rows made last for the destructor lines at 16-18
      // (the rows of an array deleted with delete[]), and went on doing so, as the access's
      // conflict did not blame the destructor lines before that re-size. Found by the property
      // test (seed 91, size 50).
      {"regressions/rows-of-an-array-deleted-before-a-re-size-that-a-later-access-shows.trace",
       {{6, 33, 37}},
       {},
       {{28, 14, 14}, {31, 21, 21}}},
      // Two grids of two rows (made at lines 11 and 28) and two of none: the grid destructor lines
      // at 21 and 33, each with two row destructor lines after it, are the grids of two rows, as
      // the rows on their own are all used later. The search took a grid of none for each, and
      // held the lack of rows on their own at line 39 for one that no choice could mend. Found by
      // the property test (seed 94, size 50).
      {"regressions/grids-of-two-rows-destroyed-while-grids-of-none-live-on.trace",
       {},
       {{0, 21, 21}, {3, 33, 33}},
       {}},
      // Grids of 3, 1, 2 and 0 rows: each grid destructor line goes with as many row destructor
      // lines right after it as its grid has rows, and the three rows on their own go at the
      // others. The search held the lack of a row on its own at line 44 for one no choice could
      // mend. Found by the property test (seed 71, size 60).
      {"regressions/rows-on-their-own-where-a-row-destructor-finds-none-alive.trace",
       {},
       {{1, 33, 33}, {2, 40, 40}, {3, 45, 45}, {0, 46, 46}},
       {}},
      // Lines 32 and 37 show the block of 1 made at line 19 (by a row made where the storage of
      // the row made at line 3 was, which went at line 17 or 18): that row is never re-sized and
      // goes at one of the last two destructor lines. In the search's first reading the re-size
      // at line 21 took it, and a grid's row took its block's address; the access's conflict
      // named the grid's row, the last to give that address back, but not the re-size that gave
      // it back first. Found by the property test (seed 93, size 50).
      {"regressions/a-row-made-in-a-freed-row-whose-first-block-a-later-access-shows.trace",
       {{1, 17, 18}, {8, 39, 40}},
       {},
       {{32, 19, 19}, {37, 19, 19}}},
      // Line 40 shows the block of 3 made at line 7, and line 43 the block of 3 the re-size at
      // line 38 (of the grid's row handed out at line 37) made: the row made at line 7 is never
      // re-sized and lives on to the last destructor lines. The search had it re-sized at line 36
      // and line 40 take the block made at line 38; the conflict at line 43 named that access
      // (no choice), but not the re-size that gave back the block at the address it showed.
      // Found by the property test (seed 92, size 50).
      {"regressions/a-row-re-sized-while-its-first-block-is-shown-later.trace",
       {{3, 48, 50}},
       {},
       {{40, 7, 7}, {43, 38, 38}}},
      // The grid made at line 55 is where the storage of the first grid's row was, after its
      // re-size at line 5 (shown at line 44): that grid, not the other grid of one row, went at
      // line 48, and its row at line 49. Found by the property test (seed 71, size 60).
      {"regressions/"
       "rows-and-grids-of-a-longer-run-where-a-row-destructor-finds-every-row-shown-later.trace",
       {{0, 49, 49}},
       {{0, 48, 48}},
       {}},
      // Line 56 shows the block of 2 that the re-size at line 39 made for the row of the grid
      // made at line 24, and the grid made at line 64 lies where that block was: that grid of one
      // row went at line 57, with its row at line 58, not the grid of two rows. The conflict where
      // the grid is made named the row's own destructor line, but not its grid's. Found by the
      // property test (seed 71, size 60).
      {"regressions/a-grid-of-one-row-goes-where-a-grid-is-made-over-its-rows-block.trace",
       {{8, 58, 58}},
       {{1, 57, 57}},
       {{56, 39, 39}}},
      // Line 34 shows a block of 3 where the row made at line 3 was, and the re-size at line 26
      // is the only one to 3: that row went at line 25, the destructor line before it (and a row
      // made at line 31 takes its storage). The search took another row for line 25, and the
      // access's conflict did not name the row that was where the block is. Found by the
      // property test (seed 205, size 60).
      {"regressions/a-block-made-where-a-row-was-just-after-it-went.trace",
       {{1, 25, 25}},
       {},
       {{34, 26, 26}}},
      // Line 48 shows the block made at line 7, so its row lives on to the last destructor lines:
      // the grid destructor line at 44 is the grid of three rows (made at line 21), and the three
      // row destructor lines after it are its rows. The search took the grid of none there, left
      // with a row on its own to destroy at each of those lines; the conflict at line 48 blamed
      // only the row destructor line that destroyed that row, which had no other row to take.
      // Found by the property test (seed 502, size 50).
      {"regressions/a-grid-of-three-rows-goes-before-a-row-whose-block-is-read-later.trace",
       {{3, 54, 56}},
       {{1, 44, 44}},
       {{48, 7, 7}}},
      // The same for the grid of three rows made at line 7, destroyed at line 32, while the rows
      // on their own whose blocks lines 44 and 47 show live on. Found by the property test (seed
      // 302, size 50).
      {"regressions/rows-on-the-stack-whose-blocks-later-accesses-show-after-a-grid-goes.trace",
       {},
       {{0, 32, 32}},
       {{44, 24, 24}, {47, 26, 26}}},
      // The runs from here on were found by the property test (seeds 71, 205 to 207, 401, 407,
      // 503, 505 and 601 to 607, sizes 40 to 60); the search did not find their readings before
      // it kept what its conflicts taught it (nogoods), took a re-size to be of a row whose block
      // a later access shows at its length last, knew which rows must go within a run of
      // destructor lines (later objects lie over them or their blocks), and blamed more choices
      // in some conflicts.
      //
      // Line 39 shows a block of 3 where the row made at line 1 was: the re-size at line 34 made
      // it, so that row went at line 33. Line 43 shows the grid's row holding a block of 1 where
      // that row's first block was, the re-size at line 35; line 45, the other block of 1.
      {"regressions/"
       "a-row-re-sized-where-a-deleted-row-was-while-a-grid-row-takes-its-old-block.trace",
       {{0, 33, 33}},
       {},
       {{39, 34, 34}, {43, 35, 35}, {45, 25, 25}}},
      // Line 43 shows the first block of the row made at line 13, so the re-size at line 15 was
      // another row's, and that row lives on to the destructor lines after the grid's.
      {"regressions/a-stack-row-whose-first-block-an-access-shows-after-others-are-re-sized.trace",
       {{4, 48, 53}},
       {},
       {{43, 13, 13}}},
      // Lines 33 and 44 show the block the re-size at line 30 made: not a grid row's, whose
      // blocks go at lines 38 to 40. The search took one for line 33, and the conflict at line 44
      // did not blame that access.
      {"regressions/an-access-after-a-grid-goes-shows-the-block-an-earlier-access-showed.trace",
       {{9, 49, 54}},
       {},
       {{33, 30, 30}, {44, 30, 30}}},
      // Two arrays of three rows and a row, each deleted, at the seven destructor lines 23-29:
      // lines 30 to 37 make objects where each of them, or its block, was. The rows made at lines
      // 17 to 21 live on to the last lines.
      {"regressions/two-row-arrays-and-a-row-deleted-in-one-run-of-destructor-lines.trace",
       {{0, 23, 29},
        {1, 23, 29},
        {2, 23, 29},
        {3, 23, 29},
        {4, 23, 29},
        {5, 23, 29},
        {6, 23, 29},
        {7, 46, 48},
        {8, 46, 48},
        {9, 46, 48}},
       {},
       {}},
      // The row made at line 36 lies over the row array of the grid of one row made at line 3:
      // that grid went at line 34, which the search had passed over for the storage it took a
      // re-size to have given the grid's row.
      {"regressions/a-row-made-over-the-row-array-of-a-grid-whose-row-was-re-sized.trace",
       {},
       {{0, 34, 34}},
       {}},
      // Ten rows on their own are alive at line 32, and the one it destroyed (line 47 makes a
      // block where it was) is the first made, beyond the eight a line looks at: the conflict at
      // line 46, where it would have to go with the row whose block line 47 lies over, asks for
      // it.
      {"regressions/a-row-on-its-own-among-more-than-eight-goes-first.trace",
       {{0, 32, 32}, {15, 46, 46}},
       {},
       {}},
      // Line 37, inside a << chain, shows the first block of the row made at line 13: the re-size
      // at line 15 was another row's, though that row is the one touched last.
      {"regressions/"
       "a-row-whose-first-block-an-access-in-a-chain-shows-is-not-the-one-re-sized.trace",
       {},
       {},
       {{37, 13, 13}}},
      // Likewise line 40 shows the first block of the stack row made at line 5, so the re-size
      // at line 7 was another row's.
      {"regressions/a-stack-row-whose-first-block-is-read-after-a-grid-is-made.trace",
       {},
       {},
       {{40, 5, 5}}},
      // Rows are made at lines 39 to 49 where the rows made at lines 5 to 15 were, and with the
      // blocks of those made at lines 1 and 3: those eight go at the eight row destructor lines
      // 23-25 and 34-38, and the rows made at lines 17 to 21 live on to the last lines. The run
      // at 34-38 has as many rows to take as lines.
      {"regressions/eight-rows-of-arrays-and-rows-go-where-later-rows-and-blocks-are-made.trace",
       {{0, 23, 38},
        {1, 23, 38},
        {2, 23, 38},
        {3, 23, 38},
        {4, 23, 38},
        {5, 23, 38},
        {6, 23, 38},
        {7, 23, 38},
        {8, 63, 68},
        {9, 63, 68},
        {10, 63, 68}},
       {},
       {}},
      // Line 40 shows the first block of the row made at line 7, a block of 3, so the re-size
      // at line 9 was another row's, and that row lives on; the seven row destructor lines 18-24
      // take every other row, those made at lines 12 to 16 among them (lines 25 to 29 make rows
      // where they were). The conflict at line 40 also blamed every destructor line before the
      // re-size to 3 at line 35, which cannot be another row's: the grid made at lines 33-34
      // re-sizes its own row there. Found by the property test (seed 609, size 50).
      {"regressions/"
       "a-row-whose-first-block-is-shown-after-a-grid-re-sizes-its-row-to-that-length.trace",
       {{0, 18, 24}, {1, 18, 24}, {2, 18, 24}, {4, 18, 24}, {5, 18, 24}, {6, 18, 24}, {7, 18, 24}},
       {},
       {{37, 35, 35}, {40, 7, 7}}},
      // Line 58, inside a << chain, shows the first row of the grid made at line 10 holding a
      // block of 2 where the row made at line 1 was: that row went at line 20, the only row
      // destructor line before the re-sizes to 2 at lines 22 and 32 (the grid's own re-sizes
      // come at lines 11 to 13 and 43 to 44). Found by the property test (seed 401, size 40).
      {"regressions/a-grid-row-re-sized-where-a-row-on-its-own-was-read-inside-a-chain.trace",
       {{0, 20, 20}},
       {},
       {{58, 22, 32}}},
      // Line 30 shows a block of 2 where the row made at line 1 was: the re-size at line 23, the
      // only one to 2 after that row was made, made it, so the row went at line 7, the one row
      // destructor line before it. The conflict at line 30 asked for that, but the search tried
      // every other row for the re-sizes at lines 22 and 23 first. Found by the property test
      // (seed 636, size 50).
      {"regressions/a-row-whose-address-a-later-block-shows-goes-at-the-only-destructor-line-"
       "before-it.trace",
       {{0, 7, 7}},
       {},
       {{26, 14, 14}, {30, 23, 23}}},
      // A vector of rows, one of them erased (at line 35 in the run): line 41 shows a block of 1
      // where that row was, which the re-size at line 39 made, so the row went at one of the row
      // destructor lines before it. Line 43 shows the first block of the row made at line 3
      // still held, so the re-size at line 5 was the other row's. Found by the property test
      // (seed 71, size 60).
      {"long-searches/a-block-made-where-a-row-of-a-vector-was-after-it-is-erased.trace",
       {{4, 31, 35}},
       {},
       {{41, 39, 39}, {43, 3, 3}}},
      // Line 58 makes a grid's row 8 bytes into the row made at line 46, and line 56 a row where
      // the stack row made at line 15 was: the row destructor line at 52, the only one between,
      // is the first's, and the one at line 28 the stack row's. The run rule looked for rows at
      // the very addresses later objects are made at, not for rows those objects lie over.
      // Found by the property test (seed 637, size 50).
      {"regressions/a-grid-row-made-inside-a-row-that-goes-at-the-one-destructor-line-before-"
       "it.trace",
       {{4, 28, 28}, {13, 52, 52}},
       {},
       {{18, 14, 14}}},
      // Line 45 shows the grid's row holding a block of 1 where the first block of the row made
      // at line 16 was: the re-size at line 34 made it, so that row went at lines 30 to 32. The
      // row made at line 42 lies where the first block of the row made at line 6 was, with the
      // first block of the row made at line 8. The grid destructor line at 41 is the grid of no
      // rows, as the other is used after it. The search found the rows that must go at line 32
      // more than the line could take, and said so only when backjumping. Found by the property
      // test (seed 605, size 50).
      {"regressions/rows-deleted-around-a-grid-row-re-size-that-takes-a-deleted-rows-block.trace",
       {{6, 30, 32}, {1, 30, 40}, {2, 30, 40}},
       {{1, 41, 41}},
       {{45, 34, 34}}},
      // The row made at line 35 starts 8 bytes below the row made at line 26, which lies 8 bytes
      // into the row made at line 1 (the reading takes a row made before the grid's row array
      // shows how long a row is as 8 bytes, the least it can be, so that one may go as late as
      // the row made at line 35, at its address). So the row made at line 26 went at lines 32
      // to 34 (lines 30 and 31 are the grid's rows); the rows made at lines 13 and 15, where rows
      // are made at lines 38 and 40, went before those lines too.
      // The one row destructor line between lines 36 and 38 is the row made at line 35, whose
      // block the row made at line 38 takes. The search read it once the rows due by each later
      // object were counted against every row destructor line before it, not only against those
      // of the run, and for every such object, not only the first that leaves no room. Found by
      // the property test (seed 207, size 60).
      {"regressions/rows-made-eight-bytes-from-rows-that-went-before-them.trace",
       {{0, 23, 34}, {4, 23, 34}, {5, 23, 34}, {7, 32, 34}, {8, 37, 37}},
       {{0, 29, 29}},
       {{42, 21, 21}}},
      // Rows are made at lines 34 to 45 where six rows made at lines 1 to 5 and 11 to 15 were:
      // those six go at the six row destructor lines 18-23. The run rule looked only at the
      // objects made before the next row destructor line (33, the grid's row). Found by the
      // property test (seed 637, size 50), twice: the second time line 28 also makes a row with
      // the block of the row made at line 13.
      {"regressions/six-rows-that-later-rows-take-the-places-of-go-at-six-destructor-lines.trace",
       {{0, 18, 23}, {1, 18, 23}, {2, 18, 23}, {5, 18, 23}, {6, 18, 23}, {7, 18, 23}},
       {{0, 32, 32}},
       {{25, 17, 17}}},
      {"regressions/"
       "six-rows-that-later-rows-take-the-places-of-go-before-a-grid-row-takes-a-block.trace",
       {{0, 18, 23}, {1, 18, 23}, {2, 18, 23}, {5, 18, 23}, {6, 18, 23}, {7, 18, 23}},
       {{0, 32, 32}},
       {}},
      // Lines 36 to 42 make rows where the rows made at lines 5 to 9 were, and in the blocks of
      // those made at lines 1 to 7; lines 46 to 50 make rows where those made at lines 11 to 15
      // were. The eight must go at the nine row destructor lines 25-27, 30-34 and 44, the first
      // five by line 34. The search took rows that no later object needs gone at lines 25 and 26,
      // and read it once the rows due by every later object were counted against the row
      // destructor lines before that object. Found by the property test (seed 641, size 50),
      // while it shrank the program.
      {"regressions/rows-that-must-go-before-later-rows-across-three-runs-of-destructor-"
       "lines.trace",
       {{0, 25, 34},
        {1, 25, 34},
        {2, 25, 34},
        {3, 25, 34},
        {4, 25, 34},
        {5, 25, 44},
        {6, 25, 44},
        {7, 25, 44}},
       {},
       {}},
      // Lines 27 to 38 make rows where the rows made at lines 1 to 11 were, and a row in the
      // storage where the row made at line 13 was: those seven go at the seven row destructor
      // lines 19-24 and 26. This run and the next were found by the property test (seeds 645 and
      // 646, size 50) when the search said at once, in every order, that more rows must go within
      // a run of destructor lines than it has lines, before it counted the rows due by each later
      // object against the row destructor lines before that object: it refused them.
      {"regressions/"
       "seven-rows-go-at-two-runs-of-destructor-lines-before-rows-are-made-where-they-were.trace",
       {{0, 19, 26}, {1, 19, 26}, {2, 19, 26}, {3, 19, 26}, {4, 19, 26}, {5, 19, 26}, {6, 19, 26}},
       {},
       {}},
      // Lines 40 to 45 make rows where the rows made at lines 5 to 9 were: those three go at the
      // row destructor lines 28-30 and 39, while the grid's rows are re-sized between.
      {"regressions/three-rows-go-among-re-sizes-of-grid-rows-before-rows-take-their-places.trace",
       {{2, 28, 39}, {3, 28, 39}, {4, 28, 39}},
       {},
       {}},
      // Rows are made at lines 40 to 45 where the rows made at lines 3 to 7 were, with the blocks
      // of those made at lines 10 to 14: those six go at the six row destructor lines 28-33 (the
      // grid destructor line 34 takes the two after it). Line 38 shows the block of the re-size
      // at line 9, once the grid, whose rows' re-sizes made the others of one element, is gone.
      // Found by the property test (seed 651, size 50).
      {"regressions/six-rows-go-before-the-rows-of-a-grid-while-later-rows-take-their-places.trace",
       {{1, 28, 33}, {2, 28, 33}, {3, 28, 33}, {4, 28, 33}, {5, 28, 33}, {6, 28, 33}},
       {{0, 34, 34}},
       {{38, 9, 9}}},
      // Rows are made at lines 36 to 47 where six rows made at lines 1 to 5 and 11 to 15 were:
      // those go at the row destructor lines 18-20 and 23-25, as line 32 is the row of the grid
      // destroyed at line 31. The search counted line 32 among the lines that could take them.
      // Found by the property test (seed 637, size 50, a third time).
      {"regressions/six-rows-go-at-the-row-destructor-lines-that-are-not-a-grids-rows.trace",
       {{0, 18, 25}, {1, 18, 25}, {2, 18, 25}, {5, 18, 25}, {6, 18, 25}, {7, 18, 25}},
       {{0, 31, 31}},
       {{33, 17, 17}}},
      // The runs from here on took thousands of passes, and seconds to read again at every
      // moment, until the rows due by each later object were counted against the row destructor
      // lines that can take them.
      // Rows made at lines 31, 41 and 43 where the row made at line 3 was and in the storage of
      // those made at lines 13 and 11; line 45 shows the block of the row made at line 23, which
      // lives on to the last destructor lines.
      {"regressions/rows-of-arrays-deleted-among-rows-whose-storage-later-rows-take.trace",
       {{1, 25, 30}, {6, 25, 39}, {5, 25, 39}, {11, 49, 55}},
       {},
       {{45, 23, 23}}},
      // Line 43 shows the grid's first row holding a block of 2 where the row made at line 1 was:
      // that row went at line 24, and the block is one of the re-sizes at lines 26 and 28. Line
      // 35 makes a row with the first block of the row made at line 5, gone at 31 to 33.
      {"regressions/a-grid-row-re-sized-into-a-deleted-rows-memory.trace",
       {{0, 24, 24}, {2, 31, 33}},
       {},
       {{43, 26, 28}}},
      // The access at line 34 shows the block of the re-size at line 17; the row made at line 39
      // where the row made at line 6 was.
      {"regressions/a-re-size-to-one-read-after-a-row-destructor-among-many-rows.trace",
       {{1, 31, 31}},
       {},
       {{34, 17, 17}}},
      // Lines 56 and 69 make objects over the rows made at lines 37 and 35, so those go at the
      // two row destructor lines before them, 40 and 54; at line 54 the search had three rows to
      // take (the third lay under a block that a re-size before may have given back), and the
      // conflict blamed only the destructor lines before it.
      {"regressions/two-rows-that-later-objects-lie-over-go-at-destructor-lines-apart.trace",
       {{13, 40, 54}, {14, 40, 54}},
       {},
       {}},
      // Rows are made at lines 23 to 27 where the rows made at lines 1 to 5 were: those go within
      // the run of destructor lines 15 to 20.
      {"regressions/rows-of-an-array-go-in-a-run-before-rows-are-made-where-they-were.trace",
       {{0, 15, 20}, {1, 15, 20}, {2, 15, 20}},
       {},
       {}},
      // The rows of the array made at lines 21 to 26 go at lines 27 to 29 (rows are made where
      // they were at lines 36 to 41), and the stack row made at line 1 at line 9 (a row is made
      // where it was at line 31). A nogood learnt without the line 29 that had to take that stack
      // row would rule the reading out.
      {"regressions/"
       "a-stack-row-goes-before-a-row-array-whose-rows-a-grid-takes-the-place-of.trace",
       {{0, 9, 9}, {8, 27, 29}, {9, 27, 29}, {10, 27, 29}},
       {},
       {}},
      // Line 35 shows a block of 2 whose address no line showed before: only the re-size at line
      // 28 makes one, so line 32 reaches the block of the row made at line 14, which lives on to
      // the last destructor lines. The search had line 32 reach the re-size's block, and a later
      // re-size give it back; the conflict at line 35 blamed neither. Found by the property test
      // (seed 636, size 50).
      {"regressions/"
       "a-re-sized-rows-block-read-after-an-earlier-access-could-have-been-taken-to-reach-it.trace",
       {{6, 36, 44}},
       {},
       {{32, 14, 14}, {35, 28, 28}}},
      // Line 37 shows the block of the re-size at line 14, whose row lives on: the grid
      // destructor line at 23 is the grid of one row, not the one of no rows (the seven row
      // destructor lines after it would then all be rows on their own, the re-sized one with
      // them). Rows are made at lines 31 to 36 where the rows made at lines 17 to 22 were. Found
      // by the property test (seed 659, size 50).
      {"regressions/"
       "a-re-sized-rows-block-read-after-a-grid-of-no-rows-could-have-taken-its-destructor-"
       "line.trace",
       {{3, 24, 24}, {5, 25, 30}, {6, 25, 30}, {7, 25, 30}},
       {{0, 23, 23}, {1, 38, 38}},
       {{37, 14, 14}}},
      // Line 51 shows the block of the re-size at line 20, the only row it can be of, which must
      // live on past the destructor lines 48 to 50: those are the rows of the grid on the stack,
      // deleted at line 47, and the row goes last, after the other grid's rows. The blame for
      // that block's giving back named the row destructor line, which had no other row to take,
      // and not the grid destructor line before it. Found by the property test (seed 660, size
      // 50).
      {"regressions/a-row-re-sized-before-a-stack-grid-is-deleted-lives-past-its-rows.trace",
       {{3, 16, 17}, {4, 16, 17}, {5, 57, 57}},
       {{0, 47, 47}, {1, 54, 54}},
       {{51, 20, 20}}},
      // Line 52 shows a block of 2 where the first grid's row 0 held a block of 3: the grid went
      // at line 41, not the grid of no rows, and the re-size at line 45 made the block. The
      // conflict blamed the row's own re-size and destructor lines, not its grid's. Found by the
      // property test (seed 657, size 50).
      {"regressions/a-grid-row-re-sized-into-the-block-of-a-row-of-a-grid-deleted-before.trace",
       {{3, 42, 43}, {4, 42, 43}},
       {{0, 41, 41}},
       {{52, 45, 45}}},
      // Rows are made at line 59 where the row array of the grid made at line 40 was: that grid
      // went at line 50, with its rows at lines 51 to 53, not one of the grids of no rows. So the
      // row made at line 9, read at lines 47 and 56, lives on to the last destructor lines. The
      // search had it go at line 25 and a row of that grid take its block, and the conflict at
      // line 59 blamed neither. Found by the property test (seed 701, size 50).
      {"regressions/"
       "a-row-read-after-a-run-of-destructor-lines-could-seem-a-grid-row-at-its-address.trace",
       {{3, 66, 74}, {4, 21, 25}, {6, 21, 25}, {7, 21, 25}, {12, 51, 53}},
       {{2, 50, 50}},
       {{47, 9, 9}, {56, 9, 9}}},
      // The stop's access at line 57 reaches a block of no elements that only the re-size at
      // line 26 can have made: the rows of the grid, the only one made before line 43, went
      // right after it, and the blocks they held with them. The grid's row 1 is re-sized at line
      // 28 or 36 to the block that line 39 shows, where a grid is made at line 53. The conflict
      // at line 57 blamed the re-sizes of that row, which no choice could have kept its blocks
      // through, and the search ran out of passes on them. Found by the property test (seed
      // 706, size 40).
      {"regressions/"
       "a-stop-reaches-a-block-that-a-re-size-made-before-a-grid-row-took-blocks-of-its-"
       "length.trace",
       {{0, 44, 45}, {1, 44, 45}},
       {{0, 43, 43}},
       {{39, 28, 36}, {57, 26, 26}}},
      // Line 50 shows a block of 1 where the grid made at line 9 was: that grid went at line 28,
      // the only grid destructor line before the re-size at line 30 that made the block, and its
      // row at line 29. The search took the grid on the stack, the last made of those of one
      // row, there first. Found by the property test (seed 601, size 50).
      {"regressions/a-re-sized-rows-block-read-where-the-grid-deleted-before-it-was.trace",
       {{3, 29, 29}},
       {{0, 28, 28}},
       {{50, 30, 30}}},
      // Line 49 shows a block of 4 where the grid made at line 30 was, so that grid of three rows
      // went at line 40 (the grid destructor line with three row destructor lines after it),
      // and line 52 makes a grid where the grid made at line 11, of no rows, was: it went at line
      // 39. The search took the other grid of no rows at line 39, the last made. Found by the
      // property test (seed 775, size 60).
      {"regressions/"
       "a-grid-of-no-rows-made-again-where-it-was-goes-before-a-grid-whose-place-a-block-"
       "takes.trace",
       {{10, 41, 43}, {11, 41, 43}, {12, 41, 43}},
       {{0, 39, 39}, {1, 40, 40}},
       {{49, 44, 44}}},
      // The grid destructor line at 55 has no row destructor line after it: the grid of no rows
      // (made at line 34) goes there, so the grid of one row went at line 47, with its row at 48.
      // Lines 44 and 50 read the first block of the row made at line 1. The search had that row
      // give it back at line 13 and the grid's row hold it, which kept the grid from line 47,
      // and the conflict at line 55 blamed only the grid destructor line before it, which had no
      // other grid to take. Found by the property test (seed 762, size 50).
      {"regressions/"
       "a-grid-row-taken-to-hold-the-block-an-access-shows-keeps-its-grid-from-its-destructor-"
       "line.trace",
       {{5, 48, 48}, {1, 57, 58}, {2, 57, 58}},
       {{1, 47, 47}, {2, 55, 55}, {0, 56, 56}},
       {{44, 1, 1}, {50, 1, 1}}},
      // Line 48 reads, through the first grid's row, the storage that line 25 read: that row's
      // block, made at line 9. So the grid destructor line at 45, with one row destructor line
      // after it, is the other grid of one row. Found by the property test (seed 771, size 60).
      {"regressions/"
       "two-grids-of-one-row-read-through-the-same-storage-before-one-of-them-goes.trace",
       {{7, 46, 46}},
       {{1, 45, 45}},
       {{25, 9, 9}, {48, 9, 9}}},
      // The grid destructor line at 54 is the grid of two rows (the other is used at line 57):
      // so no row of it holds the block of 4 that lines 27 and 59 read, which the re-size at line
      // 22 made. The search gave that re-size to the grid's row, and the conflict at line 54
      // blamed neither it nor the access that showed the block. Found by the property test (seed
      // 806, size 50).
      {"regressions/"
       "a-grid-row-taken-to-have-a-re-size-of-a-row-on-its-own-keeps-its-grid-alive.trace",
       {{0, 55, 56}, {1, 55, 56}},
       {{0, 54, 54}, {1, 61, 61}},
       {{27, 22, 22}, {59, 22, 22}}},
      // Four grids go at lines 34, 45, 56 and 62: the one of no rows first (no row destructor line
      // follows), the one of three rows next (the row destructor lines are one too few for
      // the others), then the one on the stack of one row (the one on the heap is used at line
      // 60). Lines 38 and 58 read the block of the re-size at line 16. Found by the property test
      // (seed 841, size 60).
      {"regressions/a-row-re-sized-before-four-grids-go-is-read-after-two-of-them.trace",
       {{5, 46, 48}, {6, 46, 48}, {7, 46, 48}, {1, 57, 57}, {10, 63, 63}},
       {{1, 34, 34}, {2, 45, 45}, {0, 56, 56}, {3, 62, 62}},
       {{15, 7, 7}, {38, 16, 16}, {58, 16, 16}}},
      // The stop at line 46 shows the grid's row 1 holding a block of 4 where the row made at
      // line 18 held its block: that row went at one of the row destructor lines 30 to 34, before
      // the re-sizes at lines 36 and 38 that made the grid's blocks. The row made at line 28 is
      // read at line 43. The search took the rows made last at those lines first. Found by the
      // property test (seed 842, size 60).
      {"regressions/"
       "a-stop-reaches-a-grid-row-re-sized-into-the-block-of-a-row-of-an-array-deleted-"
       "before.trace",
       {{6, 30, 34}},
       {},
       {{40, 36, 38}, {43, 28, 28}, {46, 36, 38}}},
      // A row made at line 35 where a row of the array made at lines 21 to 26 was, holding the
      // block another of them held, and the grid's row re-sized at line 34 into the block of the
      // third (line 39 shows it): those went at the row destructor lines 27 to 32. Line 44 shows
      // the first block of the row made at line 18 still held. Found by the property test (seed
      // 923, size 50).
      {"regressions/"
       "rows-of-an-array-go-among-others-where-later-rows-take-their-places-and-blocks.trace",
       {{8, 27, 32}, {9, 27, 32}, {10, 27, 32}, {0, 47, 47}},
       {{0, 46, 46}},
       {{39, 34, 34}, {44, 18, 18}}},
      // The grid's row is re-sized through its grid at lines 35 and 41, and lines 38 and 44 read
      // those blocks, the second where a row of the array made at lines 9 to 14 held its block;
      // line 42 reads the first block of the row made at line 21, and line 48 the block of 2
      // that the re-size at line 26 made. Found by the property test (seed 924, size 50).
      {"regressions/"
       "a-grid-row-re-sized-again-and-again-into-blocks-that-rows-of-an-array-gave-back.trace",
       {{7, 51, 51}},
       {{0, 50, 50}},
       {{38, 35, 35}, {42, 21, 21}, {44, 41, 41}, {48, 26, 26}}},
      // Line 47 reads the block of 2 that the re-size at line 40 made, and line 44 the first
      // block of the row made at line 11: the grid's row is re-sized through its grid at line
      // 42. A search that blamed the giving back of every block an access had shown refused it:
      // the grid row's block was shown right after the grid access that handed the row out, and
      // the search spent its passes on that. Found by the property test (seed 901, size 60).
      {"long-searches/"
       "a-row-re-sized-while-a-grid-row-is-re-sized-through-its-grid-is-read-last.trace",
       {{6, 50, 50}},
       {{0, 49, 49}},
       {{44, 11, 11}, {47, 40, 40}}},
      // Rows are made at lines 33 to 44 where eight rows on their own were (or over their
      // blocks), and the stop at line 45 reaches the block of the re-size at line 30, made over
      // the row made at line 1: those eight rows go at the eight row destructor lines before.
      // Found by the property test (seed 907, size 60).
      {"regressions/"
       "eight-rows-that-later-objects-take-the-places-of-go-at-the-eight-destructor-lines-"
       "before.trace",
       {{0, 15, 29},
        {2, 15, 29},
        {3, 15, 29},
        {4, 15, 29},
        {5, 15, 29},
        {7, 23, 29},
        {8, 23, 29},
        {9, 23, 29}},
       {},
       {{45, 30, 30}}},
      // Rows are made at lines 41 to 46 where the rows made at lines 9 to 14 were, and the stack
      // row made at line 38 goes at line 40, before a row is made where it was: the three go at
      // the row destructor lines before line 40. The stop at line 55 reaches the grid's row 1,
      // re-sized at line 28 or 31. Found by the property test (seed 1023, size 50).
      {"regressions/"
       "rows-of-an-array-made-again-where-they-were-go-before-the-rows-whose-blocks-later-"
       "objects-take.trace",
       {{4, 29, 37}, {5, 29, 37}, {6, 29, 37}, {12, 40, 40}},
       {},
       {{55, 28, 31}}},
      // Rows are made at lines 41 to 57 where seven rows on their own were, or over their
      // blocks: those go at the seven row destructor lines 31 to 37. A grid is made at line 48
      // where the grid of two rows was: it went at line 38, with its rows. Found by the property
      // test (seed 913, size 60).
      {"regressions/"
       "seven-rows-whose-places-later-rows-and-blocks-take-go-at-the-seven-destructor-lines-"
       "before.trace",
       {{0, 31, 37},
        {1, 31, 37},
        {2, 31, 37},
        {4, 31, 37},
        {5, 31, 37},
        {6, 31, 37},
        {7, 31, 37},
        {9, 39, 40},
        {10, 39, 40}},
       {{2, 38, 38}},
       {}},
      // Lines 34 and 47 read a block of 2 that only the re-size at line 9 can have made (the
      // rows of the grid of two rows go at lines 42 and 43): its row lives on. The search had
      // that row go at line 13, so the access at line 34 could only reach the block of a row of
      // that grid, which kept the grid from line 41; the conflict at line 45 blamed that access,
      // which had no other block to reach, and not what left it none. Found by the property test
      // (seed 1109, size 60).
      {"regressions/a-row-re-sized-before-two-grids-are-made-is-read-after-the-first-goes.trace",
       {{5, 42, 43}, {6, 42, 43}, {8, 46, 46}},
       {{0, 41, 41}, {1, 45, 45}},
       {{34, 9, 9}, {47, 9, 9}}},
      // The grid destructor lines at 53 and 54 come one after the other: the grid of no rows goes
      // at 53, the grid of three at 54 with its rows, so the grid of two rows made at line 22
      // went at line 28 and the one made at line 35 at line 50. Blaming, at a grid destructor line
      // that no grid fits, the storage of every grid alive rather than of the grids passed over
      // for it made the search run out of passes. Found by the property test (seed 1212, size
      // 60).
      {"regressions/"
       "four-grids-of-three-two-none-and-two-rows-go-while-their-rows-are-re-sized-through-"
       "kept-rows.trace",
       {{6, 29, 30},
        {7, 29, 30},
        {8, 51, 52},
        {9, 51, 52},
        {0, 55, 57},
        {1, 55, 57},
        {2, 55, 57},
        {3, 58, 60},
        {4, 58, 60},
        {5, 58, 60}},
       {{1, 28, 28}, {3, 50, 50}, {2, 53, 53}, {0, 54, 54}},
       {}},
      // Line 37 shows a block of 2 where the row made at line 7 held one of none. Only the re-size
      // at line 19 makes a block of 2, so that row went at line 17 or 18, and the rows made at
      // lines 13 and 15, whose places the rows made at lines 24 and 26 take, went at the lines
      // left before those. The conflict at line 37 blamed any line before it that could have had
      // the row of none go, and the search ran out of passes on the later ones. Found by the
      // property test (seed 1211, size 60).
      {"regressions/"
       "a-re-size-takes-the-block-of-a-row-deleted-just-before-and-an-access-past-its-end-"
       "stops.trace",
       {{3, 17, 18}, {6, 17, 23}, {7, 17, 23}},
       {},
       {{37, 19, 19}}},
      // The same at line 56, through the row the grid hands out at line 55: only the re-size at
      // line 42 makes a block of 2, so the row made at line 15 went at line 39 or 40. Found by the
      // property test (seed 1401, size 60).
      {"regressions/"
       "a-grid-row-re-sized-to-the-block-of-a-row-deleted-before-it-is-read-in-a-cout-"
       "chain.trace",
       {{7, 39, 40},
        {6, 39, 48},
        {9, 39, 48},
        {10, 39, 48},
        {11, 39, 48},
        {12, 59, 61},
        {13, 59, 61},
        {14, 59, 61}},
       {{0, 38, 38}, {1, 58, 58}},
       {{56, 42, 42}}},
      // Line 44 reads a block of 3 where the row made at line 25 held one of none: the re-size at
      // line 36 made it (the one at line 31 came before that row's block was given back), and
      // line 46 reads the block of the row made at line 17. The search took the re-size at line
      // 31 to be that row's, and ran out of passes on the choices after it. Found by the property
      // test (seed 611, size 50), and kept as refused until then.
      {"regressions/"
       "a-grid-row-re-sized-to-three-reaches-the-block-of-a-row-of-an-array-deleted-"
       "before.trace",
       {},
       {},
       {{44, 36, 36}, {46, 17, 17}}},
      // Line 45 reads the block of 3 of the row made at line 11, and line 49 the block of 3 that
      // the re-size at line 44 made where the row made at line 13 held one of none. The search
      // took the re-size at line 28 for the first row's, as a later access shows its block at the
      // length of the next line that makes a block (line 29); but that line makes a row, whose own
      // line shows its block elsewhere. Found by the property test (seed 1103, size 60).
      {"regressions/"
       "a-re-size-then-a-row-of-three-made-elsewhere-leave-a-row-of-three-its-block.trace",
       {{0, 52, 53}, {1, 52, 53}},
       {{1, 19, 19}, {0, 51, 51}},
       {{45, 11, 11}, {49, 44, 44}}},
      // The same: line 56 reads the block of 2 of the row made at line 15, so the re-size at line
      // 20 was another row's, though the next line to make a block of 2 (line 23) comes before that
      // access: it makes a row, whose line shows its block elsewhere. Found by the property test
      // (seed 1405, size 60).
      {"regressions/"
       "a-re-size-followed-by-a-row-made-elsewhere-leaves-the-row-whose-block-a-late-access-"
       "reads.trace",
       {{13, 59, 60}, {14, 59, 60}, {10, 62, 64}, {11, 62, 64}, {12, 62, 64}},
       {{0, 41, 41}, {2, 58, 58}, {1, 61, 61}},
       {{45, 43, 43}, {56, 15, 15}}},
      // And with a re-size of 4 at line 21, right before a row of 1 is made elsewhere: line 46
      // reads the block of 1 of the row made at line 13, line 50 the one the re-size at line 44
      // made for the grid's row handed out at line 43. Found by the property test (seed 776, size
      // 60), and kept as refused until then.
      {"regressions/"
       "a-re-size-of-four-before-a-row-made-elsewhere-leaves-a-row-of-one-the-block-read-"
       "later.trace",
       {{12, 53, 55}, {13, 53, 55}, {14, 53, 55}},
       {{0, 52, 52}},
       {{46, 13, 13}, {50, 44, 44}}},
      // Lines 37 and 55 read the block of 1 that the re-size at line 20 made, and line 52 that of
      // the row made at line 46, among two grids of three rows re-sized through the rows they hand
      // out. Found by the property test (seed 1005, size 60), and kept as refused until then.
      {"regressions/"
       "two-grids-of-three-rows-re-sized-through-kept-rows-among-rows-made-elsewhere.trace",
       {},
       {},
       {{37, 20, 20}, {52, 46, 46}, {55, 20, 20}}},
      // A grid of two rows (made at line 8) and a grid of none (line 20): the grid destructor line
      // at 25 is the grid of two rows, whose rows go at lines 26 and 27, since the eight row
      // destructor lines at 34-41 are the eight rows of the three arrays made at lines 13, 21
      // and 28, each made again in its place (or its blocks reused) after them, and the rows made
      // at lines 1 and 11 are read later. The search took the grid of none first, and went
      // through every order of those eight lines. Found by the property test (seed 1032, size 50).
      {"regressions/"
       "rows-of-three-arrays-go-after-a-grid-of-two-rows-while-a-grid-of-none-lives-on.trace",
       {{1, 26, 27},
        {2, 26, 27},
        {4, 34, 41},
        {5, 34, 41},
        {6, 34, 41},
        {7, 34, 41},
        {8, 34, 41},
        {9, 34, 41},
        {10, 34, 41},
        {11, 34, 41},
        {0, 57, 63},
        {3, 57, 63}},
       {{0, 25, 25}, {1, 56, 56}},
       {{43, 1, 2}, {51, 11, 12}}},
      // Line 39 reads the block of 4 that the re-size at line 29 made, and the re-size at line 38
      // needs a row on its own alive besides that row: so the grid destructor line at 30 is the
      // grid of two rows (made at line 16), whose rows go at lines 31 and 32, and the two grids of
      // none go at lines 40 and 41. The search took a grid of none first, which left the re-size
      // at line 38 one row to take, and the conflict blamed that re-size alone. Found by the
      // property test (seed 1006, size 60).
      {"regressions/"
       "a-re-size-with-one-row-left-after-a-grid-of-none-is-taken-for-a-grid-of-two.trace",
       {{5, 31, 32}, {6, 31, 32}},
       {{0, 30, 30}, {1, 40, 41}, {2, 40, 41}},
       {{39, 29, 29}}},
      // Line 33 reads the block of 3 of the row made at line 9, which lives on to the row
      // destructor lines at the end; line 36 a block of 3 where a row of the array made at line 11
      // held its first storage, which only the re-size at line 32 can have made (the blocks of 3
      // made before lie elsewhere). The grid's row goes with it at line 39. The search took
      // the re-size at line 24 to be of the row made at line 9, whose block a later access shows
      // at the length it has, for the next re-size (to 3, at line 32) to put its block there.
      // Found by the property test (seed 1024, size 50).
      {"regressions/"
       "a-grid-row-re-sized-to-three-reaches-the-block-of-a-row-of-an-array-deleted-while-a-kept-"
       "row-lives-on.trace",
       {{4, 40, 42}, {9, 39, 39}},
       {{0, 38, 38}},
       {{33, 9, 10}, {36, 32, 32}}},
      // The two grid destructor lines in a row at 50 and 51 are the two grids of none; the grid
      // of three rows goes at line 60, its rows after it. Line 56 reads the block of 1 that the
      // re-size at line 53 made for the grid's row handed out at line 52, and line 58 the block
      // of the row made at line 44, which keeps it. The search took the re-size at line 46 to be
      // of that row, for the next re-size to 1 to put its block where that row's was. Found by
      // the property test (seed 606, size 50).
      {"regressions/"
       "a-row-of-one-made-last-keeps-its-block-while-a-grid-row-is-re-sized-to-one-where-a-row-"
       "array-was.trace",
       {{0, 61, 63}, {1, 61, 63}, {2, 61, 63}, {17, 64, 75}},
       {{0, 60, 60}, {1, 50, 51}, {2, 50, 51}},
       {{56, 53, 53}, {58, 44, 45}}},
      // Line 34 reads the block of 4 of the row made at line 12, so the re-size to 2 at line 14
      // is of a row of the array made at lines 1-6, which goes at lines 21-23 (rows are made in
      // their places at lines 41-46); the row made at line 12 goes at line 37, before a row is
      // made over its block at line 44. No access shows a block of 2, so that those rows go
      // before one could says nothing; the search took them last, and the re-size for the row
      // whose block line 34 reads. Found by the property test (seed 2425, size 60).
      {"regressions/"
       "a-re-size-whose-block-no-line-shows-goes-to-a-row-of-an-array-made-again-in-its-"
       "place.trace",
       {{0, 21, 23},
        {1, 21, 23},
        {2, 21, 23},
        {4, 37, 37},
        {5, 39, 40},
        {6, 39, 40},
        {3, 51, 51},
        {7, 52, 54},
        {8, 52, 54},
        {9, 52, 54}},
       {{1, 38, 38}, {0, 50, 50}},
       {{34, 12, 13}, {48, 33, 33}}},
      // A row is made at line 27 where the row of 4 made at line 7 was, with that row's block: so
      // that row went at line 26, and the access at line 32 reads the new row's block. Lines 50
      // and 54 read two blocks of 4 at two addresses, which only the re-sizes at lines 23 and 48
      // can have made (the block of the row made at line 7 was given back by line 26). The search
      // took the re-size at line 23 first for that row, whose block a later access seemed to show
      // at another length, though a row's own line shows another block there first. Found by the
      // property test (seed 1616, size 60).
      {"regressions/a-re-size-of-a-row-whose-block-a-new-row-takes-before-a-later-access.trace",
       {{3, 26, 26}, {14, 57, 58}, {15, 57, 58}},
       {{0, 56, 56}},
       {{32, 27, 28}, {50, 23, 48}, {54, 23, 48}}},
      // Four accesses show blocks of 1 at four addresses (lines 26, 41, 48 and 51), and four
      // lines make blocks of 1 (lines 3, 24, 30 and 44): so the row made at line 3 holds its
      // block till line 26 reads it, and the row destructor line at 13 is the row made at line 1.
      // Line 51 shows a block where the row made at line 3 was: one made at line 30 or 44, after
      // that row went. The search took the row made at line 3 first at line 13, as one due to go
      // before a later block lies where it is, though line 26 shows it keeping its block till
      // then. Found by the property test (seed 2514, size 60).
      {"regressions/"
       "a-grid-row-re-sized-into-the-memory-of-a-row-deleted-after-its-block-is-read.trace",
       {{0, 13, 13}, {1, 28, 38}},
       {},
       {{26, 3, 4}, {51, 30, 44}}},
      // The out-of-range access at line 50 reaches a block of 3 where the row made at line 1 was:
      // of the lines that make blocks of 3, only the re-size at line 37 can have put one there
      // (the row made at line 42 shows its block elsewhere), so that row went before it, and a
      // row on its own lives on to be re-sized there. The grid destructor line at 32 is then the
      // grid of three rows, whose rows go at lines 33-35; the row made at line 1 goes at line 36,
      // and the four rows that later objects are made over at lines 38-41. The search took line
      // 42, which makes a row, for the last line that could have made that block, so that the row
      // made at line 1 was due to go only by then. Found by the property test (seed 2512, size
      // 60).
      {"regressions/"
       "a-re-size-puts-its-block-where-a-row-was-that-an-out-of-range-access-then-reaches.trace",
       {{0, 36, 36},
        {2, 33, 35},
        {3, 33, 35},
        {4, 33, 35},
        {7, 38, 41},
        {8, 38, 41},
        {9, 38, 41},
        {10, 38, 41}},
       {{1, 32, 32}},
       {{50, 37, 37}}},
      // Lines 50 and 53 read two blocks of 3, which only the re-sizes at lines 16 and 46 make;
      // the rows made at lines 1, 3 and 5 went by line 31, where rows are made in their places.
      // The search took the re-size at line 16 for the first of them (the row after the one the
      // re-size before took), which gave the block back before any access could show it. Found
      // by the property test (seed 1509, size 60).
      {"regressions/"
       "two-blocks-of-three-read-at-the-end-where-a-re-size-before-is-not-of-a-row-made-over-"
       "first.trace",
       {{0, 19, 30}, {1, 19, 30}, {2, 19, 30}},
       {},
       {{50, 16, 46}, {53, 16, 46}}},
      // Line 34 reads, through the grid's row handed out at line 33, a block of 3, which only the
      // re-size at line 23 makes: that re-size is of the grid's row, touched last at line 12, not
      // of the rows made since. The grid goes at line 36 (another is made at its address at line
      // 43) and its row at line 37; the rows made at lines 17 and 19 go among lines 26-30, as rows
      // are made at their addresses at lines 38 and 40. The search took the re-size for the row
      // touched last, and went back through the destructor lines' orders instead. Found by the
      // property test (seed 1004, size 60).
      {"regressions/"
       "a-grid-access-shows-its-row-re-sized-by-a-line-before-the-rows-made-since.trace",
       {{3, 37, 37}, {6, 26, 30}, {7, 26, 30}},
       {{0, 36, 36}},
       {{34, 23, 23}}},
      // Line 39 reads a block of 1 at an address no line showed before, which only the re-size at
      // line 11 makes (the one at line 31 makes the block that line 34 reads through the grid's
      // row, where the row made at line 15 was: that row goes among lines 25-29). The search took
      // the re-size at line 11 for the row touched last, made at line 9, which goes by line 36,
      // as a row is made at its address at line 37: it counted the access at line 34, the first
      // of that length, as one that could show that row's block, though it follows a grid access
      // and so reaches the grid's row. Found by the property test (seed 2801, size 60).
      {"regressions/"
       "a-re-size-of-the-row-touched-last-which-is-made-over-before-an-access-on-its-own-shows-"
       "the-block.trace",
       {{4, 25, 36}, {6, 25, 29}},
       {},
       {{34, 31, 31}, {39, 11, 11}}},
      // The same program, run by another build of the test: the block of 1 that the re-size at
      // line 11 makes is shown at line 14 already, and read again at line 41. The row made at
      // line 9, touched last, goes by line 38, as a row is made at its address at line 39: it
      // could hold the block at line 14, not at line 41. Found by the property test (seed 2801,
      // size 60).
      {"regressions/"
       "a-re-size-of-the-row-touched-last-which-goes-before-a-later-access-reads-its-block-"
       "again.trace",
       {{4, 27, 38}, {6, 27, 31}},
       {},
       {{14, 11, 11}, {36, 33, 33}, {41, 11, 11}}},
      // And by a third: the block of 1 that the re-size at line 11 makes is shown at line 37 first.
      // The row made at line 9 is made over at line 40 only, but no row destructor line comes
      // after line 36, so it is gone by then: it cannot hold the block at line 37. Found by the
      // property test (seed 2801, size 60).
      {"regressions/"
       "a-re-size-of-the-row-touched-last-which-goes-by-the-last-destructor-line-before-its-"
       "address-is-reused.trace",
       {{4, 25, 36}, {6, 25, 29}, {9, 45, 45}},
       {{0, 44, 44}, {1, 43, 43}},
       {{34, 31, 31}, {37, 11, 11}}},
      // Lines 87 and 88 destroy grids of no rows (each comes right before another grid
      // destructor line), and only the grids made at lines 14 and 16 have none; so line 28, with
      // one row destructor line after it, destroys the grid of one row made at line 11. The search
      // took the grid of no rows made last there, and tried every order of the grid destructor
      // lines between before it. Found by the property test (seed 2807, size 60).
      {"regressions/grids-of-no-rows-that-destructor-lines-right-before-others-need-later.trace",
       {{2, 29, 29}},
       {{1, 28, 28}, {2, 87, 88}, {3, 87, 88}},
       {}},
      // Line 143 comes right before another grid destructor line: it destroys the grid of no rows
      // made at line 106, the only one alive then (the one made at line 1 goes at line 12, as
      // another grid is made at its address at line 35). The search took that grid at line 116,
      // the last made, and gave the three row destructor lines after it to rows on their own,
      // which left no block of 2 for line 141 to read. Found by the property test (seed 2433,
      // size 60).
      {"long-searches/"
       "a-grid-of-no-rows-made-last-that-a-destructor-line-right-before-another-needs.trace",
       {},
       {{0, 12, 12}, {4, 88, 88}, {5, 143, 143}},
       {{100, 60, 76}, {141, 60, 104}}},
      // Lines 34 and 47 read the block of 4 that the re-size at line 30 makes, and line 40
      // destroys the grid of three rows made at line 13 (another is made at its address at line
      // 50), so the access at line 34, right after a grid access, reaches a row on its own: the
      // grid's rows go at lines 41-43. The search gave the re-size to the grid's row handed out
      // at line 24, so the grid seemed in use at line 40 and the grid of no rows went there
      // instead, which left no row on its own for line 46; only the destructor lines were blamed.
      // Found by the property test (seed 2807, size 60).
      {"regressions/"
       "a-grid-passed-over-for-a-block-its-row-seemed-to-hold-leaves-no-row-on-its-own.trace",
       {{2, 41, 43}, {3, 41, 43}, {4, 41, 43}},
       {{0, 52, 53}, {1, 40, 40}, {2, 52, 53}},
       {{20, 15, 17}, {34, 30, 30}, {47, 30, 30}}},
      // Lines 30 and 34 read the block of 3 that only the re-size at line 22 makes, and line 39
      // reads, through the grid's row 1, the block of 4 that only the re-size at line 29 makes:
      // that re-size is of row 1, and gives back the block row 1 held before line 30 reads the
      // block of 3. So the re-size at line 22, right after the grid access that hands out row 1,
      // is of another row. The search tried the row handed out first, and did not come back to
      // it past the choices after it. Found by the property test (seed 2824, size 60).
      {"regressions/"
       "a-re-size-right-after-a-grid-access-of-another-row-than-the-one-handed-out.trace",
       {{6, 48, 49}, {7, 48, 49}},
       {{0, 47, 47}},
       {{30, 22, 22}, {34, 22, 22}, {39, 29, 29}, {42, 24, 33}}},
      // The same program, run by another build of the test: line 39 reads the block of 3 that
      // only the re-size at line 20 makes, right after the grid access that hands out the grid's
      // row; but the grid hands that row to another re-size at line 21, which would give the
      // block back before line 39. The search ranked the row among the likeliest, as a later
      // access (line 33) shows it re-sized. Found by the property test (seed 2824, size 60).
      {"regressions/"
       "a-re-size-of-a-row-that-the-grid-hands-to-another-re-size-before-its-block-is-read.trace",
       {{6, 48, 48}},
       {{0, 47, 47}},
       {{33, 28, 28}, {39, 20, 20}, {42, 17, 37}}},
      // Line 38 makes a row inside the grid made at line 3, so that grid goes at line 29, the
      // only grid destructor line before, and its row at line 30. The search took the grid of no
      // rows made at line 27 there, and when line 38 asked for the other, it judged whether line
      // 29 could have taken it by the rows on their own alive when the pass failed, not at line
      // 29. Found by the property test (seed 2838, size 60).
      {"regressions/"
       "a-grid-destructor-line-that-a-later-line-shows-could-take-the-grid-with-the-rows-then-"
       "alive.trace",
       {{0, 30, 30}, {7, 31, 36}},
       {{0, 29, 29}, {1, 42, 44}, {2, 42, 44}},
       {{9, 5, 5}}},
      // Line 78, the last, is a grid destructor line with no row destructor line after it: the
      // grid of no rows (made at line 21) goes there, so line 27, with one row destructor line
      // after it, takes the grid of one row, not the grid of no rows and a row on its own. Line 68
      // reads a block of 3 where the row made at line 51 held its first block, which only the
      // re-size at line 59 can have made. Found by the property test (seed 849, size 60).
      {"regressions/a-grid-of-no-rows-kept-for-a-grid-destructor-line-that-ends-the-trace.trace",
       {{3, 28, 28}, {15, 71, 77}},
       {{1, 27, 27}, {2, 78, 78}},
       {{68, 59, 59}}},
      // Line 72 has one row destructor line after it and another grid destructor line: it takes
      // the grid of one row (made at line 33), as the grid of no rows goes at line 50. So line 51,
      // with four row destructor lines after it, takes a grid of two rows, and of those only the
      // one made at line 13 is not used later. Line 70 reads a block of 1 where the grid made at
      // line 5 was, which only the re-size at line 63 can have made: that grid went at line 60,
      // and the grid made at line 42 at line 64. The search took the grid of one row at line 51,
      // and never came back to it. Found by the property test (seed 2908, size 60).
      {"regressions/"
       "a-grid-of-one-row-kept-for-a-later-grid-destructor-line-with-one-row-line-after-it.trace",
       {},
       {{4, 50, 50}, {1, 51, 51}, {0, 60, 60}, {5, 64, 64}, {3, 72, 72}, {2, 74, 74}},
       {{70, 63, 63}}},
      // Line 50 reads a block of 1 that only the re-size at line 33 makes, through a reference
      // kept from the grid access at line 30 (the grid made at line 22 hands out its row 1 there,
      // and no other line hands out a grid's row): so that grid is alive at line 50, and the grid
      // destructor line at 39 is the other grid's. The conflict at line 50 blamed the row's
      // destruction, which its grid's destructor line decided, and not that line. Found by the
      // property test (seed 2914, size 60).
      {"regressions/a-kept-grid-row-re-sized-and-written-after-the-other-grid-goes.trace",
       {{6, 54, 54}},
       {{0, 39, 39}, {1, 52, 52}},
       {{50, 33, 33}}},
      // Line 71 makes a row where the row array of the grid made at line 13 was, with its block
      // where the grid made at line 5 was: both grids go before it, at the grid destructor lines
      // with two row destructor lines after them, the grid made at line 13 at line 42 (the other
      // is used at line 46) and the grid made at line 5 at line 51. The grid of no rows made at
      // line 30 goes at line 41, as the grid made at line 60 is where it was, and the other at
      // line 80. The search took a grid of one row at line 42. Found by the property test (seed
      // 2908, size 60, under another build of the test).
      {"regressions/a-grid-whose-row-array-a-later-row-is-made-at-goes-first.trace",
       {{3, 43, 43}, {2, 44, 44}, {1, 52, 52}, {0, 53, 53}},
       {{4, 41, 41}, {1, 42, 42}, {0, 51, 51}, {6, 74, 74}, {3, 80, 80}, {2, 78, 81}, {5, 78, 81}},
       {}},
      // Line 50, right after the grid access that hands out the grid's row 2, reads a block of 1
      // that only the re-size at line 45 makes, right after the grid access before; so line 47,
      // which reads a block of 1 at another address, reaches the block that the re-size at line
      // 19 makes, and the row it re-sized lives on till then. The search took the row touched
      // last for the re-size at line 31 and the destructor line at 32, that same row. Found by
      // the property test (seed 2849, size 60).
      {"regressions/a-row-on-its-own-keeps-a-re-sized-block-that-only-a-later-access-shows.trace",
       {{11, 52, 52}},
       {{0, 51, 51}},
       {{47, 19, 19}, {50, 45, 45}}},
      // Likewise line 46 reads the block of 1 that the re-size at line 43 makes of the grid's
      // row, and line 49 a block of 1 at another address, which only the re-size at line 34
      // makes: the row it re-sized outlives the seven destructor lines after it, which took the
      // rows made last. Found by the property test (seed 2922, size 60).
      {"regressions/"
       "a-re-sized-row-on-its-own-outlives-destructor-lines-before-the-access-that-shows-it.trace",
       {{2, 51, 53}},
       {{0, 50, 52}, {1, 50, 52}},
       {{46, 43, 43}, {49, 34, 34}}},
      // Line 51 reads a block of 1 where the grid made at line 5 was, which a re-size to 1 made
      // after that grid went: only the re-size at line 32 can, so that grid went at line 29, the
      // only grid destructor line before it, and the grid made at line 15 (where a grid is made
      // at line 45) at line 41. The search took at line 29 the grid made last of the two whose
      // addresses later lines show, not the one due first. Found by the property test (seed
      // 2936, size 60).
      {"regressions/a-grid-whose-address-a-block-takes-sooner-goes-first.trace",
       {{1, 30, 30}, {0, 31, 31}},
       {{0, 29, 29}, {2, 41, 41}, {1, 53, 54}, {3, 53, 54}},
       {{51, 32, 32}}},
      // Line 46, right after the grid access that hands out the grid's only row, reads a block of
      // 1, which only the re-size at line 29 (right after the grid access before) makes; so the
      // re-size at line 35, right after another grid access that hands out that row, is another
      // row's, and the row keeps its block of 1 till it goes with its grid at line 51. The search
      // took the re-size at line 29 to be another row's, as the grid hands the row to the re-size
      // at line 35 before an access of length 1. Found by the property test (seed 2935, size 60).
      {"regressions/"
       "a-re-size-after-a-grid-access-of-another-row-than-the-one-a-later-access-shows.trace",
       {{4, 52, 52}},
       {{0, 51, 51}, {1, 67, 67}},
       {{46, 29, 29}}},
      // Line 39 makes a row array inside the block of 3 that the row made at line 34 took: that
      // row goes at line 37, the only row destructor line between, so the grid destructor line
      // at 36 takes the grid of no rows (where a grid is made at line 39, too), and the one at
      // line 20 the grid of one row. The conflict forced the row gone before line 39, and did
      // not blame the grid destructor line at 20 that made line 37 a grid's row. Found by the
      // property test (seed 2935, size 60, under yet another build of the test).
      {"regressions/"
       "a-row-on-its-own-that-must-go-at-a-line-a-grid-of-more-rows-would-take.trace",
       {{1, 21, 21}, {10, 37, 37}},
       {{0, 20, 20}, {1, 36, 36}, {2, 40, 40}},
       {}},
      // The grid of no rows made at line 28 must go at line 34, the only grid destructor line
      // before line 49 makes a grid where it was; so the grid destructor line at 20 takes the
      // grid of one row, and the last two lines the other grids of no rows. The search counted
      // the grid made at line 28 among those the last two lines could take, and took a grid of
      // no rows at line 20. Found by the property test (seed 2961, size 60).
      {"regressions/"
       "a-grid-of-no-rows-made-later-that-must-go-early-is-none-that-later-lines-can-take.trace",
       {{0, 21, 21}},
       {{0, 20, 20}, {3, 34, 34}, {5, 52, 52}, {4, 55, 55}, {1, 57, 58}, {2, 57, 58}},
       {}},
  });
}

// Two grids of three rows, and a grid destructor line that either could be: the grid the reading
// keeps is open from that line on, and so are its rows. Line 38 reaches the storage of a row of
// the grid kept, which in the other reading went at line 27 (the access then reached the block
// that a later grid's row took there, the run's). Found by the property test (seed 617, size 50):
// the access was not marked assumed, and the run had destroyed that grid.
TEST(TraceModelSearch, MarksAnAccessThroughARowOfAGridThatMayHaveGoneAsAssumed) {
  const std::string text =
      TextOf(std::string(TRACED_GRID_FUZZ_DIR) +
             "/regressions/"
             "an-access-after-two-grids-of-three-rows-reaches-a-row-of-the-one-that-may-have-"
             "gone.trace");
  ASSERT_FALSE(text.empty());
  Reading read(text);
  ASSERT_TRUE(read.model) << read.refusal;
  const TraceModel& model = *read.model;
  ASSERT_EQ(read.input.kind(27), LineKind::GridDestroyed);
  const Index gone = model.meaning(27).object;
  ASSERT_LT(gone, model.grids().size());
  EXPECT_TRUE(model.grids()[gone].destructionAssumed);
  ASSERT_EQ(read.input.kind(38), LineKind::RowAccess);
  const Index row = model.meaning(38).object;
  ASSERT_LT(row, model.rows().size());
  ASSERT_NE(model.rows()[row].grid, trace::kNone);
  EXPECT_NE(model.rows()[row].grid, gone);  // a row of the grid the reading keeps
  EXPECT_TRUE(model.meaning(38).assumed);
}

// A row re-sized right after a grid hands out its row, then another row used for longer than the
// search of a short trace goes (only the conflicts then say where to go back to), the grid and
// that row deleted, and the re-sized row read. The search first gives the re-size to the grid's
// row, so the access at the end finds no block of its length: the grid's row went with the grid,
// but the re-size that made the block may have been the other row's, and the conflict must still
// name it.
TEST(TraceModelSearch, BlamesAReSizeTakenForAGridsRowThatWentBeforeTheAccessThatNeedsItsBlock) {
  constexpr int kUses = 25000;
  const std::string text = CaptureStdout([&] {
    auto kept = std::make_unique<Array1D>(1);
    auto resized = std::make_unique<Array1D>(0);
    auto grid = std::make_unique<Array2D>(1, 0);
    (*grid)[0];
    resized->Setlen(2);
    for (int i = 0; i <= kUses; ++i) {
      (*kept)[0] = i;
    }
    grid.reset();
    kept.reset();
    (*resized)[0] = 5;
  });
  Reading read(text);
  ASSERT_TRUE(read.model) << read.refusal;
  const TraceModel& model = *read.model;
  const LineNumber resize = 11;  // after the two rows' lines, the grid's five and its access
  ASSERT_EQ(read.input.kind(resize), LineKind::RowCount);
  const LineNumber access = read.input.lines() - 1;  // the row's destructor line comes last
  ASSERT_EQ(read.input.kind(access), LineKind::RowAccess);
  const trace::LineMeaning& meaning = model.meaning(access);
  EXPECT_EQ(meaning.object, Index{1});  // the row made second
  ASSERT_LT(meaning.block, model.blocks().size());
  EXPECT_EQ(model.blocks()[meaning.block].madeAt, resize);
}

}  // namespace

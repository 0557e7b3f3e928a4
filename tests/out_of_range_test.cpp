// The out-of-range stop: every bad index prints its trace line, then "Out of index range", and the
// process ends with status 1 and no destructor lines. Each case runs in a child process whose
// standard output is a pipe, fully buffered, so a line the stop failed to flush would be missing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "arrays.h"
#include "child_process.h"
#include "trace_text.h"

namespace {

// The lines made so far, then the trace lines of the bad access, then the stop's message.
std::vector<std::string> ThenStop(std::vector<std::string> lines,
                                  const std::vector<std::string>& traced) {
  return Joined(Joined(std::move(lines), traced), {"Out of index range"});
}

struct StopCase {
  const char* name;
  std::function<void()> body;
  std::vector<std::string> lines;  // the whole output, "%x" for an address
  // Checks the address printed for the bad index against those printed before it.
  std::function<void(const PrintedAddresses& at)> checkAddress;
};

void PrintTo(const StopCase& stop, std::ostream* out) { *out << stop.name; }

// Line 2 of a row's output holds {row, storage}. A grid of two rows prints {row 0, storage} on
// line 2, {row 1, storage} on line 4 and {grid, row 0, row 1} on line 6.
const std::vector<StopCase>& StopCases() {
  static const std::vector<StopCase> cases = {
      {"RowIndexEqualToLength",
       [] {
         Array1D row(2);
         row[2] = 1;
       },
       ThenStop(RowMadeLines(2), {"operator[1]   %x    2   len:2"}),
       [](const PrintedAddresses& at) { EXPECT_EQ(at(3, 0), at(2, 1) + 2 * kElementSize); }},
      {"RowIndexMinusOne",
       [] {
         Array1D row(2);
         row[-1] = 1;
       },
       ThenStop(RowMadeLines(2), {"operator[1]   %x    -1   len:2"}),
       [](const PrintedAddresses& at) { EXPECT_EQ(at(3, 0), at(2, 1) - kElementSize); }},
      {"EmptyRow",
       [] {
         Array1D row(0);
         row[0] = 1;
       },
       ThenStop(RowMadeLines(0), {"operator[1]   %x    0   len:0"}),
       [](const PrintedAddresses& at) { EXPECT_EQ(at(3, 0), at(2, 1)); }},
      {"GridRowIndexEqualToRowCount",
       [] {
         Array2D grid(2, 1);
         grid[2][0] = 1;
       },
       ThenStop(GridMadeLines(2, 1), {"operator[2]   %x    2"}),
       [](const PrintedAddresses& at) { EXPECT_EQ(at(9, 0), at(2, 0) + 2 * kRowSize); }},
      {"GridRowIndexMinusOne",
       [] {
         Array2D grid(2, 1);
         grid[-1][0] = 1;
       },
       ThenStop(GridMadeLines(2, 1), {"operator[2]   %x    -1"}),
       [](const PrintedAddresses& at) { EXPECT_EQ(at(9, 0), at(2, 0) - kRowSize); }},
      {"GridWithoutRows",
       [] {
         Array2D grid(0, 3);
         grid[0][0] = 1;
       },
       ThenStop(GridMadeLines(0, 3), {"operator[2]   %x    0"}),
       // With no rows, the grid's line is line 2: {grid, row 0, row 1}.
       [](const PrintedAddresses& at) { EXPECT_EQ(at(3, 0), at(2, 1)); }},
      {"RowsWithoutColumns",
       [] {
         Array2D grid(2, 0);
         grid[1][0] = 1;
       },
       ThenStop(GridMadeLines(2, 0), {"operator[2]   %x    1", "operator[1]   %x    0   len:0"}),
       [](const PrintedAddresses& at) { EXPECT_EQ(at(9, 0), at(4, 0)); }},
  };
  return cases;
}

class OutOfRangeStop : public testing::TestWithParam<StopCase> {};

TEST_P(OutOfRangeStop, PrintsTheTraceLineThenStopsWithFailureAndNoDestructorLines) {
  const StopCase& stop = GetParam();
  const ChildResult child = RunInChild(Destination::Pipe, stop.name);
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.exitStatus, 1);
  EXPECT_EQ(child.err, "");
  // The expected lines end with the stop's message, so a destructor line after it fails here.
  PrintedAddresses addresses;
  ASSERT_TRUE(MatchesLineByLine(child.out, stop.lines, addresses));
  stop.checkAddress(addresses);
}

// Each case's body, for the child that runs it.
[[maybe_unused]] const bool kRegistered = [] {
  for (const StopCase& stop : StopCases()) {
    RegisterChildBody(stop.name, stop.body);
  }
  return RegisterChildBody("EmptyRowIndexZero", [] {
    Array1D row(0);
    row[0] = 1;
  });
}();

INSTANTIATE_TEST_SUITE_P(BadIndices, OutOfRangeStop, testing::ValuesIn(StopCases()),
                         [](const testing::TestParamInfo<StopCase>& stop) {
                           return stop.param.name;
                         });

// The stop reports a standard output that cannot be written, as a normal run does.
TEST(OutOfRangeStopWriteErrors, AreReportedOnStandardErrorWithTheCause) {
  for (const UnwritableOutput output : UnwritableOutputs()) {
    SCOPED_TRACE(NameOf(output.destination));
    const ChildResult child = RunInChild(output.destination, "EmptyRowIndexZero");
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exitStatus, 1);
    EXPECT_EQ(child.err,
              std::string("traced-grid: write error: ") + std::strerror(output.cause) + kLineEnd);
  }
}

}  // namespace

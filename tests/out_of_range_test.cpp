// The out-of-range stop: every bad index prints its trace line, then "Out of index range", and the
// process ends with status 1 and no destructor lines. Each case runs in a child process whose
// standard output is a pipe, fully buffered, so a line the stop failed to flush would be missing.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "arrays.h"
#include "child_process.h"
#include "trace_text.h"

namespace {

constexpr auto kElementSize = static_cast<std::uintptr_t>(sizeof(int));
constexpr auto kRowSize = static_cast<std::uintptr_t>(sizeof(Array1D));

std::vector<std::string> RowMade(int length) {
  return {"len1              " + std::to_string(length),
          "this              %x    " + kConstructorBytes + "1 arr1   :  %x"};
}

// The lines a grid of `rows` x `cols` prints while it is made.
std::vector<std::string> GridMade(int rows, int cols) {
  std::vector<std::string> lines;
  for (int j = 0; j < rows; ++j) {
    for (const std::string& line : RowMade(0)) {
      lines.push_back(line);
    }
  }
  lines.push_back("len2              " + std::to_string(rows));
  lines.push_back("this2             %x    " + kConstructorBytes + "2 arr2    : %x  %x");
  for (int j = 0; j < rows; ++j) {
    lines.push_back("len1              " + std::to_string(cols));
  }
  return lines;
}

std::vector<std::string> Then(std::vector<std::string> lines,
                              const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  lines.emplace_back("Out of index range");
  return lines;
}

struct StopCase {
  const char* name;
  std::function<void()> body;
  std::vector<std::string> lines;  // the whole output, "%x" for an address
  // Given every address of the output in order: one that was printed, and what it must be.
  std::function<std::pair<std::uintptr_t, std::uintptr_t>(const std::vector<std::uintptr_t>&)>
      badAddress;
};

// Addresses in the output, in order, for the cases below: a row gives {row, storage, element}; a
// grid of two rows gives {row 0, storage, row 1, storage, grid, row 0, row 1, ...}.
const std::vector<StopCase>& StopCases() {
  static const std::vector<StopCase> cases = {
      {"RowIndexEqualToLength",
       [] {
         Array1D row(2);
         row[2] = 1;
       },
       Then(RowMade(2), {"operator[1]   %x    2   len:2"}),
       [](const std::vector<std::uintptr_t>& a) {
         return std::pair{a[2], a[1] + 2 * kElementSize};
       }},
      {"RowIndexMinusOne",
       [] {
         Array1D row(2);
         row[-1] = 1;
       },
       Then(RowMade(2), {"operator[1]   %x    -1   len:2"}),
       [](const std::vector<std::uintptr_t>& a) {
         return std::pair{a[2], a[1] - kElementSize};
       }},
      {"EmptyRow",
       [] {
         Array1D row(0);
         row[0] = 1;
       },
       Then(RowMade(0), {"operator[1]   %x    0   len:0"}),
       [](const std::vector<std::uintptr_t>& a) {
         return std::pair{a[2], a[1]};
       }},
      {"GridRowIndexEqualToRowCount",
       [] {
         Array2D grid(2, 1);
         grid[2][0] = 1;
       },
       Then(GridMade(2, 1), {"operator[2]   %x    2"}),
       [](const std::vector<std::uintptr_t>& a) {
         return std::pair{a[7], a[5] + 2 * kRowSize};
       }},
      {"GridRowIndexMinusOne",
       [] {
         Array2D grid(2, 1);
         grid[-1][0] = 1;
       },
       Then(GridMade(2, 1), {"operator[2]   %x    -1"}),
       [](const std::vector<std::uintptr_t>& a) {
         return std::pair{a[7], a[5] - kRowSize};
       }},
      {"GridWithoutRows",
       [] {
         Array2D grid(0, 3);
         grid[0][0] = 1;
       },
       Then(GridMade(0, 3), {"operator[2]   %x    0"}),
       [](const std::vector<std::uintptr_t>& a) {
         return std::pair{a[3], a[1]};
       }},
      {"RowsWithoutColumns",
       [] {
         Array2D grid(2, 0);
         grid[1][0] = 1;
       },
       Then(GridMade(2, 0), {"operator[2]   %x    1", "operator[1]   %x    0   len:0"}),
       [](const std::vector<std::uintptr_t>& a) {
         return std::pair{a[7], a[6]};
       }},
  };
  return cases;
}

class OutOfRangeStop : public testing::TestWithParam<StopCase> {};

TEST_P(OutOfRangeStop, PrintsTheTraceLineThenStopsWithFailureAndNoDestructorLines) {
  const StopCase& stop = GetParam();
  const ChildResult child = RunInChild(Destination::Pipe, stop.body);
  ASSERT_TRUE(child.exited);
  EXPECT_EQ(child.exitStatus, 1);
  EXPECT_EQ(child.err, "");

  EXPECT_EQ(child.out.back(), '\n');
  const std::vector<std::string> lines = SplitLines(child.out);
  ASSERT_EQ(lines.size(), stop.lines.size()) << child.out;
  std::vector<std::uintptr_t> addresses;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::optional<std::vector<std::uintptr_t>> found = MatchTrace(stop.lines[i], lines[i]);
    ASSERT_TRUE(found) << "line " << i + 1 << ": " << lines[i] << "\nexpected: " << stop.lines[i];
    addresses.insert(addresses.end(), found->begin(), found->end());
  }
  const auto [printed, expected] = stop.badAddress(addresses);
  EXPECT_EQ(Hex(printed), Hex(expected));
}

INSTANTIATE_TEST_SUITE_P(BadIndices, OutOfRangeStop, testing::ValuesIn(StopCases()),
                         [](const testing::TestParamInfo<StopCase>& stop) {
                           return stop.param.name;
                         });

// The stop reports a standard output that cannot be written, as a normal run does.
TEST(OutOfRangeStopWriteErrors, AreReportedOnStandardErrorWithTheCause) {
  struct Case {
    Destination destination;
    int cause;
  };
  for (const Case c : {Case{Destination::FullDevice, ENOSPC}, Case{Destination::Closed, EBADF}}) {
    SCOPED_TRACE(NameOf(c.destination));
    const ChildResult child = RunInChild(c.destination, [] {
      Array1D row(0);
      row[0] = 1;
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exitStatus, 1);
    EXPECT_EQ(child.err, std::string("traced-grid: write error: ") + std::strerror(c.cause) + "\n");
  }
}

}  // namespace

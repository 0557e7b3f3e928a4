// How a run ends when an allocation fails: still a failure, but with the trace written so far out
// on standard output (a pipe here, fully buffered, so a line left in the buffer would be missing),
// the automatic objects destroyed on the way out, and one line on standard error naming the cause.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "arrays.h"
#include "child_process.h"
#include "trace_output.h"
#include "trace_text.h"

namespace {

struct FailureCase {
  const char* name;
  std::function<void()> work;      // a driver whose last step fails to allocate
  std::vector<std::string> lines;  // the whole output, "%x" for an address
  std::string cause;               // what the standard error line names
};

const std::vector<FailureCase>& FailureCases() {
  // The grid is made and written to, then the failure comes; the grid is destroyed as it unwinds.
  const std::vector<std::string> gridThenTornDown =
      Joined(GridMadeLines(2, 1), {"operator[2]   %x    1", "operator[1]   %x    0   len:1",
                                   kGridDestructorLine, kRowDestructorLine, kRowDestructorLine});
  static const std::vector<FailureCase> cases = {
      {"NegativeCount",
       [] {
         Array2D grid(2, 1);
         grid[1][0] = 5;
         const Array1D row(-1);
       },
       gridThenTornDown, "std::bad_array_new_length"},
      {"MemoryRunningOut",
       [] {
         Array2D grid(2, 1);
         grid[1][0] = 5;
         throw std::bad_alloc();  // what operator new throws when the heap is exhausted
       },
       gridThenTornDown, "std::bad_alloc"},
  };
  return cases;
}

// Each case's driver, for the child that runs it, ended as main ends the program.
[[maybe_unused]] const bool kRegistered = [] {
  for (const FailureCase& failure : FailureCases()) {
    RegisterChildBody(failure.name, [&failure] { std::exit(RunTraced(failure.work)); });
  }
  return true;
}();

TEST(AllocationFailure, KeepsTheTraceThenNamesTheFailureAndEndsWithFailure) {
  for (const FailureCase& failure : FailureCases()) {
    SCOPED_TRACE(failure.name);
    const ChildResult child = RunInChild(Destination::Pipe, failure.name);
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.exitStatus, EXIT_FAILURE);
    EXPECT_EQ(child.err, "traced-grid: cannot allocate memory: " + failure.cause + kLineEnd);
    PrintedAddresses ignored;
    EXPECT_TRUE(MatchesLineByLine(child.out, failure.lines, ignored));
  }
}

}  // namespace

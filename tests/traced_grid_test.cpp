// The program from outside: one run's whole transcript, line by line, with the relations between
// its addresses, whether standard output is a pipe, a file or a terminal; and a standard output
// that cannot be written.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "arrays.h"
#include "child_process.h"
#include "trace_text.h"

namespace {

// One run, line by line; "%x" stands for an address.
const std::vector<std::string>& Transcript() {
  const std::string rule = "------------------------------------";
  static const std::vector<std::string> lines = {
      /*  1 */ "len1              0",
      /*  2 */ kRowObjectLine,
      /*  3 */ "len1              0",
      /*  4 */ kRowObjectLine,
      /*  5 */ "len1              0",
      /*  6 */ kRowObjectLine,
      /*  7 */ "len1              0",
      /*  8 */ kRowObjectLine,
      /*  9 */ "len2              4",
      /* 10 */ kGridObjectLine,
      /* 11 */ "len1              4",
      /* 12 */ "len1              4",
      /* 13 */ "len1              4",
      /* 14 */ "len1              4",
      /* 15 */ "-  k:0   p:0   cnt:0",
      /* 16 */ "operator[2]   %x    0",
      /* 17 */ "operator[1]   %x    0   len:4",
      /* 18 */ "=",
      /* 19 */ "-  k:0   p:1   cnt:1",
      /* 20 */ "operator[2]   %x    0",
      /* 21 */ "operator[1]   %x    1   len:4",
      /* 22 */ "=",
      /* 23 */ "-  k:1   p:0   cnt:2",
      /* 24 */ "operator[2]   %x    1",
      /* 25 */ "operator[1]   %x    0   len:4",
      /* 26 */ "=",
      /* 27 */ "-  k:1   p:1   cnt:3",
      /* 28 */ "operator[2]   %x    1",
      /* 29 */ "operator[1]   %x    1   len:4",
      /* 30 */ "=",
      /* 31 */ rule,
      /* 32 */ "operator[2]   %x    1",
      /* 33 */ "operator[1]   %x    1   len:4",
      /* 34 */ "printf   arr[1][1]   :  3",
      /* 35 */ "",
      /* 36 */ "operator[2]   %x    1",
      /* 37 */ "operator[1]   %x    1   len:4",
      /* 38 */ "cout     arr[1][1]   :  3",
      /* 39 */ rule,
      /* 40 */ kGridDestructorLine,
      /* 41 */ kRowDestructorLine,
      /* 42 */ kRowDestructorLine,
      /* 43 */ kRowDestructorLine,
      /* 44 */ kRowDestructorLine,
  };
  return lines;
}

class TranscriptTest : public testing::TestWithParam<Destination> {};

TEST_P(TranscriptTest, EveryLineMatchesAndTheAddressesAgree) {
  const ChildResult run = RunProgram(TRACED_GRID_EXECUTABLE, GetParam());
  // exitStatus means something only for a process that exited by itself, so the test stops here
  // otherwise.
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.err, "");

  PrintedAddresses at;
  // Must stop the test on failure: `at` would stay empty, and the first lookup below would throw.
  ASSERT_TRUE(MatchesLineByLine(run.out, Transcript(), at));

  // Position 0 on a row's object line is the row itself, position 1 its storage.
  const std::uintptr_t row0 = at(2, 0);
  const std::uintptr_t row1 = at(4, 0);
  EXPECT_EQ(row1, row0 + kRowSize);
  EXPECT_EQ(at(6, 0), row0 + 2 * kRowSize);
  EXPECT_EQ(at(8, 0), row0 + 3 * kRowSize);

  // Position 0 of this line is the grid, so the rows start at position 1.
  EXPECT_EQ(at(10, 1), row0);
  EXPECT_EQ(at(10, 2), row1);
  // The lines with first index 0 must name row 0, and those in the next loop, with first index 1,
  // row 1.
  for (const int line : {16, 20}) {
    EXPECT_EQ(at(line, 0), row0) << "line " << line;
  }
  for (const int line : {24, 28, 32, 36}) {
    EXPECT_EQ(at(line, 0), row1) << "line " << line;
  }

  EXPECT_EQ(at(21, 0), at(17, 0) + kElementSize);
  EXPECT_EQ(at(29, 0), at(25, 0) + kElementSize);
  EXPECT_EQ(at(33, 0), at(29, 0));
  EXPECT_EQ(at(37, 0), at(29, 0));
  // Each row was re-sized into new storage, taken before its first block was given up.
  EXPECT_NE(at(17, 0), at(2, 1));
  EXPECT_NE(at(25, 0), at(4, 1));
}

INSTANTIATE_TEST_SUITE_P(Destinations, TranscriptTest, testing::ValuesIn(ReadableDestinations()),
                         [](const testing::TestParamInfo<Destination>& destination) {
                           // googletest accepts only letters, digits and underscores in these
                           // names, and each must be unique.
                           return NameOf(destination.param);
                         });

TEST(WriteErrors, FailTheRunWithOneLineOnStandardErrorNamingTheCause) {
  for (const UnwritableOutput output : UnwritableOutputs()) {
    SCOPED_TRACE(NameOf(output.destination));
    const ChildResult run = RunProgram(TRACED_GRID_EXECUTABLE, output.destination);
    // A failure here leaves the whole test, so the remaining outputs are not tried.
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.exitStatus, 1);
    // The whole of standard error is compared, so any extra line fails too. The cause is the errno
    // listed with the destination, such as EBADF for a closed output.
    EXPECT_EQ(run.err,
              std::string("traced-grid: write error: ") + std::strerror(output.cause) + kLineEnd);
  }
}

}  // namespace

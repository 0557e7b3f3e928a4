#include <gtest/gtest.h>

#include <cstdio>

#include "child_process.h"

int main(int argc, char** argv) {
  // Fully buffered, as standard output is in a fresh process whose output is a pipe or a file, so
  // that a line that is never flushed is lost and the test shows it: a child started by
  // RunInChild runs this main too. This comes before anything is written, which is when the C
  // library allows it.
  std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
  RunChildBodyIfAsked(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

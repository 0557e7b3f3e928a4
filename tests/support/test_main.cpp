#include <gtest/gtest.h>

#include <cstdio>

int main(int argc, char** argv) {
  // Children forked by the tests inherit this stream. Fully buffered, as it is in a fresh process
  // whose output is a pipe or a file, a line that is never flushed is lost and the test shows it.
  // This comes before anything is written, which is when the C library allows it.
  std::setvbuf(stdout, nullptr, _IOFBF, BUFSIZ);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}

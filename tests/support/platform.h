// What the test helpers need from the operating system, with one implementation for POSIX
// systems (platform_posix.cpp) and one for Windows (platform_windows.cpp).
#ifndef TRACED_GRID_TESTS_PLATFORM_H
#define TRACED_GRID_TESTS_PLATFORM_H

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "child_process.h"

namespace platform {

// Starts `command` (the program's path, then its arguments) with its standard output at
// `destination`, its standard error a pipe and its standard input `input` (empty when absent),
// waits for it and collects what it wrote.
ChildResult RunProcess(const std::vector<std::string>& command, Destination destination,
                       const std::optional<std::string>& input);

// The path of the program running now.
std::string OwnExecutable();

// Sends this process's standard output to a fresh temporary file for as long as it lives, then
// puts it back. The file is opened as standard output is, in text mode.
class StdoutRedirection {
 public:
  StdoutRedirection();
  StdoutRedirection(const StdoutRedirection&) = delete;
  StdoutRedirection& operator=(const StdoutRedirection&) = delete;
  ~StdoutRedirection();

  // Everything written so far, byte for byte.
  [[nodiscard]] std::string Contents() const;

 private:
  struct Files;
  std::unique_ptr<Files> files_;
};

}  // namespace platform

// Writes out whatever std::cout and the C streams hold, so nothing is left for later.
void FlushStandardOutput();

#endif  // TRACED_GRID_TESTS_PLATFORM_H

// Runs code in a child process with its standard output sent where a test chooses, and collects
// what the child wrote and how it ended. A child is how a test watches the out-of-range stop, which
// ends its process, and how it runs the program itself.
#ifndef TRACED_GRID_TESTS_CHILD_PROCESS_H
#define TRACED_GRID_TESTS_CHILD_PROCESS_H

#include <array>
#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Where the child's standard output goes.
enum class Destination {
  Pipe,        // a pipe, read by the test while the child runs
  File,        // a regular file, read once the child has ended
  Terminal,    // a pseudo-terminal in raw mode, so the bytes arrive untranslated
  FullDevice,  // /dev/full: every write fails with ENOSPC
  Closed,      // no standard output at all: every write fails with EBADF
};

// The destinations where no write succeeds, with the errno that every write there fails with.
struct UnwritableOutput {
  Destination destination;
  int cause;
};
inline constexpr std::array<UnwritableOutput, 2> kUnwritableOutputs = {
    {{Destination::FullDevice, ENOSPC}, {Destination::Closed, EBADF}}};

// A name for test output, such as "Pipe".
std::string NameOf(Destination destination);

struct ChildResult {
  bool exited = false;  // false when a signal ended the child
  int exitStatus = -1;  // meaningful when exited
  std::string out;      // what reached standard output (nothing for FullDevice and Closed)
  std::string err;      // what reached standard error, which is always a pipe
};

// Exit statuses of a child whose code under test came back instead of ending the process.
inline constexpr int kChildBodyReturned = 99;
inline constexpr int kChildBodyThrew = 98;

// Runs `body` in a forked child. If `body` returns, the child flushes its output and exits with
// kChildBodyReturned; if it throws, with kChildBodyThrew.
ChildResult RunInChild(Destination destination, const std::function<void()>& body);

// Runs the program at `path` with `arguments`, and with `input` as its standard input (which is
// otherwise the test's own).
ChildResult RunProgram(const std::string& path, Destination destination,
                       const std::vector<std::string>& arguments = {},
                       const std::optional<std::string>& input = std::nullopt);

#endif  // TRACED_GRID_TESTS_CHILD_PROCESS_H

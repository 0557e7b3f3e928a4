// Runs code in a child process with its standard output sent where a test chooses, and collects
// what the child wrote and how it ended. A child is how a test watches the out-of-range stop, which
// ends its process, and how it runs the program itself.
//
// The code for a child is registered by name, and the child is this test program run again,
// asked for that name: a way that works on Linux and on Windows alike, where there is no fork.
#ifndef TRACED_GRID_TESTS_CHILD_PROCESS_H
#define TRACED_GRID_TESTS_CHILD_PROCESS_H

#include <functional>
#include <optional>
#include <string>
#include <vector>

// Where the child's standard output goes.
enum class Destination {
  Pipe,        // a pipe, read by the test while the child runs
  File,        // a regular file, read once the child has ended
  Terminal,    // a pseudo-terminal in raw mode, so the bytes arrive untranslated (POSIX only)
  FullDevice,  // /dev/full: every write fails with ENOSPC (POSIX only)
  Closed,      // no usable standard output: every write fails with EBADF
};

// A name for test output, such as "Pipe".
std::string NameOf(Destination destination);

// The destinations that this system offers and a test can read back. Windows has no
// pseudo-terminal that a test can make and read, so there the list is a pipe and a file.
const std::vector<Destination>& ReadableDestinations();

// The destinations where no write succeeds, with the errno that every write there fails with.
// Windows has no /dev/full; its closed output is an invalid standard output handle.
struct UnwritableOutput {
  Destination destination;
  int cause;
};
const std::vector<UnwritableOutput>& UnwritableOutputs();

struct ChildResult {
  bool exited = false;  // false when a signal ended the child
  int exitStatus = -1;  // meaningful when exited
  std::string out;      // what reached standard output (nothing for FullDevice and Closed)
  std::string err;      // what reached standard error, which is always a pipe
};

// Exit statuses of a child whose code under test came back instead of ending the process.
inline constexpr int kChildBodyReturned = 99;
inline constexpr int kChildBodyThrew = 98;

// Registers `body` under `name`, for RunInChild. Call it while the program starts, before main
// (from the initialiser of a namespace-scope constant), so that a child finds it too.
bool RegisterChildBody(const std::string& name, std::function<void()> body);

// Runs the body registered as `name` in a child process. If the body returns, the child flushes
// its output and exits with kChildBodyReturned; if it throws, with kChildBodyThrew.
ChildResult RunInChild(Destination destination, const std::string& name);

// Called first thing in main: when this process is a child started by RunInChild, runs its body
// and ends the process; otherwise returns at once.
void RunChildBodyIfAsked(int argc, char** argv);

// Runs the program at `path` with `arguments`, and with `input` as its standard input (which is
// otherwise empty).
ChildResult RunProgram(const std::string& path, Destination destination,
                       const std::vector<std::string>& arguments = {},
                       const std::optional<std::string>& input = std::nullopt);

#endif  // TRACED_GRID_TESTS_CHILD_PROCESS_H

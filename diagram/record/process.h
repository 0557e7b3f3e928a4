// What recording a driver needs from the operating system: a private directory to work in, other
// programs started with exact arguments and watched with a time limit, and where the tool itself
// is. One part per system: process_posix.cpp, and process_unavailable.cpp where there is none yet
// (there, recording is not available and says so).
#ifndef TRACED_GRID_DIAGRAM_RECORD_PROCESS_H
#define TRACED_GRID_DIAGRAM_RECORD_PROCESS_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace record {

// Something the system refused: a program that cannot be started, a directory that cannot be
// made. The message is one line, naming what was tried.
class SystemError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether this build can start and watch other programs at all.
bool ProcessesAvailable();

// A new directory that only this user can enter, made under the system's temporary directory
// with a name no one else can take, and removed with everything in it when this goes.
class TemporaryDirectory {
 public:
  TemporaryDirectory();
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;
  ~TemporaryDirectory();

  [[nodiscard]] const std::string& path() const { return path_; }
  // `name` inside the directory.
  [[nodiscard]] std::string File(const std::string& name) const;

 private:
  std::string path_;
};

// A program to start: its argv (the first word is looked up on PATH when it has no slash),
// variables added to the environment it inherits, and where its output goes. Its standard input
// is always empty.
struct Command {
  std::vector<std::string> argv;
  std::vector<std::pair<std::string, std::string>> environment;
  std::optional<std::string> outputFile;  // standard output, made afresh; inherited when absent
  bool outputToErrors = false;            // standard output to this tool's standard error instead
};

// How a program ended.
struct Ending {
  // Interrupted: this tool was asked to stop (Ctrl-C, say) and ended the program first.
  enum class Kind : std::uint8_t { Exited, Signalled, TimedOut, Interrupted };
  Kind kind = Kind::Exited;
  int status = 0;  // the exit status, or the signal's number (the one this tool got, when
                   // Interrupted)
  [[nodiscard]] bool Succeeded() const { return kind == Kind::Exited && status == 0; }
};

// Starts `command` and waits for it, calling `whileRunning` now and then; once `limit` has passed
// it is stopped, with every process it started. Throws SystemError when it cannot be started (the
// message names the program and the cause, such as "No such file or directory").
Ending Run(const Command& command, std::chrono::milliseconds limit,
           const std::function<void()>& whileRunning = {});

// The full path of the program running now.
std::string OwnExecutable();

// Whether standard error goes to a terminal, where progress can be shown in place.
bool ErrorsGoToTerminal();

// A signal by its number, with the system's description: "signal 11 (Segmentation fault)".
std::string SignalName(int signal);

}  // namespace record

#endif  // TRACED_GRID_DIAGRAM_RECORD_PROCESS_H

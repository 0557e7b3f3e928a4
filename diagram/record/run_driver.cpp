/*
 * Compiles a driver, runs it under GDB and returns its output with what the recorder noted about
 * it. RecordDriver takes the steps in order: find the headers and the recorder, make a temporary
 * directory, compile into it, record the run into its "trace" and "facts" files, read both, and
 * let CheckEnd decide whether the run counts. The directory goes when RecordDriver returns or
 * throws, so what is needed from the files is in memory by then. SystemError and FactsError from
 * these steps are rethrown as RunError.
 */
#include "run_driver.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "facts.h"
#include "process.h"

namespace record {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, not an error. Binary mode keeps the bytes as
// they are, since the facts find lines by byte offset.
std::string ReadWhole(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// An empty CXX counts as unset. The value becomes one word of argv, so it has to be a program's
// name or path alone, without options.
std::string Compiler() {
  const char* chosen = std::getenv("CXX");
  return chosen != nullptr && *chosen != '\0' ? chosen : "c++";
}

std::string Seconds(std::chrono::seconds limit) { return std::to_string(limit.count()) + " s"; }

// The driver's lines of standard output so far, counted a piece at a time as the trace grows,
// shown in place on a terminal once the recording has taken a moment.
class Progress {
 public:
  Progress(std::string trace, std::string driver)
      : trace_(std::move(trace)), driver_(std::move(driver)), shown_(ErrorsGoToTerminal()) {}
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;
  // Runs when Record returns and when it throws, so the progress text is wiped before an error
  // message can follow it.
  ~Progress() { Clear(); }

  void Update() {
    const auto now = std::chrono::steady_clock::now();
    // Run calls this between its short sleeps, far more often than a redraw is wanted: nothing
    // shows for the first 700 ms, and after that at most one redraw comes every 200 ms.
    if (!shown_ || now - started_ < kQuiet || now - lastShown_ < kEvery) {
      return;
    }
    lastShown_ = now;
    CountNewLines();
    std::string text =
        "\rtraced-grid-diagram: recording " + driver_ + ": " + std::to_string(lines_) + " lines";
    // The longest text so far, which is how many blanks Clear needs to cover it.
    written_ = std::max(written_, text.size());
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
  }

 private:
  static constexpr std::chrono::milliseconds kQuiet{700};
  static constexpr std::chrono::milliseconds kEvery{200};

  void CountNewLines() {
    if (!file_.is_open()) {
      file_.open(trace_, std::ios::binary);
    }
    // The last round ended by reading to the end of the file, which leaves the stream failed.
    // Clearing that lets reading go on from the same position, so only bytes added since are
    // counted.
    file_.clear();
    std::array<char, 1 << 16> buffer{};
    // A short last read fails but still leaves its bytes in the buffer, hence the second
    // condition. With 70000 new bytes, the rounds take 65536 and 4464, and the next read gets 0
    // and ends the loop.
    while (file_.read(buffer.data(), buffer.size()) || file_.gcount() > 0) {
      lines_ +=
          static_cast<std::size_t>(std::count(buffer.data(), buffer.data() + file_.gcount(), '\n'));
    }
  }

  void Clear() const {
    if (written_ > 0) {
      std::fputs(("\r" + std::string(written_, ' ') + "\r").c_str(), stderr);
      std::fflush(stderr);
    }
  }

  std::string trace_;
  std::string driver_;
  bool shown_;
  std::ifstream file_;
  std::size_t lines_ = 0;
  std::size_t written_ = 0;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point lastShown_{};
};

void Compile(const RunRequest& request, const Resources& resources, const std::string& program) {
  Command command;
  command.argv = {Compiler(),    "-std=c++17", "-g", "-O0", "-I", resources.includeDirectory,
                  request.driver};
  // After the driver, so that a library named with -l can supply what the driver uses, and a later
  // -std or -O wins over the one above.
  command.argv.insert(command.argv.end(), request.compilerFlags.begin(),
                      request.compilerFlags.end());
  command.argv.insert(command.argv.end(), {"-o", program});
  command.outputToErrors = true;  // what the compiler says belongs with its errors
  const Ending ending = Run(command, request.limit);
  // A timeout and an interrupt are taken out first: the last message words anything but a signal
  // as an exit, and a timeout, whose status is 0, would read as "exited with status 0".
  if (ending.kind == Ending::Kind::TimedOut) {
    throw RunError(request.driver + ": the compiler took longer than " + Seconds(request.limit) +
                   " and was stopped");
  }
  if (ending.kind == Ending::Kind::Interrupted) {
    throw RunError("interrupted while compiling " + request.driver);
  }
  if (!ending.Succeeded()) {
    throw RunError(request.driver + " does not compile (" + command.argv[0] +
                   (ending.kind == Ending::Kind::Signalled
                        ? " ended by " + SignalName(ending.status)
                        : " exited with status " + std::to_string(ending.status)) +
                   ")");
  }
}

// The directory whose files are the driver's own: its frames are the ones a line is tied to.
std::string SourcesOf(const std::string& driver) {
  // Made absolute for the recorder: "a/b.cpp" given in /home/u becomes "/home/u/a". If that fails,
  // the current directory stands in.
  std::error_code error;
  const fs::path absolute = fs::absolute(driver, error);
  return (error ? fs::path(".") : absolute.parent_path()).string();
}

Ending Record(const RunRequest& request, const Resources& resources, const std::string& program,
              const TemporaryDirectory& directory) {
  Command command;
  // -nx keeps the user's own GDB start-up files out of the run. GDB carries out -ex and -x in the
  // order given, so its messages are redirected before the recorder script starts.
  command.argv = {"gdb", "-batch", "-nx",
                  // GDB's own messages go nowhere: its standard output is the driver's.
                  "-ex", "set logging file /dev/null", "-ex", "set logging redirect on", "-ex",
                  "set logging debugredirect on", "-ex", "set logging enabled on", "-x",
                  resources.recorder, "--args", program};
  command.environment = {{"TRACED_GRID_RECORD_FACTS", directory.File("facts")},
                         {"TRACED_GRID_RECORD_SOURCES", SourcesOf(request.driver)}};
  command.outputFile = directory.File("trace");
  Progress progress(*command.outputFile, request.driver);
  try {
    // The ending is handed back unjudged, because CheckEnd can weigh it only together with the
    // facts.
    return Run(command, request.limit, [&] { progress.Update(); });
  } catch (const SystemError& error) {
    throw RunError(std::string(error.what()) + " (--run records the driver with gdb)");
  }
}

std::string Where(const RunEnd& end) {
  return end.line > 0 ? " at " + end.file + ":" + std::to_string(end.line) : std::string();
}

// Refuses a run that did not end as a whole run of the driver.
void CheckEnd(const RunRequest& request, const Ending& gdb, const RunEnd& end,
              const trace::Recording& recording) {
  // GDB's own ending comes first: when it was stopped from here, the facts may hold no end at all,
  // and the message for that would hide the real cause.
  if (gdb.kind == Ending::Kind::TimedOut) {
    throw RunError(request.driver + " ran longer than " + Seconds(request.limit) +
                   " and was stopped (--timeout sets the limit)");
  }
  if (gdb.kind == Ending::Kind::Interrupted) {
    throw RunError("interrupted while recording " + request.driver);
  }
  const std::string lines = std::to_string(recording.lines.size());
  switch (end.kind) {
    // Any exit status of the driver is accepted, and RecordDriver passes it on to the caller.
    case RunEnd::Kind::Exited:
      return;
    case RunEnd::Kind::Signalled:
      throw RunError(request.driver + " crashed: " + end.signal + " (" + end.description + ")" +
                     Where(end) + ", after " + lines + " lines of output");
    case RunEnd::Kind::RecorderError:
      throw RunError("cannot record " + request.driver + " with gdb: " + end.message);
    // The facts hold no end, so how GDB itself ended is the only cause left to report.
    case RunEnd::Kind::Unknown:
      break;
  }
  throw RunError("cannot record " + request.driver + ": gdb " +
                 (gdb.kind == Ending::Kind::Signalled
                      ? "was ended by " + SignalName(gdb.status)
                      : "exited with status " + std::to_string(gdb.status)) +
                 " without saying how the driver ended");
}

// The order of the candidates is the order of preference. An empty path stands for a place that
// does not apply, and one that cannot be examined counts as absent.
std::string FirstExisting(const std::vector<fs::path>& candidates) {
  for (const fs::path& candidate : candidates) {
    std::error_code error;
    if (!candidate.empty() && fs::exists(candidate, error)) {
      return candidate.string();
    }
  }
  return {};
}

}  // namespace

// Whether `path` is inside `directory` (both as they are spelled, made absolute).
bool Inside(const fs::path& path, const fs::path& directory) {
  const std::string inner = fs::absolute(path).lexically_normal().string();
  // Joining an empty name adds a closing slash, so that "/src/build-old/tool" is not taken to be
  // inside "/src/build". Symbolic links are not followed.
  const std::string outer = (fs::absolute(directory).lexically_normal() / "").string();
  return inner.compare(0, outer.size(), outer) == 0;
}

Resources FindResources() {
  const fs::path own = OwnExecutable();
  const fs::path installed =
      own.empty() ? fs::path() : own.parent_path() / TRACED_GRID_DATA_FROM_BIN;
  // Only the tool in its build tree takes the sources' files: an installed tool uses its own.
  const bool inBuildTree = !own.empty() && Inside(own, TRACED_GRID_BUILD_DIRECTORY);
  Resources resources;
  resources.includeDirectory =
      FirstExisting({installed / "include" / "arrays.h",
                     inBuildTree ? fs::path(TRACED_GRID_SOURCE_INCLUDE) / "arrays.h" : fs::path()});
  resources.recorder =
      FirstExisting({installed / "recorder.py",
                     inBuildTree ? fs::path(TRACED_GRID_SOURCE_RECORDER) : fs::path()});
  if (resources.includeDirectory.empty() || resources.recorder.empty()) {
    throw RunError("--run: arrays.h and recorder.py are not installed beside this program (in " +
                   installed.lexically_normal().string() + ")");
  }
  // The search was for arrays.h itself, so a directory without it is not chosen; the compiler's -I
  // needs the directory around it.
  resources.includeDirectory = fs::path(resources.includeDirectory).parent_path().string();
  return resources;
}

RecordedRun RecordDriver(const RunRequest& request) {
  if (!ProcessesAvailable()) {
    throw RunError("--run is not available on this system");
  }
  std::error_code error;
  // Asked before anything is compiled, so a mistyped path is not reported as a compiler failure. A
  // directory sets no error code, hence the message supplied here.
  if (!fs::is_regular_file(request.driver, error)) {
    throw RunError("cannot read " + request.driver + ": " +
                   (error ? error.message() : std::string("not a file")));
  }
  const Resources resources = FindResources();
  // The optional lets a failure to make the directory be caught in its own block, while the
  // directory itself lives until the end of this function.
  std::optional<TemporaryDirectory> directory;
  try {
    directory.emplace();
  } catch (const SystemError& failure) {
    throw RunError(failure.what());
  }
  const std::string program = directory->File("driver");
  try {
    Compile(request, resources, program);
  } catch (const SystemError& failure) {
    throw RunError(std::string(failure.what()) + " (set CXX to the compiler to use)");
  }
  const Ending gdb = Record(request, resources, program, *directory);
  RecordedRun run;
  // Read before the facts, whose byte offsets mean nothing without the output they point into.
  run.trace = ReadWhole(directory->File("trace"));
  std::ifstream factsFile(directory->File("facts"), std::ios::binary);
  Facts facts;
  try {
    facts = ReadFacts(factsFile, run.trace, request.driver, ReadWhole);
  } catch (const FactsError& failure) {
    throw RunError(std::string("cannot record ") + request.driver + ": " + failure.what());
  }
  // Needs the recording for its line count, so it comes before the move below. It returns only for
  // a driver that exited, which makes the status taken next the driver's own.
  CheckEnd(request, gdb, facts.end, facts.recording);
  run.exitStatus = facts.end.status;
  run.recording = std::make_shared<const trace::Recording>(std::move(facts.recording));
  return run;
}

}  // namespace record

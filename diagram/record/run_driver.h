// traced-grid-diagram --run: a learner's driver compiled against the traced classes, run under
// GDB with the recorder watching, and its standard output handed back with what the recorder saw
// of every line of it.
#ifndef TRACED_GRID_DIAGRAM_RECORD_RUN_DRIVER_H
#define TRACED_GRID_DIAGRAM_RECORD_RUN_DRIVER_H

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "recording.h"

namespace record {

// A run that did not give a trace to show: the compiler or GDB missing, a driver that does not
// compile, crashes or runs too long. The message is one line; the compiler's and the driver's own
// messages have already reached standard error.
class RunError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::chrono::seconds kDefaultLimit{60};

struct RunRequest {
  std::string driver;                          // the driver's source, as the user gave it
  std::vector<std::string> compilerFlags;      // added after the driver on the compiler's line
  std::chrono::seconds limit = kDefaultLimit;  // for the compiler, and again for the run
};

struct RecordedRun {
  std::string trace;  // the driver's standard output, byte for byte
  std::shared_ptr<const trace::Recording> recording;
  int exitStatus = 0;  // the driver's (an out-of-range stop ends it with a failure status)
};

// What --run needs besides this program: the traced classes' headers and the recorder. Installed,
// they are in share/traced-grid beside the tool's bin; in the build tree, in the sources.
struct Resources {
  std::string includeDirectory;
  std::string recorder;
};
Resources FindResources();

// Compiles the driver with $CXX (else c++), -std=c++17 -g -O0, the headers' directory and the
// compiler flags, runs it under GDB with the recorder, and reads what it printed and what the
// recorder saw. Throws RunError.
RecordedRun RecordDriver(const RunRequest& request);

}  // namespace record

#endif  // TRACED_GRID_DIAGRAM_RECORD_RUN_DRIVER_H

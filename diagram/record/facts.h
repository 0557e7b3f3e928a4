// Reading what the recorder (recorder.py) wrote about a run: one JSON object a line, each the
// facts of one line of the driver's standard output, found by the byte it begins at, and last how
// the run ended. The facts become a trace::Recording, indexed by the trace's own line numbers.
#ifndef TRACED_GRID_DIAGRAM_RECORD_FACTS_H
#define TRACED_GRID_DIAGRAM_RECORD_FACTS_H

#include <cstdint>
#include <functional>
#include <istream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "recording.h"

namespace record {

// Facts that do not read: the recorder and this reader do not agree, which is a fault of the
// tool's, not of the driver's.
class FactsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// How the run ended, as the recorder saw it.
struct RunEnd {
  enum class Kind : std::uint8_t {
    Unknown,        // the recorder said nothing of it: it was ended itself
    Exited,         // status
    Signalled,      // signal, description, and where: file and line (0 when not known)
    RecorderError,  // message: GDB could not start or follow the driver
  };
  Kind kind = Kind::Unknown;
  int status = 0;
  std::string signal;
  std::string description;
  std::string file;
  std::uint32_t line = 0;
  std::string message;
};

struct Facts {
  trace::Recording recording;
  RunEnd end;
};

// Gives the text of a source file, by the name the recorder gave for it.
using FileReader = std::function<std::string(const std::string& name)>;

// Reads `facts` about a run whose standard output was `output`. Each line's values are the
// elements whose values changed since the line before (a fresh block's elements read 0), in the
// blocks that an access has handed out an element of, and the element that the line's own access
// reaches; applied in order, they give every such element's value at every line. `driver` is the
// driver's path as the user gave it: the recording's first file, which every driver line names.
Facts ReadFacts(std::istream& facts, std::string_view output, const std::string& driver,
                const FileReader& readFile);

}  // namespace record

#endif  // TRACED_GRID_DIAGRAM_RECORD_FACTS_H

// What a recorder saw of a running driver, beside the trace it printed: for each trace line, the
// object whose member printed it, the storage that object held just after, the values of elements
// at that moment, and the source lines behind it. A trace alone leaves some lines open (a re-size
// line names no row, a destructor line no grid); with this evidence each line names its object,
// so the model has nothing left to assume. The evidence only narrows what the trace already says:
// it enters the same model, and every view reads that one model.
#ifndef TRACED_GRID_DIAGRAM_TRACE_RECORDING_H
#define TRACED_GRID_DIAGRAM_TRACE_RECORDING_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "trace_lines.h"

namespace trace {

// A line of a source file, counted from 1; `file` indexes Recording::files.
struct SourceLine {
  std::uint32_t file = 0;
  std::uint32_t line = 0;
};

// Where a trace line came from: the driver's own line (the innermost frame outside the traced
// classes' header), and the member of the traced classes that printed it, when one did.
struct LineSource {
  SourceLine driver;
  std::string member;  // "Array1D::Setlen", say; empty for the driver's own output
  std::optional<SourceLine> memberLine;
};

// The value an element held when a line was printed.
struct ElementValue {
  Address block = 0;  // the storage's address
  std::int32_t element = 0;
  std::int32_t value = 0;
};

// What was seen at one trace line.
struct RecordedLine {
  std::optional<Address> object;   // `this` of the member that printed the line
  std::optional<Address> storage;  // the object's arr1 or arr2 after the line (a re-size's new
                                   // block)
  std::vector<ElementValue> values;
  std::optional<LineSource> source;
};

struct SourceFile {
  std::string path;  // as the user gave it
  std::string text;
};

struct Recording {
  std::vector<SourceFile> files;
  // Indexed by line number - 1; a trace line the recorder did not see, or a line past the end,
  // has no facts.
  std::vector<RecordedLine> lines;

  [[nodiscard]] const RecordedLine* At(LineNumber line) const {
    if (line < 1 || static_cast<std::uint64_t>(line) > lines.size()) {
      return nullptr;
    }
    return &lines[static_cast<std::size_t>(line - 1)];
  }
};

}  // namespace trace

#endif  // TRACED_GRID_DIAGRAM_TRACE_RECORDING_H

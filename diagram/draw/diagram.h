// Drawing the objects of a trace as a heap-stack diagram, laid out by Graphviz: the driver's
// objects on the left, the heap on the right, an arrow from each owning pointer to what it owns.
#ifndef TRACED_GRID_DIAGRAM_DIAGRAM_H
#define TRACED_GRID_DIAGRAM_DIAGRAM_H

#include <string>

#include "trace_model.h"

namespace draw {

enum class Format {
  Svg,  // the picture
  Dot,  // the Graphviz source it is laid out from
};

// The picture of `model`, read as `read` says, in `format`. Throws std::runtime_error when
// Graphviz fails.
std::string Draw(const trace::TraceModel& model, const trace::ReadSummary& read, Format format);

}  // namespace draw

#endif  // TRACED_GRID_DIAGRAM_DIAGRAM_H

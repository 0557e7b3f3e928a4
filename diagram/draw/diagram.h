// Drawing the objects of a trace at one moment as a heap-stack diagram, laid out by Graphviz: the
// grids and the rows on their own on the left, what they own on the right, one arrow for each
// pointer that holds something, and a legend for every colour and line style the picture uses.
#ifndef TRACED_GRID_DIAGRAM_DIAGRAM_H
#define TRACED_GRID_DIAGRAM_DIAGRAM_H

#include <string>

#include "trace_lines.h"
#include "trace_model.h"

namespace draw {

enum class Format {
  Svg,  // the picture
  Dot,  // the Graphviz source it is laid out from
};

// The picture of `model` after line `moment`, out of `model.lines()` lines read, in `format`.
// `moment` runs from 0 (nothing read yet) to model.lines(); any other is a std::out_of_range.
// Throws std::runtime_error when Graphviz fails.
std::string Draw(const trace::TraceModel& model, trace::LineNumber moment, Format format);

}  // namespace draw

#endif  // TRACED_GRID_DIAGRAM_DIAGRAM_H

// The state of a trace's objects at one moment as one JSON object: what the picture shows, in a
// form for graders, other tools and tests.
#ifndef TRACED_GRID_DIAGRAM_STATE_JSON_H
#define TRACED_GRID_DIAGRAM_STATE_JSON_H

#include <string>

#include "trace_model.h"
#include "writer.h"

namespace json {

// The state after line `moment` of `model`, ended by a line end, written to `out`.
void State(const trace::TraceModel& model, trace::LineNumber moment, Output& out);
// The same, as one string.
std::string State(const trace::TraceModel& model, trace::LineNumber moment);

}  // namespace json

#endif  // TRACED_GRID_DIAGRAM_STATE_JSON_H

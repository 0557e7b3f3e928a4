// The state of a trace's objects at one moment as one JSON object: what the picture shows, in a
// form for graders, other tools and tests.
#ifndef TRACED_GRID_DIAGRAM_STATE_JSON_H
#define TRACED_GRID_DIAGRAM_STATE_JSON_H

#include <string>
#include <string_view>

#include "trace_model.h"

namespace json {

// The state after line `moment` of `model`, ended by a line end.
std::string State(const trace::TraceModel& model, trace::LineNumber moment);

// `text` (valid UTF-8) as a JSON string, quotes included.
std::string Quoted(std::string_view text);

}  // namespace json

#endif  // TRACED_GRID_DIAGRAM_STATE_JSON_H

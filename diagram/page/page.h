// The whole trace as one page for a browser: the lines on one side, the objects after the
// current line drawn on the other, and the line's sentence above the picture, stepped through by
// keyboard, buttons, slider or a click on a line. The page is one file with nothing to fetch: its
// style, its script and the trace's model are all inside it. The picture of each step is drawn by
// the page's script from the model, not stored, and each sentence is stored as its code (see
// explain.h), so the page of a long trace stays small. For a recorded run (model.recording()),
// the page also shows the driver's source and the member's beside the trace, the lines behind
// the current trace line marked, and the cells hold the values the recorder saw in memory.
#ifndef TRACED_GRID_DIAGRAM_PAGE_H
#define TRACED_GRID_DIAGRAM_PAGE_H

#include "explain.h"
#include "trace_input.h"
#include "trace_model.h"

namespace page {

// Writes the page of `model`, read from `input`, to `sink`. Opened without a fragment, the page
// shows the state after line `moment`.
void WritePage(const trace::TraceModel& model, const trace::TraceInput& input,
               trace::LineNumber moment, const explain::Sink& sink);

}  // namespace page

#endif  // TRACED_GRID_DIAGRAM_PAGE_H

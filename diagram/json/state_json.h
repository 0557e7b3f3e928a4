// The state of a trace's objects at one moment as one JSON object: what the picture shows, in a
// form for graders, other tools and tests.
#ifndef TRACED_GRID_DIAGRAM_STATE_JSON_H
#define TRACED_GRID_DIAGRAM_STATE_JSON_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "trace_model.h"

namespace json {

// Where JSON text goes: kept, or handed on in pieces as it is written, so that the state of a long
// trace need not be in memory whole.
class Output {
 public:
  using Drain = std::function<void(std::string_view)>;
  Output() = default;
  explicit Output(Drain drain) : drain_(std::move(drain)) {}

  void Write(std::string_view piece);
  // Hands on what is left; returns the whole text when there is nothing to hand it to.
  std::string Finish();

 private:
  static constexpr std::size_t kChunk = std::size_t{1} << 16;
  Drain drain_;
  std::string text_;
};

// The state after line `moment` of `model`, ended by a line end, written to `out`.
void State(const trace::TraceModel& model, trace::LineNumber moment, Output& out);
// The same, as one string.
std::string State(const trace::TraceModel& model, trace::LineNumber moment);

// `text` (valid UTF-8) as a JSON string, quotes included.
std::string Quoted(std::string_view text);

}  // namespace json

#endif  // TRACED_GRID_DIAGRAM_STATE_JSON_H

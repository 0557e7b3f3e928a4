// What must hold of any trace the model accepts, whatever its bytes: every index points at an
// object that points back, every lifetime is in order, no two blocks are held at one address, each
// line's meaning fits its kind, and the JSON state of every moment is well formed and agrees with
// the model. A check that fails prints what failed and aborts, which the fuzzer reports as a crash
// with the input that caused it.
#ifndef TRACED_GRID_DIAGRAM_FUZZ_MODEL_CHECKS_H
#define TRACED_GRID_DIAGRAM_FUZZ_MODEL_CHECKS_H

#include <string>
#include <string_view>

#include "trace_input.h"
#include "trace_model.h"

namespace fuzz {

// Prints `what` to standard error and aborts. A long fuzzing run can go on past findings that
// are reported but not yet fixed: the environment variable TRACED_GRID_FUZZ_KNOWN lists texts,
// separated by '|', and a failure whose message contains one of them is passed over (the checks
// after it go on where they can; where they cannot, Fail throws KnownFinding, and the rest of
// that input is left unchecked). The replay of the regression inputs never sets it.
[[noreturn]] void Fail(const std::string& what);
bool Known(const std::string& what);
struct KnownFinding {};

// The input after it has been read to its end: its lines and its count of skipped lines.
void CheckInput(const trace::TraceInput& input, std::string_view bytes);

// The model as a whole, against the lines of `input` that it was read from, with what each line
// did when `keep` says the model kept it.
void CheckModel(const trace::TraceModel& model, const trace::TraceInput& input,
                trace::TraceModel::Keep keep);

// The model's queries for the state after line `moment`.
void CheckMoment(const trace::TraceModel& model, trace::LineNumber moment);

// `json`, the state after line `moment` as json::State wrote it: valid UTF-8, well-formed JSON
// of the documented shape, and true to what any run of the traced classes makes of the lines of
// `input` and to the model's own objects: nothing listed before it is made, an address only once
// a line has printed it, a block held exactly while its row lives and holds it.
void CheckJson(const std::string& json, const trace::TraceModel& model,
               const trace::TraceInput& input, trace::LineNumber moment);

// Where two JSON states first differ, or nothing when they are the same but for their "lines"
// member, which says how far the input was read.
std::string StateDifference(const std::string& first, const std::string& second);

bool ValidUtf8(std::string_view text);

}  // namespace fuzz

#endif  // TRACED_GRID_DIAGRAM_FUZZ_MODEL_CHECKS_H

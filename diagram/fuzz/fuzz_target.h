// The fuzz target's entry point, as libFuzzer calls it, and the settings of the replay.
#ifndef TRACED_GRID_DIAGRAM_FUZZ_FUZZ_TARGET_H
#define TRACED_GRID_DIAGRAM_FUZZ_FUZZ_TARGET_H

#include <cstddef>
#include <cstdint>

// Reads `size` bytes at `data` as a trace and checks everything made of it; returns 0.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzz {

// Whether each input is checked at every moment (every line, and the trace read as far as each
// line needs) rather than at a few chosen from its bytes: slower, and what the replay does, so
// that a regression input fails whatever moment first showed its fault. A trace that is refused
// is read as far as the one moment chosen from its bytes, as the fuzzer does: refusing can take
// the model's whole budget of revisions every time.
void CheckEveryMoment(bool every);

// Whether, checking every moment, the trace is also read again as far as each moment needs (the
// default), or only as far as the one moment chosen from its bytes. Each such reading searches
// the trace anew: under the sanitizers, tens of times slower, the replay of a trace whose search
// is long would take minutes at every moment.
void ReadAgainAtEveryMoment(bool every);

}  // namespace fuzz

#endif  // TRACED_GRID_DIAGRAM_FUZZ_FUZZ_TARGET_H

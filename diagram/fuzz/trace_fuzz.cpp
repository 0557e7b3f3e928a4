// The fuzz target: any bytes, read the way the tool reads a trace. The input on its own, the model
// of the whole trace and of the trace read only as far as one moment needs, the JSON state at a
// few moments (the first line, the default moment, the last line and one chosen from the bytes),
// each checked by model_checks, and, where Graphviz is built in, the DOT source at those moments
// read back by Graphviz, its labels showing no address that the lines so far have not shown, and
// now and then the SVG laid out from it. A refused trace (TraceError) is an ordinary outcome; a
// failed check, a crash, a sanitizer report, a leak or a run too slow is a finding.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_target.h"
#include "model_checks.h"
#include "state_json.h"
#include "trace_input.h"
#include "trace_lines.h"
#include "trace_model.h"

#if TRACED_GRID_FUZZ_DRAW
#include <graphviz/cgraph.h>

#include <exception>
#include <memory>

#include "diagram.h"
#endif

namespace {

using trace::LineNumber;
using trace::TraceModel;

// FNV-1a: a choice made from the bytes, so that a run is the same every time it is replayed.
std::uint64_t Hash(std::string_view bytes) {
  constexpr std::uint64_t kOffset = 14695981039346656037ULL;
  constexpr std::uint64_t kPrime = 1099511628211ULL;
  std::uint64_t hash = kOffset;
  for (const char c : bytes) {
    hash = (hash ^ static_cast<unsigned char>(c)) * kPrime;
  }
  return hash;
}

// The bytes as the tool's input, and the model read from them unless they were refused. The
// input keeps the text only when what each line did is kept, as the tool's does for the sentences
// and the page.
class Reading {
 public:
  Reading(std::string_view bytes, std::optional<LineNumber> through, TraceModel::Keep keep)
      : source_(bytes),
        input_(source_, keep == TraceModel::Keep::ObjectsAndMeanings ? trace::Text::Kept
                                                                     : trace::Text::Dropped),
        keep_(keep) {
    try {
      model_ = TraceModel::Read(input_, through, keep);
    } catch (const trace::TraceError&) {
      model_.reset();  // refused: what the tool reports as a bad trace
    }
  }
  Reading(const Reading&) = delete;
  Reading& operator=(const Reading&) = delete;
  ~Reading() = default;

  [[nodiscard]] const trace::TraceInput& input() const { return input_; }
  [[nodiscard]] const std::optional<TraceModel>& model() const { return model_; }
  [[nodiscard]] TraceModel::Keep keep() const { return keep_; }

 private:
  trace::TextSource source_;
  trace::TraceInput input_;
  TraceModel::Keep keep_;
  std::optional<TraceModel> model_;
};

// The input on its own, read to its end as the model reads it.
void CheckReading(std::string_view bytes) {
  trace::TextSource source(bytes);
  trace::TraceInput input(source);
  try {
    input.ReadAll();
  } catch (const trace::TraceError&) {
    return;  // a line that does not read, or nothing to read
  }
  fuzz::CheckInput(input, bytes);
}

// The state after `moment` of an accepted model, checked, as JSON.
std::string CheckedState(const TraceModel& model, const trace::TraceInput& input,
                         LineNumber moment) {
  fuzz::CheckMoment(model, moment);
  std::string state = json::State(model, moment);
  fuzz::CheckJson(state, model, input, moment);
  // Handed on in pieces, as the tool writes a long state, it is the same text.
  std::string pieces;
  json::Output out([&](std::string_view piece) { pieces += piece; });
  json::State(model, moment, out);
  pieces += out.Finish();
  if (pieces != state) {
    fuzz::Fail("the JSON state at line " + std::to_string(moment) +
               " written in pieces is not the state written whole");
  }
  return state;
}

#if TRACED_GRID_FUZZ_DRAW
// The picture of `model` after `moment` in `format`; Graphviz failing is a finding too, since the
// model it draws was accepted.
std::string Drawn(const TraceModel& model, LineNumber moment, draw::Format format) {
  const char* name = format == draw::Format::Dot ? "DOT" : "SVG";
  try {
    std::string drawn = draw::Draw(model, moment, format);
    if (!fuzz::ValidUtf8(drawn)) {
      fuzz::Fail(std::string("the ") + name + " at line " + std::to_string(moment) +
                 " is not valid UTF-8");
    }
    return drawn;
  } catch (const std::exception& error) {
    fuzz::Fail(std::string("drawing the ") + name + " at line " + std::to_string(moment) +
               " failed: " + error.what());
  }
}

struct GraphCloser {
  void operator()(Agraph_t* graph) const { agclose(graph); }
};

// The words of a label's text (its markup left out) that can only be addresses: runs of eight or
// more hexadecimal digits with a letter among them, which no count, index, value or line number
// the picture writes in decimal has.
std::vector<trace::Address> AddressWords(std::string_view label) {
  std::vector<trace::Address> words;
  std::string word;
  bool inTag = false;
  bool letter = false;
  const auto end = [&] {
    if (word.size() >= 8 && word.size() <= 16 && letter) {
      words.push_back(static_cast<trace::Address>(std::stoull(word, nullptr, 16)));
    }
    word.clear();
    letter = false;
  };
  for (const char c : label) {
    if (c == '<' || c == '>') {
      end();
      inTag = c == '<';
    } else if (!inTag && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      word += c;
      letter = letter || c >= 'a';
    } else {
      end();
    }
  }
  end();
  return words;
}

// How many addresses a line of `kind` prints: a row's object line the row's and its storage's, a
// grid's the grid's and its rows 0 and 1, an access the element's or the row's.
std::size_t AddressesOn(trace::LineKind kind) {
  switch (kind) {
    case trace::LineKind::RowObject:
      return 2;
    case trace::LineKind::GridObject:
      return 3;
    case trace::LineKind::RowAccess:
    case trace::LineKind::GridAccess:
      return 1;
    default:
      return 0;
  }
}

// What the lines up to `moment` back for the picture: the addresses they print, and the elements
// of the blocks whose addresses the trace has shown by then.
class BackedAddresses {
 public:
  BackedAddresses(const TraceModel& model, const trace::TraceInput& input, LineNumber moment)
      : model_(model), moment_(moment) {
    for (LineNumber n = 1; n <= moment; ++n) {
      const std::size_t count = AddressesOn(input.kind(n));
      if (count > 0) {
        const trace::TraceLine line = input.line(n);
        printed_.insert(line.address.begin(),
                        line.address.begin() + static_cast<std::ptrdiff_t>(count));
      }
    }
  }

  [[nodiscard]] bool Backs(trace::Address address) const {
    if (printed_.count(address) == 1) {
      return true;
    }
    return std::any_of(model_.blocks().begin(), model_.blocks().end(), [&](const trace::Block& b) {
      if (!b.address || b.addressShownAt == 0 || b.addressShownAt > moment_ ||
          address < *b.address) {
        return false;
      }
      const trace::Address offset = address - *b.address;
      return offset % trace::kElementSize == 0 &&
             offset / trace::kElementSize < static_cast<trace::Address>(b.length);
    });
  }

 private:
  const TraceModel& model_;
  LineNumber moment_;
  std::set<trace::Address> printed_;
};

// The DOT source, read back by Graphviz's own reader: what `dot` would be given. No label shows an
// address before a line of the trace has shown it.
void CheckDot(const TraceModel& model, const trace::TraceInput& input, LineNumber moment) {
  const std::string dot = Drawn(model, moment, draw::Format::Dot);
  agreseterrors();
  const std::unique_ptr<Agraph_t, GraphCloser> graph(agmemread(dot.c_str()));
  if (!graph || agerrors() >= AGERR) {
    fuzz::Fail("the DOT at line " + std::to_string(moment) + " does not read back:\n" + dot);
  }
  if (agnnodes(graph.get()) == 0) {
    fuzz::Fail("the DOT at line " + std::to_string(moment) + " draws nothing");
  }
  const BackedAddresses backed(model, input, moment);
  std::string labelKey = "label";
  for (Agnode_t* node = agfstnode(graph.get()); node != nullptr;
       node = agnxtnode(graph.get(), node)) {
    const char* label = agget(node, labelKey.data());
    for (const trace::Address address : AddressWords(label == nullptr ? "" : label)) {
      if (!backed.Backs(address)) {
        fuzz::Fail("the DOT at line " + std::to_string(moment) + " shows " + trace::Hex(address) +
                   " in " + agnameof(node) + " before a line shows it");
      }
    }
  }
}

// The picture of `moment` from a reading that kept only what that line did, as from one that kept
// what every line did.
void SamePicture(const TraceModel& everyMeaning, const TraceModel& momentsMeaning,
                 LineNumber moment, const std::string& how) {
  if (Drawn(everyMeaning, moment, draw::Format::Dot) !=
      Drawn(momentsMeaning, moment, draw::Format::Dot)) {
    fuzz::Fail("the picture at line " + std::to_string(moment) + " of the trace " + how +
               ", with what that line did only, differs from the picture with every line's");
  }
}

void CheckSvg(const TraceModel& model, LineNumber moment) {
  const std::string svg = Drawn(model, moment, draw::Format::Svg);
  if (svg.find("<svg") == std::string::npos || svg.find("</svg>") == std::string::npos) {
    fuzz::Fail("the SVG at line " + std::to_string(moment) + " is not a whole SVG document");
  }
}
#endif

// 1, 2, ... `last`.
std::vector<LineNumber> EveryLine(LineNumber last) {
  std::vector<LineNumber> lines(static_cast<std::size_t>(std::max<LineNumber>(last, 0)));
  std::iota(lines.begin(), lines.end(), LineNumber{1});
  return lines;
}

// The trace read as far as line `through` needs, against the whole trace.
void CheckReadThrough(std::string_view bytes, const Reading& whole, LineNumber through,
                      bool drawn) {
  // As the tool reads for the JSON: the objects only, without the text.
  const Reading part(bytes, through, TraceModel::Keep::Objects);
  if (part.model()) {
    fuzz::CheckModel(*part.model(), part.input(), part.keep());
  }
  if (!whole.model()) {
    return;
  }
  if (!part.model()) {
    fuzz::Fail("the trace is accepted whole, but refused when read as far as line " +
               std::to_string(through) + " needs");
  }
  // What the lines up to the moment show does not depend on how far on the input was read, unless
  // only a reading that breaks a rule fits the whole trace: a reading stopped before the line that
  // needs it keeps the rules.
  if (whole.model()->breaksARule() != part.model()->breaksARule()) {
    return;
  }
  const LineNumber moment = std::min(through, whole.model()->lines());
  const std::string difference =
      fuzz::StateDifference(CheckedState(*whole.model(), whole.input(), moment),
                            CheckedState(*part.model(), part.input(), moment));
  if (!difference.empty()) {
    fuzz::Fail("the state at line " + std::to_string(moment) +
               " differs between the whole trace and the trace read as far as that line needs, " +
               difference);
  }
#if TRACED_GRID_FUZZ_DRAW
  if (drawn) {
    // As the tool reads for a picture: with what the moment's line did, which draws the picture
    // that a reading that kept every line's draws.
    const Reading pictured(bytes, through, TraceModel::Keep::ObjectsAndTheMomentsMeaning);
    const Reading everyMeaning(bytes, through, TraceModel::Keep::ObjectsAndMeanings);
    if (!pictured.model() || !everyMeaning.model()) {
      fuzz::Fail("the trace is read as far as line " + std::to_string(through) +
                 " needs with the objects only, but refused when what lines did is kept");
    }
    SamePicture(*everyMeaning.model(), *pictured.model(), moment, "read as far as that line needs");
  }
#else
  static_cast<void>(drawn);
#endif
}

bool everyMoment = false;
bool readAgainAtEveryMoment = true;

void Run(std::string_view bytes) {
  const std::uint64_t hash = Hash(bytes);
  CheckReading(bytes);

  // As the tool reads to explain every line: with what each line did.
  const Reading whole(bytes, std::nullopt, TraceModel::Keep::ObjectsAndMeanings);
  if (whole.model()) {
    const TraceModel& model = *whole.model();
    fuzz::CheckModel(model, whole.input(), whole.keep());
    const LineNumber last = model.lines();
    const auto chosen = static_cast<LineNumber>(hash % static_cast<std::uint64_t>(last)) + 1;
    const std::vector<LineNumber> moments =
        everyMoment ? EveryLine(last)
                    : std::vector<LineNumber>{1, model.DefaultMoment(), last, chosen};
    for (const LineNumber moment : moments) {
      CheckedState(model, whole.input(), moment);
#if TRACED_GRID_FUZZ_DRAW
      CheckDot(model, whole.input(), moment);
#endif
    }
#if TRACED_GRID_FUZZ_DRAW
    // A layout takes far longer than all the rest: one input in 64, chosen by its bytes, is laid
    // out, at one moment; the replay lays out every input once.
    if (everyMoment || (hash >> 40U) % 64 == 0) {
      CheckSvg(model, everyMoment ? model.DefaultMoment() : chosen);
    }
    // As the tool reads for the picture of the default moment: that line's meaning only.
    const Reading pictured(bytes, std::nullopt, TraceModel::Keep::ObjectsAndTheMomentsMeaning);
    if (!pictured.model() || pictured.model()->DefaultMoment() != model.DefaultMoment()) {
      fuzz::Fail("read for the picture of the default moment, the trace reads otherwise");
    }
    SamePicture(model, *pictured.model(), model.DefaultMoment(), "read whole");
#endif
  }

  // The tool given --at N reads only as far as line N needs, and keeps only the objects. N is
  // chosen from the bytes, now and then past the last line, which is how the tool reads without
  // --at.
  const LineNumber lines = std::max<LineNumber>(whole.input().lines(), 1);
  const auto chosen =
      static_cast<LineNumber>((hash >> 16U) % static_cast<std::uint64_t>(lines + 1)) + 1;
  // Every moment, when the replay asks for it, of a trace that is read at all: a refused trace can
  // take the model's whole budget of revisions, every time it is read.
  const bool everyThrough = everyMoment && readAgainAtEveryMoment && whole.model();
  for (const LineNumber through :
       everyThrough ? EveryLine(lines + 1) : std::vector<LineNumber>{chosen}) {
    CheckReadThrough(bytes, whole, through, through == chosen);
  }
}

}  // namespace

void fuzz::CheckEveryMoment(bool every) { everyMoment = every; }
void fuzz::ReadAgainAtEveryMoment(bool every) { readAgainAtEveryMoment = every; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    Run(bytes);
  } catch (const fuzz::KnownFinding&) {
    // A finding already reported, named in TRACED_GRID_FUZZ_KNOWN: the fuzzer goes on past it.
  }
  return 0;
}

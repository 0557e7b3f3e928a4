#include "state_json.h"

#include <optional>

namespace json {
namespace {

using trace::Index;
using trace::LineNumber;
using trace::TraceModel;

// The sections of the state, written with the line breaks that keep it readable: a line for each
// list and for each object in a list.
class StateWriter {
 public:
  StateWriter(const TraceModel& model, LineNumber moment, Output& out)
      : model_(model), moment_(moment), json_(out, kSpaced) {}

  void Write() {
    json_.BeginObject();
    Number("line", moment_);
    Number("lines", model_.lines());
    Source();
    List("grids", model_.GridsMadeBy(moment_), [&](std::size_t g) { Grid(static_cast<Index>(g)); });
    List("rows", model_.RowsMadeBy(moment_), [&](std::size_t r) { Row(static_cast<Index>(r)); });
    List("blocks", model_.BlocksMadeBy(moment_),
         [&](std::size_t b) { Block(static_cast<Index>(b)); });
    json_.Break("\n");
    json_.Key("stop");
    Stop();
    json_.EndObject();
  }

 private:
  template <typename Item>
  void List(std::string_view key, std::size_t count, Item item) {
    json_.Break("\n");
    json_.Key(key);
    json_.BeginArray();
    for (std::size_t i = 0; i < count; ++i) {
      json_.Break("\n  ");
      item(i);
    }
    if (count > 0) {
      json_.Break("\n");
    }
    json_.EndArray();
  }

  void Address(trace::Address address) { json_.String(trace::Hex(address)); }
  void Address(std::string_view key, trace::Address address) {
    json_.Key(key);
    Address(address);
  }
  // The address, or null while the trace has not shown it.
  void Address(std::string_view key, std::optional<trace::Address> address) {
    json_.Key(key);
    if (address) {
      Address(*address);
    } else {
      json_.Null();
    }
  }
  template <typename Integer>
  void Number(std::string_view key, Integer value) {
    json_.Key(key);
    json_.Number(value);
  }
  void Word(std::string_view key, std::string_view word) {
    json_.Key(key);
    json_.String(word);
  }

  // When an object was made and ended (under `endKey`, once that line has come), and whether
  // anything the trace shows of it by now is assumed.
  void Lifetime(LineNumber made, std::string_view endKey, const std::optional<LineNumber>& ended,
                const trace::Assumptions& assumptions) {
    Number("made", made);
    json_.Key(endKey);
    json_.NumberOrNull(ended && *ended <= moment_ ? ended : std::nullopt);
    json_.Key("assumed");
    json_.Bool(!assumptions.By(moment_).empty());
  }

  // An object's address, once the trace has shown it.
  static std::optional<trace::Address> Shown(bool shown, trace::Address address) {
    return shown ? std::optional(address) : std::nullopt;
  }
  // What was at an object's address before it is news only once its address is.
  static std::optional<trace::Earlier> Shown(bool shown,
                                             const std::optional<trace::Earlier>& earlier) {
    return shown ? earlier : std::nullopt;
  }

  void Grid(Index g) {
    const trace::Grid& grid = model_.grids()[g];
    const bool gone = TraceModel::Gone(grid.destroyedAt, moment_);
    const bool shown = model_.GridAddressShown(g, moment_);
    const bool arrayShown = model_.RowArrayAddressShown(g, moment_);
    json_.BeginObject();
    Number("id", g);
    Address("address", Shown(shown, grid.address));
    Number("rows", grid.rowCount);
    Address("row_array", Shown(arrayShown, grid.firstRow));
    Word("state", gone ? "destroyed" : "alive");
    Word("row_array_state",
         TraceModel::Gone(grid.rowArrayReleasedAt, moment_) ? "given back" : "held");
    Lifetime(grid.madeAt, "destroyed", grid.destroyedAt, model_.GridAssumptions(g));
    Reuses("reuses", Shown(shown, grid.reuses));
    Reuses("row_array_reuses", Shown(arrayShown, grid.rowArrayReuses));
    json_.EndObject();
  }

  void Row(Index r) {
    const trace::Row& row = model_.rows()[r];
    const Index current = model_.BlockAt(r, moment_);
    const bool gone = TraceModel::Gone(row.destroyedAt, moment_);
    // A grid's rows are made before its own lines; the grid is listed from its count line on, and
    // its rows are given as its rows from then on.
    const bool inGrid =
        row.grid != trace::kNone && TraceModel::Made(model_.grids()[row.grid].madeAt, moment_);
    const bool shown = model_.RowAddressShown(r, moment_);
    json_.BeginObject();
    Number("id", r);
    Address("address", Shown(shown, row.address));
    Number("length", model_.blocks()[current].length);
    json_.Key("grid");
    json_.NumberOrNull(inGrid ? std::optional(row.grid) : std::nullopt);
    json_.Key("index");
    json_.NumberOrNull(inGrid ? std::optional(row.indexInGrid) : std::nullopt);
    Address("storage", BlockAddress(current));
    Word("state", gone ? "destroyed" : "alive");
    Lifetime(row.madeAt, "destroyed", row.destroyedAt, model_.RowAssumptions(r));
    Reuses("reuses", Shown(shown, row.reuses));
    json_.EndObject();
  }

  void Block(Index b) {
    const trace::Block& block = model_.blocks()[b];
    const bool shown = model_.AddressShown(b, moment_);
    json_.BeginObject();
    Number("id", b);
    Address("address", BlockAddress(b));
    Number("length", block.length);
    Number("row", block.row);
    json_.Key("values");
    json_.BeginObject();
    for (const auto& [element, value] : model_.ValuesAt(b, moment_)) {
      Number(std::to_string(element), value);
    }
    json_.EndObject();
    Word("state", TraceModel::Gone(block.releasedAt, moment_) ? "given back" : "held");
    Lifetime(block.madeAt, "given_back", block.releasedAt, model_.BlockAssumptions(b));
    Reuses("reuses", Shown(shown, block.reuses));
    json_.EndObject();
  }

  // The block's address once the trace has shown it.
  [[nodiscard]] std::optional<trace::Address> BlockAddress(Index b) const {
    return model_.AddressShown(b, moment_) ? model_.blocks()[b].address : std::nullopt;
  }

  // What lived at an object's address before it, and when that went: the allocator handed the
  // memory out again.
  void Reuses(std::string_view key, const std::optional<trace::Earlier>& earlier) {
    json_.Key(key);
    if (!earlier) {
      json_.Null();
      return;
    }
    const Earlier earlierOne = EarlierOne(*earlier);
    json_.BeginObject();
    Word("kind", earlierOne.kind);
    Number("made", earlierOne.made);
    json_.Key("gone");
    json_.NumberOrNull(earlierOne.gone);
    json_.EndObject();
  }

  struct Earlier {
    std::string_view kind;
    LineNumber made = 0;
    std::optional<LineNumber> gone;
  };
  [[nodiscard]] Earlier EarlierOne(const trace::Earlier& earlier) const {
    const Index i = earlier.index;
    switch (earlier.kind) {
      case trace::ObjectKind::Grid:
        return {"grid", model_.grids()[i].madeAt, model_.grids()[i].destroyedAt};
      case trace::ObjectKind::RowArray:
        return {"row array", model_.grids()[i].madeAt, model_.grids()[i].rowArrayReleasedAt};
      case trace::ObjectKind::Row:
        return {"row", model_.rows()[i].madeAt, model_.rows()[i].destroyedAt};
      case trace::ObjectKind::Block:
        break;
    }
    return {"block", model_.blocks()[i].madeAt, model_.blocks()[i].releasedAt};
  }

  void Stop() {
    const std::optional<trace::BadAccess> stop = model_.StopAt(moment_);
    if (!stop) {
      json_.Null();
      return;
    }
    json_.BeginObject();
    Number("index", stop->index);
    Address("address", stop->address);
    Number("in", stop->object);
    Word("kind", stop->inGrid ? "grid" : "row");
    Number("line", stop->line);
    json_.EndObject();
  }

  // Where the line at the moment came from, when a recorder saw the run: the driver's source line
  // and the member of the traced classes that printed it. Nothing for a trace that was only read.
  void Source() {
    const trace::Recording* recording = model_.recording();
    json_.Key("recorded");
    json_.Bool(recording != nullptr);
    if (recording == nullptr) {
      return;
    }
    json_.Key("source");
    const trace::RecordedLine* line = recording->At(moment_);
    if (line == nullptr || !line->source) {
      json_.Null();
      return;
    }
    const trace::LineSource& source = *line->source;
    json_.BeginObject();
    Word("file", trace::ForDisplay(recording->files.at(source.driver.file).path));
    json_.Key("line");
    json_.NumberOrNull(source.driver.line > 0 ? std::optional(source.driver.line) : std::nullopt);
    json_.Key("member");
    if (!source.member.empty() && source.memberLine) {
      json_.BeginObject();
      Word("name", trace::ForDisplay(source.member));
      Number("line", source.memberLine->line);
      json_.EndObject();
    } else {
      json_.Null();
    }
    json_.EndObject();
  }

  const TraceModel& model_;
  LineNumber moment_;
  Writer json_;
};

}  // namespace

void State(const TraceModel& model, LineNumber moment, Output& out) {
  StateWriter(model, moment, out).Write();
  out.Write("\n");
}

std::string State(const TraceModel& model, LineNumber moment) {
  Output out;
  State(model, moment, out);
  return out.Finish();
}

}  // namespace json

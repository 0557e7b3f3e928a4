#include "state_json.h"

#include <cstdio>
#include <optional>

namespace json {
namespace {

using trace::Index;
using trace::LineNumber;
using trace::TraceModel;

std::string Address(trace::Address address) { return Quoted(trace::Hex(address)); }

std::string LineOrNull(const std::optional<LineNumber>& line, LineNumber moment) {
  return line && *line <= moment ? std::to_string(*line) : "null";
}

std::string Bool(bool value) { return value ? "true" : "false"; }

// What lived at an object's address before it, and when that went: the allocator handed the memory
// out again.
std::string Reuses(const TraceModel& model, const std::optional<trace::Earlier>& earlier) {
  if (!earlier) {
    return "null";
  }
  std::string kind;
  trace::LineNumber made = 0;
  std::optional<trace::LineNumber> gone;
  switch (earlier->kind) {
    case trace::ObjectKind::Grid:
      kind = "grid";
      made = model.grids()[earlier->index].madeAt;
      gone = model.grids()[earlier->index].destroyedAt;
      break;
    case trace::ObjectKind::RowArray:
      kind = "row array";
      made = model.grids()[earlier->index].madeAt;
      gone = model.grids()[earlier->index].rowArrayReleasedAt;
      break;
    case trace::ObjectKind::Row:
      kind = "row";
      made = model.rows()[earlier->index].madeAt;
      gone = model.rows()[earlier->index].destroyedAt;
      break;
    case trace::ObjectKind::Block:
      kind = "block";
      made = model.blocks()[earlier->index].madeAt;
      gone = model.blocks()[earlier->index].releasedAt;
      break;
  }
  return "{\"kind\": " + Quoted(kind) + ", \"made\": " + std::to_string(made) +
         ", \"gone\": " + (gone ? std::to_string(*gone) : "null") + "}";
}

// A JSON list being written, item by item, with the comma between items.
class ListWriter {
 public:
  explicit ListWriter(Output& out) : out_(out) { out_.Write("["); }
  ListWriter(const ListWriter&) = delete;
  ListWriter& operator=(const ListWriter&) = delete;
  ~ListWriter() { out_.Write(first_ ? "]" : "\n]"); }

  void Add(const std::string& item) {
    out_.Write(first_ ? "\n  " : ",\n  ");
    out_.Write(item);
    first_ = false;
  }

 private:
  Output& out_;
  bool first_ = true;
};

void Grids(const TraceModel& model, LineNumber moment, Output& out) {
  ListWriter list(out);
  for (std::size_t g = 0; g < model.GridsMadeBy(moment); ++g) {
    const trace::Grid& grid = model.grids()[g];
    const bool gone = TraceModel::Gone(grid.destroyedAt, moment);
    const char* state = gone ? "\"destroyed\"" : "\"alive\"";
    const bool arrayGone = TraceModel::Gone(grid.rowArrayReleasedAt, moment);
    list.Add("{\"address\": " + Address(grid.address) +
             ", \"rows\": " + std::to_string(grid.rowCount) +
             ", \"row_array\": " + Address(grid.firstRow) + ", \"state\": " + state +
             ", \"row_array_state\": " + (arrayGone ? "\"given back\"" : "\"held\"") +
             ", \"made\": " + std::to_string(grid.madeAt) +
             ", \"destroyed\": " + LineOrNull(grid.destroyedAt, moment) + ", \"assumed\": " +
             Bool(gone && grid.destructionAssumed) + ", \"reuses\": " + Reuses(model, grid.reuses) +
             ", \"row_array_reuses\": " + Reuses(model, grid.rowArrayReuses) + "}");
  }
}

void Rows(const TraceModel& model, LineNumber moment, Output& out) {
  ListWriter list(out);
  for (Index r = 0; r < model.RowsMadeBy(moment); ++r) {
    const trace::Row& row = model.rows()[r];
    const Index current = model.BlockAt(r, moment);
    const trace::Block& block = model.blocks()[current];
    const bool gone = TraceModel::Gone(row.destroyedAt, moment);
    // A grid's rows are made before its own lines; the grid is listed from its count line on, and
    // its rows are given as its rows from then on.
    const bool inGrid =
        row.grid != trace::kNone && TraceModel::Made(model.grids()[row.grid].madeAt, moment);
    list.Add(
        "{\"address\": " + Address(row.address) + ", \"length\": " + std::to_string(block.length) +
        ", \"grid\": " + (inGrid ? Address(model.grids()[row.grid].address) : "null") +
        ", \"index\": " + (inGrid ? std::to_string(row.indexInGrid) : "null") + ", \"storage\": " +
        (model.AddressShown(current, moment) ? Address(*block.address) : "null") + ", \"state\": " +
        (gone ? "\"destroyed\"" : "\"alive\"") + ", \"made\": " + std::to_string(row.madeAt) +
        ", \"destroyed\": " + LineOrNull(row.destroyedAt, moment) + ", \"assumed\": " +
        Bool(gone && row.destructionAssumed) + ", \"reuses\": " + Reuses(model, row.reuses) + "}");
  }
}

std::string Values(const std::map<std::int32_t, std::int32_t>& values) {
  std::string object;
  for (const auto& [element, value] : values) {
    object += (object.empty() ? "" : ", ") + Quoted(std::to_string(element)) + ": " +
              std::to_string(value);
  }
  return "{" + object + "}";
}

void Blocks(const TraceModel& model, LineNumber moment, Output& out) {
  ListWriter list(out);
  for (Index b = 0; b < model.BlocksMadeBy(moment); ++b) {
    const trace::Block& block = model.blocks()[b];
    const bool gone = TraceModel::Gone(block.releasedAt, moment);
    list.Add("{\"address\": " + (model.AddressShown(b, moment) ? Address(*block.address) : "null") +
             ", \"length\": " + std::to_string(block.length) +
             ", \"row\": " + Address(model.rows()[block.row].address) +
             ", \"values\": " + Values(model.ValuesAt(b, moment)) +
             ", \"state\": " + (gone ? "\"given back\"" : "\"held\"") +
             ", \"made\": " + std::to_string(block.madeAt) +
             ", \"given_back\": " + LineOrNull(block.releasedAt, moment) + ", \"assumed\": " +
             Bool(block.rowAssumed || (block.addressAssumed && model.AddressShown(b, moment))) +
             ", \"reuses\": " +
             (model.AddressShown(b, moment) ? Reuses(model, block.reuses) : "null") + "}");
  }
}

std::string Stop(const TraceModel& model, LineNumber moment) {
  const std::optional<trace::BadAccess> stop = model.StopAt(moment);
  if (!stop) {
    return "null";
  }
  const trace::Address in =
      stop->inGrid ? model.grids()[stop->object].address : model.rows()[stop->object].address;
  return "{\"index\": " + std::to_string(stop->index) + ", \"address\": " + Address(stop->address) +
         ", \"in\": " + Address(in) + ", \"kind\": " + (stop->inGrid ? "\"grid\"" : "\"row\"") +
         ", \"line\": " + std::to_string(stop->line) + "}";
}

// Where the line at `moment` came from, when a recorder saw the run: the driver's source line and
// the member of the traced classes that printed it. Nothing for a trace that was only read.
std::string Source(const TraceModel& model, LineNumber moment) {
  const trace::Recording* recording = model.recording();
  if (recording == nullptr) {
    return ", \"recorded\": false";
  }
  const trace::RecordedLine* line = recording->At(moment);
  if (line == nullptr || !line->source) {
    return R"(, "recorded": true, "source": null)";
  }
  const trace::LineSource& source = *line->source;
  const std::string& path = recording->files.at(source.driver.file).path;
  std::string member = "null";
  if (!source.member.empty() && source.memberLine) {
    member = "{\"name\": " + Quoted(trace::ForDisplay(source.member)) +
             ", \"line\": " + std::to_string(source.memberLine->line) + "}";
  }
  return R"(, "recorded": true, "source": {"file": )" + Quoted(trace::ForDisplay(path)) +
         ", \"line\": " + (source.driver.line > 0 ? std::to_string(source.driver.line) : "null") +
         ", \"member\": " + member + "}";
}

}  // namespace

void Output::Write(std::string_view piece) {
  text_ += piece;
  if (drain_ && text_.size() >= kChunk) {
    drain_(text_);
    text_.clear();
  }
}

std::string Output::Finish() {
  if (drain_) {
    drain_(text_);
    text_.clear();
  }
  return std::move(text_);
}

void State(const TraceModel& model, LineNumber moment, Output& out) {
  out.Write("{\"line\": " + std::to_string(moment) + ", \"lines\": " +
            std::to_string(model.lines()) + Source(model, moment) + ",\n\"grids\": ");
  Grids(model, moment, out);
  out.Write(",\n\"rows\": ");
  Rows(model, moment, out);
  out.Write(",\n\"blocks\": ");
  Blocks(model, moment, out);
  out.Write(",\n\"stop\": " + Stop(model, moment) + "}\n");
}

std::string State(const TraceModel& model, LineNumber moment) {
  Output out;
  State(model, moment, out);
  return out.Finish();
}

std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      std::array<char, 8> escape{};
      std::snprintf(escape.data(), escape.size(), "\\u%04x", static_cast<unsigned>(c));
      quoted += escape.data();
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

}  // namespace json

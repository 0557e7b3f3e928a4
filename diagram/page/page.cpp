#include "page.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "page_assets.h"
#include "writer.h"

namespace page {
namespace {

using trace::Index;
using trace::kNone;
using trace::LineNumber;

// The model's data as JSON, written straight into the page as it is made: each object as an
// array of its fields, in the order page.js reads them, flags as 1 or 0 and lines that never come
// as 0, so that the data of a long trace stays small.
class Data : public json::Writer {
 public:
  explicit Data(json::Output& out) : json::Writer(out) {}

  void Address(trace::Address address) { String(trace::Hex(address)); }
  void Flag(bool value) { Number(value ? 1 : 0); }
  // A line number, or 0 for a line that never comes.
  void Line(const std::optional<LineNumber>& line) { Number(line.value_or(0)); }
  // What was at the same address before, as its kind and number, or -1 -1.
  void Earlier(const std::optional<trace::Earlier>& earlier) {
    Number(earlier ? static_cast<std::int64_t>(earlier->kind) : -1);
    Number(earlier ? static_cast<std::int64_t>(earlier->index) : -1);
  }
  void Index(trace::Index index) { Number(index == kNone ? -1 : static_cast<std::int64_t>(index)); }
  // What the trace leaves open of an object, as the line each holds from and why, in turn.
  void Assumed(const trace::Assumptions& assumptions) {
    BeginArray();
    for (const trace::Assumption& assumption : assumptions) {
      Number(assumption.from);
      Number(static_cast<std::int64_t>(assumption.why));
    }
    EndArray();
  }
  // A member of the data on a line of its own.
  void Member(std::string_view key) {
    Break("\n");
    Key(key);
  }
  // Before the item `i` of a list of long items: a line break between items.
  void Item(std::size_t i) {
    if (i > 0) {
      Break("\n");
    }
  }
};

void Grids(Data& json, const trace::TraceModel& model) {
  json.Member("grids");
  json.BeginArray();
  for (trace::Index g = 0; g < model.grids().size(); ++g) {
    const trace::Grid& grid = model.grids()[g];
    json.BeginArray();
    json.Address(grid.address);
    json.Number(grid.rowCount);
    json.Address(grid.firstRow);
    json.Number(grid.rowSize);
    json.Number(grid.firstRowIndex);
    json.Number(grid.madeAt);
    json.Line(grid.destroyedAt);
    json.Line(grid.rowArrayReleasedAt);
    json.Assumed(model.GridAssumptions(g));
    json.Flag(grid.unfinished);
    json.Earlier(grid.reuses);
    json.Earlier(grid.rowArrayReuses);
    json.Number(grid.addressShownAt);
    json.Number(model.RowArrayShownAt(g));
    json.EndArray();
  }
  json.EndArray();
}

void Rows(Data& json, const trace::TraceModel& model) {
  json.Member("rows");
  json.BeginArray();
  for (trace::Index r = 0; r < model.rows().size(); ++r) {
    const trace::Row& row = model.rows()[r];
    json.BeginArray();
    json.Address(row.address);
    json.Index(row.grid);
    json.Number(row.indexInGrid);
    json.Number(row.madeAt);
    json.Line(row.destroyedAt);
    json.Assumed(model.RowAssumptions(r));
    json.Earlier(row.reuses);
    json.Number(row.addressShownAt);
    json.BeginArray();
    for (const Index block : row.blocks) {
      json.Number(block);
    }
    json.EndArray();
    json.EndArray();
  }
  json.EndArray();
  json.Member("own");
  json.BeginArray();
  for (const Index row : model.rowsOnTheirOwn()) {
    json.Number(row);
  }
  json.EndArray();
}

void Blocks(Data& json, const trace::TraceModel& model) {
  json.Member("blocks");
  json.BeginArray();
  for (trace::Index b = 0; b < model.blocks().size(); ++b) {
    const trace::Block& block = model.blocks()[b];
    json.Item(b);
    json.BeginArray();
    json.Number(block.row);
    json.String(block.address ? trace::Hex(*block.address) : std::string());
    json.Number(block.address ? block.addressShownAt : 0);
    json.Number(block.length);
    json.Number(block.madeAt);
    json.Line(block.releasedAt);
    json.Assumed(model.BlockAssumptions(b));
    json.Earlier(block.reuses);
    // What is known of its elements: line, element, value, and how it is known: 0 for a value the
    // driver read back, 1 for a store it shows, 2 for what a recorder saw in memory.
    json.BeginArray();
    for (const trace::ValueSeen& seen : block.values) {
      json.Number(seen.line);
      json.Number(seen.element);
      json.Number(seen.value);
      json.Number(seen.recorded ? 2 : seen.written ? 1 : 0);
    }
    json.EndArray();
    json.EndArray();
  }
  json.EndArray();
}

void Stop(Data& json, const trace::TraceModel& model) {
  json.Member("stop");
  const std::optional<trace::BadAccess>& stop = model.stop();
  if (!stop) {
    json.Null();
    return;
  }
  json.BeginArray();
  json.Flag(stop->inGrid);
  json.Number(stop->object);
  json.Address(stop->address);
  json.Number(stop->index);
  json.Number(stop->length);
  json.Number(stop->line);
  json.Number(stop->stopLine);
  json.EndArray();
}

// A list of strings: a std::vector of them, or the explainer's NameTable.
template <typename Names>
void Strings(Data& json, std::string_view key, const Names& names) {
  json.Member(key);
  json.BeginArray();
  for (std::size_t at = 0; at < names.size(); ++at) {
    json.String(names[at]);
  }
  json.EndArray();
}

void Wording(Data& json, const explain::Explainer& explainer) {
  json.Member("templates");
  json.BeginArray();
  const auto& templates = explain::Templates();
  for (std::size_t t = 0; t < templates.size(); ++t) {
    json.Item(t);
    json.BeginArray();
    json.String(templates[t].text);
    json.String(templates[t].slots);
    json.EndArray();
  }
  json.EndArray();
  // What the trace leaves open, worded for each kind of object (as ObjectKind numbers them) and
  // each reason (as Unsettled does), with "{}" for the line.
  json.Member("assumedWords");
  json.BeginArray();
  for (const trace::ObjectKind kind : {trace::ObjectKind::Grid, trace::ObjectKind::RowArray,
                                       trace::ObjectKind::Row, trace::ObjectKind::Block}) {
    json.BeginArray();
    for (const trace::Unsettled why : trace::kEveryUnsettled) {
      json.String(explain::AssumedWording(kind, why));
    }
    json.EndArray();
  }
  json.EndArray();
  Strings(json, "gridNames", explainer.gridNames());
  Strings(json, "rowNames", explainer.rowNames());
}

// Every line as the program wrote it (the Hangul words in UTF-8), and every line's sentence as
// its code, each joined into one string by line ends.
void Lines(Data& json, const trace::TraceModel& model, const trace::TraceInput& input,
           const explain::Explainer& explainer) {
  json.Member("text");
  json.BeginString();
  std::string piece;
  for (LineNumber n = 1; n <= model.lines(); ++n) {
    piece.assign(n > 1 ? "\n" : "");
    explain::AppendShown(piece, input.text(n));
    json.StringPiece(piece);
  }
  json.EndString();
  json.Member("codes");
  json.BeginString();
  for (LineNumber n = 1; n <= model.lines(); ++n) {
    piece.assign(n > 1 ? "\n" : "");
    explainer.Code(n, piece);
    json.StringPiece(piece);
  }
  json.EndString();
}

// The first trace line that each source line wrote: [file, line, trace line] for each.
std::vector<std::array<std::int64_t, 3>> FirstLines(const trace::Recording& recording) {
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::int64_t> first;
  for (std::size_t at = 0; at < recording.lines.size(); ++at) {
    const std::optional<trace::LineSource>& source = recording.lines[at].source;
    if (!source) {
      continue;
    }
    const auto line = static_cast<std::int64_t>(at + 1);
    first.emplace(std::make_pair(source->driver.file, source->driver.line), line);
    if (source->memberLine) {
      first.emplace(std::make_pair(source->memberLine->file, source->memberLine->line), line);
    }
  }
  std::vector<std::array<std::int64_t, 3>> list;
  list.reserve(first.size());
  for (const auto& [where, line] : first) {
    list.push_back({where.first, where.second, line});
  }
  return list;
}

// Line `n`'s source as "driver-file driver-line member member-file member-line", with the member
// as its number in `members` (added when new), -1 for the driver's own output; nothing for a line
// the recorder did not see.
void AppendSourceOf(std::string& entry, const trace::Recording& recording, LineNumber n,
                    std::vector<std::string>& members) {
  const trace::RecordedLine* seen = recording.At(n);
  if (seen == nullptr || !seen->source) {
    return;
  }
  const trace::LineSource& source = *seen->source;
  std::int64_t member = -1;
  if (!source.member.empty()) {
    const auto known = std::find(members.begin(), members.end(), source.member);
    member = known - members.begin();
    if (known == members.end()) {
      members.push_back(source.member);
    }
  }
  entry += std::to_string(source.driver.file) + ' ' + std::to_string(source.driver.line) + ' ' +
           std::to_string(member);
  if (source.memberLine) {
    entry += ' ' + std::to_string(source.memberLine->file) + ' ' +
             std::to_string(source.memberLine->line);
  }
}

// The source behind the lines of a recorded run: the files, the members' names, each line's
// source (AppendSourceOf), and the first trace line of each source line. The values the recorder
// saw are the model's, with the blocks'.
void Source(Data& json, const trace::TraceModel& model) {
  const trace::Recording* recording = model.recording();
  json.Member("source");
  if (recording == nullptr) {
    json.Null();
    return;
  }
  json.BeginObject();
  json.Key("files");
  json.BeginArray();
  for (std::size_t f = 0; f < recording->files.size(); ++f) {
    json.Item(f);
    json.BeginArray();
    json.String(recording->files[f].path);
    json.String(recording->files[f].text);
    json.EndArray();
  }
  json.EndArray();
  json.Member("lines");
  std::vector<std::string> members;
  json.BeginString();
  std::string entry;
  for (LineNumber n = 1; n <= model.lines(); ++n) {
    entry.assign(n > 1 ? "\n" : "");
    AppendSourceOf(entry, *recording, n, members);
    json.StringPiece(entry);
  }
  json.EndString();
  Strings(json, "members", members);
  json.Member("first");
  json.BeginArray();
  for (const auto& [file, line, traceLine] : FirstLines(*recording)) {
    json.Number(file);
    json.Number(line);
    json.Number(traceLine);
  }
  json.EndArray();
  json.EndObject();
}

void WriteData(json::Output& out, const trace::TraceModel& model, const trace::TraceInput& input,
               LineNumber moment, const explain::Explainer& explainer) {
  Data json(out);
  json.BeginObject();
  json.Key("lines");
  json.Number(model.lines());
  json.Key("moment");
  json.Number(moment);
  Wording(json, explainer);
  Grids(json, model);
  Rows(json, model);
  Blocks(json, model);
  Stop(json, model);
  Lines(json, model, input, explainer);
  Source(json, model);
  json.EndObject();
}

// Writes `text` with each "@NAME@" marker replaced by what `fill` writes for it.
template <typename Fill>
void WithMarkers(json::Output& out, std::string_view text, Fill fill) {
  for (;;) {
    const std::size_t open = text.find('@');
    const std::size_t close = open == std::string_view::npos ? open : text.find('@', open + 1);
    if (close == std::string_view::npos) {
      out.Write(text);
      return;
    }
    out.Write(text.substr(0, open));
    fill(text.substr(open + 1, close - open - 1));
    text.remove_prefix(close + 1);
  }
}

}  // namespace

void WritePage(const trace::TraceModel& model, const trace::TraceInput& input, LineNumber moment,
               const explain::Sink& sink) {
  const explain::Explainer explainer(model, input);
  json::Output out(sink);
  WithMarkers(out, assets::Page(), [&](std::string_view marker) {
    if (marker == "STYLE") {
      out.Write(assets::Style());
    } else if (marker == "SCRIPT") {
      out.Write(assets::Script());
    } else if (marker == "LINES") {
      out.Write(std::to_string(model.lines()));
    } else if (marker == "DATA") {
      WriteData(out, model, input, moment, explainer);
    } else {
      out.Write("@");
      out.Write(marker);
      out.Write("@");
    }
  });
  out.Finish();
}

}  // namespace page

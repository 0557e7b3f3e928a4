#include "page.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "page_assets.h"

namespace page {
namespace {

using trace::Index;
using trace::kNone;
using trace::LineNumber;

// The model's data as JSON, written straight into the page as it is made.
class Json {
 public:
  explicit Json(explain::Buffered& out) : out_(out) {}

  void Raw(std::string_view text) {
    out_.text() += text;
    out_.Spill();
  }
  void Number(std::int64_t value) {
    std::array<char, 24> digits{};
    auto* const end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    out_.text().append(digits.data(), end);
  }
  void Flag(bool value) { out_.text() += value ? '1' : '0'; }
  // `text` (valid UTF-8) as a JSON string. A '<' is escaped as well, so that nothing in a trace
  // line can end the script element the data sits in.
  void String(std::string_view text) {
    std::string& into = out_.text();
    into += '"';
    AppendEscaped(into, text);
    into += '"';
    out_.Spill();
  }
  // Begins a long string, added to a piece at a time, and ends it.
  void Begin() { out_.text() += '"'; }
  void Piece(std::string_view text) {
    AppendEscaped(out_.text(), text);
    out_.Spill();
  }
  void End() { out_.text() += '"'; }

  void Address(trace::Address address) { String(trace::Hex(address)); }
  // A line number, or 0 for a line that never comes.
  void Line(const std::optional<LineNumber>& line) { Number(line.value_or(0)); }
  // What was at the same address before, as its kind and number, or -1 -1.
  void Earlier(const std::optional<trace::Earlier>& earlier) {
    if (earlier) {
      Number(static_cast<std::int64_t>(earlier->kind));
      Raw(",");
      Number(static_cast<std::int64_t>(earlier->index));
    } else {
      Raw("-1,-1");
    }
  }
  void Index(trace::Index index) { Number(index == kNone ? -1 : static_cast<std::int64_t>(index)); }

 private:
  static void AppendEscaped(std::string& into, std::string_view text) {
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if (c >= 0x20 && c != '"' && c != '\\' && c != '<') {
        continue;
      }
      into.append(text, run, i - run);
      run = i + 1;
      switch (c) {
        case '"':
          into += "\\\"";
          break;
        case '\\':
          into += "\\\\";
          break;
        case '\n':
          into += "\\n";
          break;
        case '\t':
          into += "\\t";
          break;
        default: {
          constexpr std::string_view kDigits = "0123456789abcdef";
          into += "\\u00";
          into += kDigits[c >> 4U];
          into += kDigits[c & 0xFU];
        }
      }
    }
    into.append(text, run, text.size() - run);
  }

  explain::Buffered& out_;
};

void Grids(Json& json, const trace::TraceModel& model) {
  json.Raw("\"grids\":[");
  bool first = true;
  for (const trace::Grid& grid : model.grids()) {
    json.Raw(first ? "[" : ",[");
    first = false;
    json.Address(grid.address);
    json.Raw(",");
    json.Number(grid.rowCount);
    json.Raw(",");
    json.Address(grid.firstRow);
    json.Raw(",");
    json.Number(static_cast<std::int64_t>(grid.rowSize));
    json.Raw(",");
    json.Number(grid.firstRowIndex);
    json.Raw(",");
    json.Number(grid.madeAt);
    json.Raw(",");
    json.Line(grid.destroyedAt);
    json.Raw(",");
    json.Line(grid.rowArrayReleasedAt);
    json.Raw(",");
    json.Flag(grid.destructionAssumed);
    json.Raw(",");
    json.Flag(grid.unfinished);
    json.Raw(",");
    json.Earlier(grid.reuses);
    json.Raw(",");
    json.Earlier(grid.rowArrayReuses);
    json.Raw("]");
  }
  json.Raw("],\n");
}

void Rows(Json& json, const trace::TraceModel& model) {
  json.Raw("\"rows\":[");
  bool first = true;
  for (const trace::Row& row : model.rows()) {
    json.Raw(first ? "[" : ",[");
    first = false;
    json.Address(row.address);
    json.Raw(",");
    json.Index(row.grid);
    json.Raw(",");
    json.Number(row.indexInGrid);
    json.Raw(",");
    json.Number(row.madeAt);
    json.Raw(",");
    json.Line(row.destroyedAt);
    json.Raw(",");
    json.Flag(row.destructionAssumed);
    json.Raw(",");
    json.Earlier(row.reuses);
    json.Raw(",[");
    for (std::size_t b = 0; b < row.blocks.size(); ++b) {
      json.Raw(b == 0 ? "" : ",");
      json.Number(row.blocks[b]);
    }
    json.Raw("]]");
  }
  json.Raw("],\n\"own\":[");
  first = true;
  for (const Index row : model.rowsOnTheirOwn()) {
    json.Raw(first ? "" : ",");
    first = false;
    json.Number(row);
  }
  json.Raw("],\n");
}

void Blocks(Json& json, const trace::TraceModel& model) {
  json.Raw("\"blocks\":[");
  bool first = true;
  for (const trace::Block& block : model.blocks()) {
    json.Raw(first ? "[" : ",\n[");
    first = false;
    json.Number(block.row);
    json.Raw(",");
    json.String(block.address ? trace::Hex(*block.address) : std::string());
    json.Raw(",");
    json.Number(block.address ? block.addressShownAt : 0);
    json.Raw(",");
    json.Number(block.length);
    json.Raw(",");
    json.Number(block.madeAt);
    json.Raw(",");
    json.Line(block.releasedAt);
    json.Raw(",");
    json.Flag(block.rowAssumed);
    json.Raw(",");
    json.Earlier(block.reuses);
    // What is known of its elements: line, element, value, and how it is known: 0 for a value the
    // driver read back, 1 for a store it shows, 2 for what a recorder saw in memory.
    json.Raw(",[");
    bool firstValue = true;
    for (const trace::ValueSeen& seen : block.values) {
      json.Raw(firstValue ? "" : ",");
      firstValue = false;
      json.Number(seen.line);
      json.Raw(",");
      json.Number(seen.element);
      json.Raw(",");
      json.Number(seen.value);
      json.Raw(",");
      json.Number(seen.recorded ? 2 : seen.written ? 1 : 0);
    }
    json.Raw("]]");
  }
  json.Raw("],\n");
}

void Stop(Json& json, const trace::TraceModel& model) {
  json.Raw("\"stop\":");
  const std::optional<trace::BadAccess>& stop = model.stop();
  if (!stop) {
    json.Raw("null,\n");
    return;
  }
  json.Raw("[");
  json.Flag(stop->inGrid);
  json.Raw(",");
  json.Number(stop->object);
  json.Raw(",");
  json.Address(stop->address);
  json.Raw(",");
  json.Number(stop->index);
  json.Raw(",");
  json.Number(stop->length);
  json.Raw(",");
  json.Number(stop->line);
  json.Raw(",");
  json.Number(stop->stopLine);
  json.Raw("],\n");
}

void Wording(Json& json, const explain::Explainer& explainer) {
  json.Raw("\"templates\":[");
  bool first = true;
  for (const explain::Template& wording : explain::Templates()) {
    json.Raw(first ? "[" : ",\n[");
    first = false;
    json.String(wording.text);
    json.Raw(",");
    json.String(wording.slots);
    json.Raw("]");
  }
  json.Raw("],\n");
  const auto names = [&](std::string_view key, const std::vector<std::string>& list) {
    json.Raw("\"");
    json.Raw(key);
    json.Raw("\":[");
    for (std::size_t i = 0; i < list.size(); ++i) {
      json.Raw(i == 0 ? "" : ",");
      json.String(list[i]);
    }
    json.Raw("],\n");
  };
  names("gridNames", explainer.gridNames());
  names("rowNames", explainer.rowNames());
}

// Every line as the program wrote it (the Hangul words in UTF-8), and every line's sentence as
// its code, each joined into one string by line ends.
void Lines(Json& json, const trace::TraceModel& model, const trace::TraceInput& input,
           const explain::Explainer& explainer) {
  json.Raw("\"text\":");
  json.Begin();
  std::string shown;
  for (LineNumber n = 1; n <= model.lines(); ++n) {
    if (n > 1) {
      json.Piece("\n");
    }
    shown.clear();
    explain::AppendShown(shown, input.text(n));
    json.Piece(shown);
  }
  json.End();
  json.Raw(",\n\"codes\":");
  json.Begin();
  std::string code;
  for (LineNumber n = 1; n <= model.lines(); ++n) {
    code.clear();
    if (n > 1) {
      code += '\n';
    }
    explainer.Code(n, code);
    json.Piece(code);
  }
  json.End();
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

// The source behind the lines of a recorded run: the files, the members' names, each line's
// "driver-file driver-line member member-file member-line" (a member of -1 for the driver's own
// output, nothing for a line the recorder did not see), and the first trace line of each source
// line. The values the recorder saw are the model's, with the blocks'.
void Source(Json& json, const trace::TraceModel& model) {
  const trace::Recording* recording = model.recording();
  json.Raw(",\n\"source\":");
  if (recording == nullptr) {
    json.Raw("null");
    return;
  }
  json.Raw("{\"files\":[");
  for (std::size_t f = 0; f < recording->files.size(); ++f) {
    json.Raw(f == 0 ? "[" : ",\n[");
    json.String(recording->files[f].path);
    json.Raw(",");
    json.String(recording->files[f].text);
    json.Raw("]");
  }
  json.Raw("],\n\"lines\":");
  std::vector<std::string> members;
  json.Begin();
  std::string entry;
  for (LineNumber n = 1; n <= model.lines(); ++n) {
    entry.clear();
    if (n > 1) {
      entry += '\n';
    }
    const trace::RecordedLine* seen = recording->At(n);
    if (seen != nullptr && seen->source) {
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
    json.Piece(entry);
  }
  json.End();
  json.Raw(",\n\"members\":[");
  for (std::size_t m = 0; m < members.size(); ++m) {
    json.Raw(m == 0 ? "" : ",");
    json.String(members[m]);
  }
  json.Raw("],\n\"first\":[");
  bool firstEntry = true;
  for (const auto& [file, line, traceLine] : FirstLines(*recording)) {
    json.Raw(firstEntry ? "" : ",");
    firstEntry = false;
    json.Number(file);
    json.Raw(",");
    json.Number(line);
    json.Raw(",");
    json.Number(traceLine);
  }
  json.Raw("]}");
}

// Writes `text` with each "@NAME@" marker replaced by what `fill` writes for it.
template <typename Fill>
void WithMarkers(explain::Buffered& out, std::string_view text, Fill fill) {
  for (;;) {
    const std::size_t open = text.find('@');
    const std::size_t close = open == std::string_view::npos ? open : text.find('@', open + 1);
    if (close == std::string_view::npos) {
      out.text() += text;
      out.Spill();
      return;
    }
    out.text() += text.substr(0, open);
    fill(text.substr(open + 1, close - open - 1));
    text.remove_prefix(close + 1);
  }
}

}  // namespace

void WritePage(const trace::TraceModel& model, const trace::TraceInput& input, LineNumber moment,
               const explain::Sink& sink) {
  const explain::Explainer explainer(model, input);
  explain::Buffered out(sink);
  Json json(out);
  const std::string style = assets::Style();
  const std::string script = assets::Script();
  WithMarkers(out, assets::Page(), [&](std::string_view marker) {
    if (marker == "STYLE") {
      json.Raw(style);
    } else if (marker == "SCRIPT") {
      json.Raw(script);
    } else if (marker == "LINES") {
      json.Number(model.lines());
    } else if (marker == "DATA") {
      json.Raw("{\"lines\":");
      json.Number(model.lines());
      json.Raw(",\"moment\":");
      json.Number(moment);
      json.Raw(",\n");
      Wording(json, explainer);
      Grids(json, model);
      Rows(json, model);
      Blocks(json, model);
      Stop(json, model);
      Lines(json, model, input, explainer);
      Source(json, model);
      json.Raw("}");
    } else {
      json.Raw("@");
      json.Raw(marker);
      json.Raw("@");
    }
  });
  out.Flush();
}

}  // namespace page

// What the picture means, checked at every moment of traces of learners' drivers: the DOT source
// read back with Graphviz's own reader and each box's HTML-like label read as XML, the SVG read as
// XML, and both held against the JSON state of the same moment and against what the trace's lines
// have shown by then. A mark may be drawn only once the trace backs it: an address once a line has
// printed it, a reuse once the address that makes it one is shown, a destruction from its
// destructor line on, "assumed" exactly where the JSON says the trace leaves a choice open. A
// table of marks at given lines makes sure that each rule meets the case it is for.
#include <graphviz/cgraph.h>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "arrays.h"
#include "child_process.h"
#include "diagram.h"
#include "state_json.h"
#include "trace_input.h"
#include "trace_lines.h"
#include "trace_model.h"

// This test draws in its own process. Graphviz is built without frame pointers, and the fast
// unwinder stops in its frames; under AddressSanitizer the full unwinder lets the stacks of its
// own losses reach the entry points that the leak suppressions name (diagram/graphviz.supp).
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TRACED_GRID_PICTURE_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(TRACED_GRID_PICTURE_ASAN)
extern "C" __attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0";
}
#endif

namespace {

using JsonValue = nlohmann::ordered_json;
using trace::LineKind;
using trace::LineNumber;
using trace::TraceModel;

// ---------------------------------------------------------------------------------------------
// The drivers, as a learner writes them against src/arrays.h.

struct Driver {
  const char* name;
  void (*body)();
};

// A row re-sized to a length it had before gets the storage it gave back then (its re-size line
// does not show that; only the next access does); the next row of the other length gets what that
// re-size gave back.
void RowsReusedAfterResize() {
  Array1D a(4);
  a[0] = 1;
  a.Setlen(8);
  a[7] = 8;
  a.Setlen(4);
  a[1] = 2;
  Array1D b(8);
  b[0] = 3;
}

// A grid made with new where a deleted one was: its object, its row array and its rows' storage
// all come back at the addresses given back before. A kept reference re-sizes one of its rows.
void GridReusingFreedMemory() {
  auto* first = new Array2D(2, 3);
  (*first)[1][2] = 5;
  delete first;
  auto* second = new Array2D(2, 3);
  Array1D& kept = (*second)[1];
  kept.Setlen(2);
  kept[1] = 9;
  (*second)[0][0] = 4;
  delete second;
}

// A row index one past the end: the run stops there.
void StopOutOfRange() {
  Array2D grid(2, 2);
  grid[1][1] = 3;
  grid[2][0] = 1;
}

// A row made with new and given back while a grid lives on.
void RowGivenBack() {
  auto* row = new Array1D(3);
  (*row)[1] = 5;
  Array2D grid(1, 2);
  delete row;
  grid[0][1] = 4;
}

// Rows in a vector: alike, so neither the re-size nor the order they go in is settled.
void VectorOfRows() {
  std::vector<Array1D> rows(3);
  rows[1].Setlen(2);
  rows[1][1] = 7;
}

// Two grids of one shape, destroyed with nothing between to tell which went first.
void TwoGridsOfOneShape() {
  Array2D a(2, 2);
  Array2D b(2, 2);
  a[0][0] = 1;
  b[1][1] = 2;
}

// Two grids and a row between them, used in turn, then an element index below the row's first.
void SeveralGridsAndARowStop() {
  Array2D a(2, 2);
  Array1D r(2);
  Array2D b(1, 3);
  r[1] = 1;
  b[0][2] = 5;
  a[1][0] = 2;
  r[-1] = 0;
}

// Shapes the picture draws by their ends: a grid of twelve rows, a row re-sized again and again,
// a grid of no rows.
void LongRunsDrawnByTheirEnds() {
  Array2D tall(12, 1);
  tall[11][0] = 1;
  tall[6][0] = 2;
  Array1D row(1);
  for (int n = 2; n <= 6; ++n) {
    row.Setlen(n);
    row[n - 1] = n;
  }
  Array2D none(0, 3);
}

// Grids made with new and deleted last first, a row of the first kept by reference and used after
// the second is gone, a row on its own deleted in between. The kept row's access names no row, and
// the first grid's two rows hold blocks of one length: which of them it reached only the addresses
// can settle (a block that lies where row 0 held its first storage, which row 0 still held as it
// took its second, can only be row 1's), so whether it is marked depends on the allocator; that
// the picture marks it exactly where the JSON does is checked at every moment all the same.
void NewDeleteInReverseWithAKeptRow() {
  auto* first = new Array2D(2, 2);
  auto* second = new Array2D(2, 3);
  Array1D& kept = (*first)[1];
  auto* lone = new Array1D(2);
  delete second;
  kept[1] = 5;
  delete lone;
  kept.Setlen(3);
  kept[2] = 6;
  delete first;
}

// A grid whose rows cannot be re-sized to a negative length: the failure prints nothing, and the
// rows already made go again, the grid never finished. A row on its own lives on.
void GridWhoseResizeFails() {
  Array1D row(2);
  try {
    const Array2D grid(2, -1);
  } catch (const std::bad_array_new_length&) {
    row[1] = 1;
  }
}

// Ten grids and twelve rows on their own, more than the picture draws: it draws the ends of each
// run, and the row whose bad index stops the run in place among them.
void ManyObjectsAndAStopAmongThem() {
  std::vector<std::unique_ptr<Array2D>> grids(10);
  for (auto& grid : grids) {
    grid = std::make_unique<Array2D>(1, 1);
  }
  std::vector<std::unique_ptr<Array1D>> rows(12);
  for (auto& row : rows) {
    row = std::make_unique<Array1D>(1);
  }
  (*grids[5])[0][0] = 1;
  (*rows[6])[3] = 1;
}

const std::vector<Driver>& Drivers() {
  static const std::vector<Driver> drivers = {
      {"RowsReusedAfterResize", RowsReusedAfterResize},
      {"GridReusingFreedMemory", GridReusingFreedMemory},
      {"StopOutOfRange", StopOutOfRange},
      {"RowGivenBack", RowGivenBack},
      {"VectorOfRows", VectorOfRows},
      {"TwoGridsOfOneShape", TwoGridsOfOneShape},
      {"SeveralGridsAndARowStop", SeveralGridsAndARowStop},
      {"LongRunsDrawnByTheirEnds", LongRunsDrawnByTheirEnds},
      {"NewDeleteInReverseWithAKeptRow", NewDeleteInReverseWithAKeptRow},
      {"GridWhoseResizeFails", GridWhoseResizeFails},
      {"ManyObjectsAndAStopAmongThem", ManyObjectsAndAStopAmongThem},
  };
  return drivers;
}

// A grid too long to draw whole, used in its middle: each row given a value, one row accessed
// again, one kept by reference and re-sized; rows on their own in a vector, one used and one
// deleted in the middle; then everything destroyed, the grid's rows last to first. Its traces
// are long, so its moments are checked as a table, not every one.
void LongGridUsedInItsMiddle() {
  Array2D grid(200, 3);
  for (int k = 0; k < 200; ++k) {
    grid[k][1] = k;
  }
  grid[185][2] = 7;
  Array1D& kept = grid[120];
  kept.Setlen(5);
  kept[4] = 1;
  std::vector<std::unique_ptr<Array1D>> rows(20);
  for (auto& row : rows) {
    row = std::make_unique<Array1D>(2);
  }
  (*rows[12])[1] = 3;
  rows[9].reset();
}

constexpr const char* kLongGridDriver = "picture.LongGridUsedInItsMiddle";

// Rows on their own, so many that the trace is too long for the model to settle line by line (it
// is read once), one of them used in the middle.
void ManyRowsOneUsedInTheMiddle() {
  std::vector<std::unique_ptr<Array1D>> rows(1500);
  for (auto& row : rows) {
    row = std::make_unique<Array1D>(2);
  }
  (*rows[700])[1] = 5;
}

constexpr const char* kManyRowsDriver = "picture.ManyRowsOneUsedInTheMiddle";

std::string ChildName(const Driver& driver) { return std::string("picture.") + driver.name; }

[[maybe_unused]] const bool kRegistered = [] {
  for (const Driver& driver : Drivers()) {
    RegisterChildBody(ChildName(driver), driver.body);
  }
  RegisterChildBody(kLongGridDriver, LongGridUsedInItsMiddle);
  RegisterChildBody(kManyRowsDriver, ManyRowsOneUsedInTheMiddle);
  return true;
}();

// ---------------------------------------------------------------------------------------------
// The pictures, read back.

struct XmlDocDeleter {
  void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
using XmlDoc = std::unique_ptr<xmlDoc, XmlDocDeleter>;

XmlDoc ReadXml(const std::string& text) {
  XmlDoc document(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!document) {
    throw std::runtime_error("not well-formed XML:\n" + text);
  }
  return document;
}

bool Named(const xmlNode* node, const char* name) {
  return node->type == XML_ELEMENT_NODE &&
         xmlStrcmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0;
}

std::string Attribute(const xmlNode* node, const char* name) {
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  if (value == nullptr) {
    return {};
  }
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

// The text under `node`, a space wherever a line breaks or a cell ends, so words of two lines or
// two cells never run together.
void AppendText(const xmlNode* node, std::string& text) {
  for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
    if (child->type == XML_TEXT_NODE) {
      text += reinterpret_cast<const char*>(child->content);
    } else if (child->type == XML_ELEMENT_NODE) {
      AppendText(child, text);
      text += ' ';
    }
  }
}

// One box of the picture: all its text, and each row of its table with the ports of its cells.
struct Box {
  std::string text;
  std::vector<std::pair<std::vector<std::string>, std::string>> rows;  // (ports, text)

  [[nodiscard]] bool Says(const std::string& words) const {
    return text.find(words) != std::string::npos;
  }
  // The text of the table row with a cell whose port is `port`.
  [[nodiscard]] std::optional<std::string> Row(const std::string& port) const {
    for (const auto& [ports, rowText] : rows) {
      if (std::find(ports.begin(), ports.end(), port) != ports.end()) {
        return rowText;
      }
    }
    return std::nullopt;
  }
};

void CollectRows(const xmlNode* node, Box& box) {
  for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
    if (Named(child, "TR")) {
      std::vector<std::string> ports;
      for (const xmlNode* cell = child->children; cell != nullptr; cell = cell->next) {
        if (Named(cell, "TD") && !Attribute(cell, "PORT").empty()) {
          ports.push_back(Attribute(cell, "PORT"));
        }
      }
      std::string text;
      AppendText(child, text);
      box.rows.emplace_back(std::move(ports), std::move(text));
    }
    if (child->type == XML_ELEMENT_NODE) {
      CollectRows(child, box);
    }
  }
}

struct GraphCloser {
  void operator()(Agraph_t* graph) const { agclose(graph); }
};

// The DOT source read back: its title, and its boxes by node name, each label read as XML.
struct Dot {
  std::string title;
  std::map<std::string, Box> boxes;
};

Dot ReadDot(const std::string& source) {
  const std::unique_ptr<Agraph_t, GraphCloser> graph(agmemread(source.c_str()));
  if (!graph) {
    throw std::runtime_error("the DOT source does not read:\n" + source);
  }
  Dot dot;
  std::string titleKey = "label";
  const char* title = agget(graph.get(), titleKey.data());
  dot.title = title == nullptr ? "" : title;
  std::map<std::string, Box>& boxes = dot.boxes;
  for (Agnode_t* node = agfstnode(graph.get()); node != nullptr;
       node = agnxtnode(graph.get(), node)) {
    std::string labelKey = "label";
    const char* label = agget(node, labelKey.data());
    const XmlDoc document =
        ReadXml("<label>" + std::string(label == nullptr ? "" : label) + "</label>");
    Box box;
    const xmlNode* root = xmlDocGetRootElement(document.get());
    AppendText(root, box.text);
    CollectRows(root, box);
    boxes.emplace(agnameof(node), std::move(box));
  }
  return dot;
}

// The text of each node of the SVG, by the node's title (its name in the DOT source).
void CollectSvgNodes(const xmlNode* node, std::map<std::string, std::string>& nodes) {
  for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
    if (!Named(child, "g")) {
      continue;
    }
    if (Attribute(child, "class") == "node") {
      std::string title;
      std::string text;
      for (const xmlNode* part = child->children; part != nullptr; part = part->next) {
        if (Named(part, "title")) {
          AppendText(part, title);
        } else if (Named(part, "text") || Named(part, "g")) {
          AppendText(part, text);
          text += ' ';
        }
      }
      nodes[title] = text;
    } else {
      CollectSvgNodes(child, nodes);
    }
  }
}

std::map<std::string, std::string> ReadSvg(const std::string& svg) {
  const XmlDoc document = ReadXml(svg);
  std::map<std::string, std::string> nodes;
  CollectSvgNodes(xmlDocGetRootElement(document.get()), nodes);
  return nodes;
}

// ---------------------------------------------------------------------------------------------
// One moment: the picture in both forms, the JSON state, and the lines read.

constexpr const char* kReuseMark = "reuses the address of";
constexpr const char* kNotShown = "address not shown yet";
constexpr const char* kAssumed = "assumed";

// How many addresses a line of `kind` prints, as the classes' formats have them.
std::size_t AddressesOn(LineKind kind) {
  switch (kind) {
    case LineKind::RowObject:
      return 2;  // the row, its storage
    case LineKind::GridObject:
      return 3;  // the grid, row 0, row 1
    case LineKind::RowAccess:
    case LineKind::GridAccess:
      return 1;  // the element or the row
    default:
      return 0;
  }
}

// The words of `text` that are addresses: runs of eight or more hexadecimal digits, longer than
// any count, index or line number the picture writes.
std::vector<std::string> AddressWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : text + " ") {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')) {
      word += c;
      continue;
    }
    if (word.size() >= 8) {
      words.push_back(word);
    }
    word.clear();
  }
  return words;
}

class Moment {
 public:
  Moment(const TraceModel& model, const trace::TraceInput& input, LineNumber n)
      : model_(model),
        input_(input),
        n_(n),
        state_(JsonValue::parse(json::State(model, n))),
        dot_(ReadDot(draw::Draw(model, n, draw::Format::Dot))),
        svg_(ReadSvg(draw::Draw(model, n, draw::Format::Svg))) {}

  [[nodiscard]] LineNumber n() const { return n_; }
  [[nodiscard]] const JsonValue& state() const { return state_; }
  [[nodiscard]] const std::map<std::string, Box>& boxes() const { return dot_.boxes; }
  [[nodiscard]] const std::string& title() const { return dot_.title; }
  [[nodiscard]] const std::map<std::string, std::string>& svg() const { return svg_; }
  [[nodiscard]] const Box* BoxOf(const std::string& name) const {
    const auto box = dot_.boxes.find(name);
    return box == dot_.boxes.end() ? nullptr : &box->second;
  }

  // Whether a line of `kind` from `from` on has come by now: the line that shows what `from`
  // made (a grid's or a row's object line follows its count line).
  [[nodiscard]] bool ObjectLineCame(LineNumber from, LineKind kind) const {
    for (LineNumber line = from + 1; line <= n_; ++line) {
      if (input_.kind(line) == kind) {
        return true;
      }
    }
    return false;
  }

  [[nodiscard]] const TraceModel& model() const { return model_; }

  // Every address the lines up to now print, in the trace's own form.
  [[nodiscard]] std::set<std::string> PrintedAddresses() const {
    std::set<std::string> printed;
    for (LineNumber line = 1; line <= n_; ++line) {
      const std::size_t count = AddressesOn(input_.kind(line));
      const trace::TraceLine read = input_.line(line);
      for (std::size_t i = 0; i < count; ++i) {
        printed.insert(trace::Hex(read.address[i]));
      }
    }
    return printed;
  }

  // Where the storage starts that the lines up to now show: a row's object line prints it, an
  // element access prints it moved on by the index.
  [[nodiscard]] std::set<std::string> StorageShown() const {
    std::set<std::string> starts;
    for (LineNumber line = 1; line <= n_; ++line) {
      const LineKind kind = input_.kind(line);
      if (kind == LineKind::RowObject) {
        starts.insert(trace::Hex(input_.line(line).address[1]));
      } else if (kind == LineKind::RowAccess) {
        const trace::TraceLine read = input_.line(line);
        starts.insert(trace::Hex(read.address[0] - static_cast<trace::Address>(
                                                       static_cast<std::int64_t>(read.value[0])) *
                                                       trace::kElementSize));
      }
    }
    return starts;
  }

 private:
  const TraceModel& model_;
  const trace::TraceInput& input_;
  LineNumber n_;
  JsonValue state_;
  Dot dot_;
  std::map<std::string, std::string> svg_;
};

std::string Hex(const JsonValue& address) { return address.get<std::string>(); }

// What is wrong with the picture at a moment, one sentence each.
class Faults {
 public:
  explicit Faults(LineNumber n) : at_("after line " + std::to_string(n) + ": ") {}
  // `holds` must be true; otherwise `what` is a fault.
  void Expect(bool holds, const std::string& what) {
    if (!holds) {
      found_.push_back(at_ + what);
    }
  }
  // The box says `words` exactly when `should`.
  void Mark(const std::string& box, const std::string& text, const std::string& words,
            bool should) {
    Expect((text.find(words) != std::string::npos) == should,
           box + (should ? " lacks \"" : " shows \"") + words + "\": " + text);
  }
  [[nodiscard]] const std::vector<std::string>& found() const { return found_; }

 private:
  std::string at_;
  std::vector<std::string> found_;
};

// ---- the rules, at every moment

// No address before a line prints it: every address in the picture, in the DOT's labels and in
// the SVG's text, is one that the lines so far print, or an element of a block whose start they
// print (the element's cell gives its address).
void CheckAddressesPrinted(const Moment& moment, Faults& faults) {
  std::set<std::string> allowed = moment.PrintedAddresses();
  const std::set<std::string> starts = moment.StorageShown();
  allowed.insert(starts.begin(), starts.end());
  for (const JsonValue& block : moment.state().at("blocks")) {
    if (block.at("address").is_null()) {
      continue;
    }
    const trace::Address start = std::stoull(Hex(block.at("address")), nullptr, 16);
    faults.Expect(starts.count(Hex(block.at("address"))) == 1, "the JSON gives block storage at " +
                                                                   Hex(block.at("address")) +
                                                                   ", which no line so far prints");
    for (std::int64_t k = 0; k < block.at("length").get<std::int64_t>(); ++k) {
      allowed.insert(trace::Hex(start + static_cast<trace::Address>(k) * trace::kElementSize));
    }
  }
  const auto check = [&](const std::string& name, const std::string& text) {
    for (const std::string& word : AddressWords(text)) {
      std::string what = name;
      what.append(" shows ").append(word).append(", which no line so far prints: ").append(text);
      faults.Expect(allowed.count(word) == 1, what);
    }
  };
  for (const auto& [name, box] : moment.boxes()) {
    check(name, box.text);
  }
  for (const auto& [name, text] : moment.svg()) {
    check("the SVG's " + name, text);
  }
}

// The JSON agrees: a grid's and a row's address (and a grid's row array, which its row 0's object
// line shows first) are null until the line that prints them, and given from then on; every
// address it gives is one that the lines so far print.
void CheckJsonAddressesPrinted(const Moment& moment, Faults& faults) {
  std::set<std::string> printed = moment.PrintedAddresses();
  const std::set<std::string> starts = moment.StorageShown();
  printed.insert(starts.begin(), starts.end());
  const auto check = [&](const std::string& what, const JsonValue& address, bool lineCame) {
    faults.Expect(
        address.is_null() != lineCame,
        what + (lineCame ? " is null once a line has printed it"
                         : " is given as " + address.dump() + " before a line prints it"));
    faults.Expect(address.is_null() || printed.count(Hex(address)) == 1,
                  what + " is " + address.dump() + ", which no line so far prints");
  };
  const JsonValue& grids = moment.state().at("grids");
  for (std::size_t g = 0; g < grids.size(); ++g) {
    const JsonValue& grid = grids[g];
    const bool came =
        moment.ObjectLineCame(grid.at("made").get<LineNumber>(), LineKind::GridObject);
    const std::string name = "the JSON's grid " + std::to_string(g);
    check(name + " address", grid.at("address"), came);
    check(name + " row array", grid.at("row_array"), came || grid.at("rows").get<int>() > 0);
  }
  const JsonValue& rows = moment.state().at("rows");
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const JsonValue& row = rows[r];
    const bool came = moment.ObjectLineCame(row.at("made").get<LineNumber>(), LineKind::RowObject);
    check("the JSON's row " + std::to_string(r) + " address", row.at("address"), came);
  }
}

// The lines that `text` names after `phrase`, such as the 12 of "destroyed at line 12".
std::vector<LineNumber> LinesNamed(const std::string& text, const std::string& phrase) {
  std::vector<LineNumber> lines;
  for (std::size_t at = text.find(phrase); at != std::string::npos;
       at = text.find(phrase, at + 1)) {
    lines.push_back(std::stoi(text.substr(at + phrase.size())));
  }
  return lines;
}

// Nothing from after the moment: every "destroyed at (or from) line D", "given back at line D",
// "refused at line D", "made at line D" and "not shown by line D" in the picture names a line
// that has come, and so does
// the title's stop; the title names the moment itself.
void CheckNoLaterLine(const Moment& moment, Faults& faults) {
  for (const auto& [name, box] : moment.boxes()) {
    for (const std::string phrase :
         {"destroyed at line ", "destroyed from line ", "given back at line ", "refused at line ",
          "made at line ", "not shown by line "}) {
      for (const LineNumber line : LinesNamed(box.text, phrase)) {
        std::string what = name;
        what.append(" says \"").append(phrase).append(std::to_string(line));
        faults.Expect(line <= moment.n(), what + "\", a line still to come: " + box.text);
      }
    }
  }
  const std::string& title = moment.title();
  faults.Expect(LinesNamed(title, "the state after line ") == std::vector<LineNumber>{moment.n()},
                "the title names another moment: " + title);
  for (const LineNumber line : LinesNamed(title, "out of range at line ")) {
    faults.Expect(line <= moment.n(), "the title names a stop still to come: " + title);
  }
  const bool stopped = title.find("out of range") != std::string::npos;
  faults.Expect(stopped != moment.state().at("stop").is_null(),
                "the title and the JSON disagree on the stop: " + title);
}

// Whether entry `index` of a run drawn by its ends is left out: a box called `prefix` and the
// first entry it stands for says "... N more", and `index` is among those N.
bool LeftOut(const Moment& moment, const std::string& prefix, std::size_t index) {
  return std::any_of(moment.boxes().begin(), moment.boxes().end(), [&](const auto& named) {
    const auto& [name, box] = named;
    if (name.rfind(prefix, 0) != 0) {
      return false;
    }
    const std::size_t first = std::stoul(name.substr(prefix.size()));
    const std::size_t more = box.text.find("... ");
    return more != std::string::npos && first <= index &&
           index < first + std::stoul(box.text.substr(more + 4));
  });
}

// A grid: its address from its object line on, never at its count line; the reuse mark only with
// the address; destroyed and assumed as the JSON has them.
void CheckGrids(const Moment& moment, Faults& faults) {
  const JsonValue& grids = moment.state().at("grids");
  for (std::size_t g = 0; g < grids.size(); ++g) {
    const JsonValue& grid = grids[g];
    const std::string name = "grid" + std::to_string(g);
    const Box* box = moment.BoxOf(name);
    faults.Expect((box != nullptr) != LeftOut(moment, "moregrids", g),
                  name + " is listed in the JSON, but neither drawn nor said to be left out");
    if (box == nullptr) {
      continue;
    }
    const bool shown =
        moment.ObjectLineCame(grid.at("made").get<LineNumber>(), LineKind::GridObject);
    faults.Mark(name, box->text, kNotShown, !shown);
    if (shown && !grid.at("address").is_null()) {
      faults.Mark(name, box->text, "at " + Hex(grid.at("address")), true);
    }
    faults.Mark(name, box->text, kReuseMark, shown && !grid.at("reuses").is_null());
    // A grid that was never finished goes with its rows, from the first of their lines on.
    const JsonValue& destroyed = grid.at("destroyed");
    if (!destroyed.is_null()) {
      const std::string line = "line " + destroyed.dump();
      std::string what = name;
      what.append(" is not drawn destroyed at ").append(line).append(": ").append(box->text);
      faults.Expect(box->Says("destroyed at " + line) || box->Says("destroyed from " + line), what);
    }
    faults.Mark(name, box->text, kAssumed, grid.at("assumed").get<bool>());
  }
  // No grid that is not made yet, beyond the one whose rows are being made.
  for (const auto& [name, box] : moment.boxes()) {
    if (name.rfind("grid", 0) == 0) {
      faults.Expect(std::stoul(name.substr(4)) < grids.size(),
                    name + " is drawn before the JSON lists it");
    }
  }
}

// The rows of a grid, in its row array's table, and the rows on their own, in boxes of their own.
void CheckRow(const Moment& moment, std::size_t r, const std::string& where,
              const std::string& text, Faults& faults) {
  const JsonValue& row = moment.state().at("rows").at(r);
  const std::string name = where + " row " + std::to_string(r);
  const JsonValue& destroyed = row.at("destroyed");
  if (!destroyed.is_null()) {
    faults.Mark(name, text, "destroyed at line " + destroyed.dump(), true);
  }
  faults.Mark(name, text, kAssumed, row.at("assumed").get<bool>());
  const JsonValue& storage = row.at("storage");
  faults.Mark(name, text, "arr1 ?", storage.is_null());
  if (!storage.is_null()) {
    faults.Mark(name, text, Hex(storage), true);
  }
}

// Whether a row array's box leaves row `index` out, in one of its "... N more rows, [a] to [b]"
// entries.
bool LeftOut(const Box& box, std::int32_t index) {
  const std::string more = "more rows, [";
  for (std::size_t at = box.text.find(more); at != std::string::npos;
       at = box.text.find(more, at + 1)) {
    std::size_t end = 0;
    const int first = std::stoi(box.text.substr(at + more.size()), &end);
    const std::string to = "] to [";
    const std::size_t last = at + more.size() + end + to.size();
    if (box.text.compare(at + more.size() + end, to.size(), to) == 0 && first <= index &&
        index <= std::stoi(box.text.substr(last))) {
      return true;
    }
  }
  return false;
}

void CheckRows(const Moment& moment, Faults& faults) {
  const TraceModel& model = moment.model();
  const JsonValue& rows = moment.state().at("rows");
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const trace::Row& row = model.rows()[r];
    if (row.grid == trace::kNone) {
      const std::string name = "row" + std::to_string(r);
      const Box* box = moment.BoxOf(name);
      const auto& own = model.rowsOnTheirOwn();
      const auto place = static_cast<std::size_t>(
          std::find(own.begin(), own.end(), static_cast<trace::Index>(r)) - own.begin());
      faults.Expect((box != nullptr) != LeftOut(moment, "morerows", place),
                    name + " is listed in the JSON, but neither drawn nor said to be left out");
      if (box == nullptr) {
        continue;
      }
      const bool shown = moment.ObjectLineCame(row.madeAt, LineKind::RowObject);
      faults.Mark(name, box->text, kNotShown, !shown);
      faults.Mark(name, box->text, kReuseMark, shown && !rows[r].at("reuses").is_null());
      // A box of its own holds its pointer in a cell of its own: "arr1" then the address.
      CheckRow(moment, r, name, box->text, faults);
      continue;
    }
    if (LeftOut(moment, "moregrids", row.grid)) {
      continue;  // its grid is one of a run left out, and its row array with it
    }
    const std::string array = "rowarray" + std::to_string(row.grid);
    const Box* box = moment.BoxOf(array);
    faults.Expect(box != nullptr, array + " holds a row listed in the JSON but is not drawn");
    if (box == nullptr) {
      continue;
    }
    const std::optional<std::string> text = box->Row("i" + std::to_string(row.indexInGrid));
    faults.Expect(text.has_value() != LeftOut(*box, row.indexInGrid),
                  array + " neither draws row " + std::to_string(r) + " nor says it is left out");
    if (text) {
      faults.Mark(array, *text, "not made yet", false);
      CheckRow(moment, r, array, *text, faults);
    }
  }
}

// A block: "not shown yet" exactly while the JSON has no address for it, the reuse mark only with
// its address, assumed as the JSON has it.
void CheckBlocks(const Moment& moment, Faults& faults) {
  const JsonValue& blocks = moment.state().at("blocks");
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const std::string name = "block" + std::to_string(b);
    const Box* box = moment.BoxOf(name);
    if (box == nullptr) {
      continue;  // a block given back earlier is drawn among its row's, as a line of text
    }
    const JsonValue& block = blocks[b];
    const bool shown = !block.at("address").is_null();
    faults.Mark(name, box->text, "address not", !shown);
    if (shown) {
      faults.Mark(name, box->text, "at " + Hex(block.at("address")), true);
    }
    faults.Mark(name, box->text, kReuseMark, shown && !block.at("reuses").is_null());
    faults.Mark(name, box->text, kAssumed, block.at("assumed").get<bool>());
    if (block.at("state") == "given back") {
      faults.Mark(name, box->text, "given back at line " + block.at("given_back").dump(), true);
    }
  }
  for (const auto& [name, box] : moment.boxes()) {
    if (name.rfind("block", 0) == 0) {
      faults.Expect(std::stoul(name.substr(5)) < blocks.size(),
                    name + " is drawn before the JSON lists it");
    }
  }
}

void CheckStop(const Moment& moment, Faults& faults) {
  const JsonValue& stop = moment.state().at("stop");
  const Box* box = moment.BoxOf("stop");
  faults.Expect((box != nullptr) == !stop.is_null(), "the stop is drawn otherwise than listed");
  if (box != nullptr && !stop.is_null()) {
    const std::string kind = stop.at("kind") == "grid" ? "row index " : "element index ";
    faults.Mark("stop", box->text, kind + stop.at("index").dump(), true);
    faults.Mark("stop", box->text, "would be at " + Hex(stop.at("address")), true);
  }
}

// The JSON entries drawn in the box called `name`, each as its list and its place there: a grid,
// a row on its own or a block in a box of its own, a grid's rows in its row array, and the last
// few blocks a row gave back before its current one in the box of those.
std::vector<std::pair<const char*, std::size_t>> EntriesIn(const Moment& moment,
                                                           const std::string& name) {
  const TraceModel& model = moment.model();
  const auto number = [&](const char* prefix) -> std::optional<std::size_t> {
    const std::string start(prefix);
    if (name.rfind(start, 0) != 0 || name.size() == start.size() ||
        name.find_first_not_of("0123456789", start.size()) != std::string::npos) {
      return std::nullopt;
    }
    return std::stoul(name.substr(start.size()));
  };
  std::vector<std::pair<const char*, std::size_t>> entries;
  if (const auto g = number("grid")) {
    entries.emplace_back("grids", *g);
  } else if (const auto b = number("block")) {
    entries.emplace_back("blocks", *b);
  } else if (const auto r = number("row")) {
    entries.emplace_back("rows", *r);
  } else if (const auto a = number("rowarray")) {
    const trace::Grid& grid = model.grids()[*a];
    for (std::int32_t j = 0; j < grid.rowCount; ++j) {
      const std::size_t row = grid.firstRowIndex + static_cast<std::size_t>(j);
      if (row < moment.state().at("rows").size()) {
        entries.emplace_back("rows", row);
      }
    }
  } else if (const auto gave = number("givenback")) {
    const trace::IndexList& held = model.rows()[*gave].blocks;
    const std::size_t before =
        model.BlocksTakenBy(static_cast<trace::Index>(*gave), moment.n()) - 1;
    for (std::size_t k = before > 3 ? before - 3 : 0; k < before; ++k) {
      entries.emplace_back("blocks", held[k]);
    }
  }
  return entries;
}

// Whether any of the entries drawn in the box called `name` has `holds`.
bool AnyIn(const Moment& moment, const std::string& name,
           const std::function<bool(const char*, const JsonValue&)>& holds) {
  const auto entries = EntriesIn(moment, name);
  return std::any_of(entries.begin(), entries.end(), [&](const auto& entry) {
    return holds(entry.first, moment.state().at(entry.first).at(entry.second));
  });
}

// The SVG as it is seen: "assumed" in a box exactly where the JSON marks something in it assumed,
// and in the legend exactly when a box has it; a block's address said to be unknown exactly where
// the JSON has none.
void CheckSvg(const Moment& moment, Faults& faults) {
  const auto& nodes = moment.svg();
  bool anywhere = false;
  for (const auto& [name, text] : nodes) {
    const bool assumed = AnyIn(moment, name, [](const char* /*list*/, const JsonValue& entry) {
      return entry.at("assumed").get<bool>();
    });
    anywhere = anywhere || assumed;
    if (name != "legend") {
      faults.Mark("the SVG's " + name, text, kAssumed, assumed);
    }
    if (name.rfind("block", 0) == 0 || name.rfind("givenback", 0) == 0) {
      const bool unknown = AnyIn(moment, name, [](const char* list, const JsonValue& entry) {
        return std::string(list) == "blocks" && entry.at("address").is_null();
      });
      faults.Mark("the SVG's " + name, text, "address not", unknown);
    }
  }
  const auto legend = nodes.find("legend");
  faults.Expect(legend != nodes.end(), "the SVG has no legend");
  if (legend != nodes.end()) {
    faults.Mark("the SVG's legend", legend->second, kAssumed, anywhere);
  }
  faults.Expect(nodes.size() == moment.boxes().size(), "the SVG draws other boxes than the DOT");
}

// ---------------------------------------------------------------------------------------------
// The marks that must and must not be there at given lines: each rule above meets its case.

// A line of the trace, found by its kind: the `nth` line of `kind` (from 1), moved on by `plus`.
struct At {
  LineKind kind;
  int nth;
  LineNumber plus = 0;
};

// Whether a mark must be there. A reuse is there only where the allocator hands memory out again,
// which one that holds freed memory back, as AddressSanitizer's does, never does.
// ShowWhereReused: only where the allocator handed out freed memory again in the run.
enum class Must : std::uint8_t { Show, NotShow, ShowWhereReused };

struct Mark {
  At at;
  std::string box;  // a box, "box:port" for one row of its table, or "*" for any box but the legend
  std::string words;  // "" for the box itself
  Must must;
  const char* why;
};

struct DriverMarks {
  const char* driver;
  std::vector<Mark> marks;
};

const std::vector<DriverMarks>& Marks() {
  using K = LineKind;
  using M = Must;
  static const std::vector<DriverMarks> marks = {
      // a.Setlen(4) takes the storage that the first re-size gave back; its re-size line does not
      // show that, a[1] does. b's object line shows at once that b has what a.Setlen(4) gave back.
      {"RowsReusedAfterResize",
       {{{K::RowCount, 3}, "block2", kReuseMark, M::NotShow, "no reuse before its address"},
        {{K::RowCount, 3}, "block2", "address not", M::Show, "its address unknown at a re-size"},
        {{K::RowAccess, 3}, "block2", kReuseMark, M::ShowWhereReused, "the reuse at a[1]"},
        {{K::RowObject, 2}, "block3", kReuseMark, M::ShowWhereReused, "the reuse at b's line"}}},
      // The second grid, made where the first was deleted; a kept reference re-sizes its row 1.
      {"GridReusingFreedMemory",
       {{{K::GridCount, 2}, "grid1", kNotShown, M::Show, "no address at the count line"},
        {{K::GridCount, 2}, "grid1", kReuseMark, M::NotShow, "no reuse at the count line"},
        {{K::GridObject, 2}, "grid1", kReuseMark, M::ShowWhereReused, "the reuse at its line"},
        {{K::GridObject, 2}, "rowarray1", kReuseMark, M::ShowWhereReused, "its row array's"},
        {{K::RowCount, 5}, "rowarray1:i1", "not made yet", M::Show, "rows made before its lines"},
        {{K::RowCount, 9}, "rowarray1:i1", "arr1 ?", M::Show, "a re-size's block not shown"}}},
      {"StopOutOfRange",
       {{{K::GridAccess, 2, -1}, "stop", "", M::NotShow, "no stop before its access line"},
        {{K::GridAccess, 2}, "stop", "row index 2", M::Show, "the stop at its access line"},
        {{K::OutOfRange, 1}, "stop", "refused at", M::Show, "refused at the stop's line"}}},
      {"RowGivenBack",
       {{{K::RowDestroyed, 1, -1}, "row0", "destroyed at", M::NotShow, "alive before its line"},
        {{K::RowDestroyed, 1}, "row0", "destroyed at", M::Show, "destroyed from its line on"},
        {{K::RowDestroyed, 1}, "block0", "given back at", M::Show, "its storage goes with it"}}},
      {"VectorOfRows",
       {{{K::RowCount, 4}, "block3", kAssumed, M::Show, "which row the re-size went to"},
        {{K::RowDestroyed, 1}, "*", kAssumed, M::Show, "which row went"}}},
      {"TwoGridsOfOneShape",
       {{{K::GridDestroyed, 1, -1}, "*", kAssumed, M::NotShow, "nothing open while both live"},
        {{K::GridDestroyed, 1}, "*", kAssumed, M::Show, "which grid went first"}}},
      {"SeveralGridsAndARowStop",
       {{{K::GridCount, 2}, "rowarray1", "of the grid made at line", M::Show, "named by its line"},
        {{K::GridCount, 2}, "rowarray1", "bytes apart", M::NotShow, "no row spacing yet"},
        {{K::GridObject, 2}, "rowarray1", "row 1 would be at", M::Show, "row 1 of a 1-row grid"},
        {{K::RowAccess, 4, -1}, "stop", "", M::NotShow, "no stop before the bad element"},
        {{K::RowAccess, 4}, "stop", "element index -1", M::Show, "the stop names the element"}}},
      {"LongRunsDrawnByTheirEnds",
       {{{K::GridObject, 1}, "rowarray0", "4 more rows, [4] to [7]", M::Show, "12 rows by ends"},
        {{K::RowCount, 30}, "givenback12", "the last 3 of 5 blocks", M::Show, "5 blocks by ends"},
        {{K::GridCount, 2}, "rowarray1", "no rows", M::Show, "a grid of no rows"}}},
      {"NewDeleteInReverseWithAKeptRow",
       {{{K::GridDestroyed, 1}, "grid1", "destroyed at", M::Show, "the grid deleted first"},
        {{K::GridDestroyed, 1}, "grid0", "destroyed at", M::NotShow, "the other lives on"},
        {{K::RowDestroyed, 3}, "row4", "destroyed at", M::Show, "the row deleted between"}}},
      {"ManyObjectsAndAStopAmongThem",
       {{{K::GridCount, 10}, "moregrids3", "4 more grids", M::Show, "grids 3 to 6 left out"},
        {{K::RowAccess, 2}, "morerows4", "2 more rows", M::Show, "rows 4 and 5 left out"},
        {{K::RowAccess, 2}, "row16", "", M::Show, "the refused row drawn in place"},
        {{K::RowAccess, 2, -1}, "row16", "", M::NotShow, "left out before the stop"}}},
      {"GridWhoseResizeFails",
       {{{K::RowDestroyed, 1, -1}, "grid0", "never finished", M::NotShow, "not known to fail yet"},
        {{K::RowDestroyed, 1}, "grid0", "never finished", M::Show, "its last row goes first"},
        {{K::RowDestroyed, 2}, "rowarray0", "given back at", M::Show, "its rows gone, all"}}},
  };
  return marks;
}

// Whether the allocator handed any memory of the run out again, as the model finds it.
bool AllocatorReused(const TraceModel& model) {
  const auto reuses = [](const auto& list, auto has) {
    return std::any_of(list.begin(), list.end(), has);
  };
  return reuses(model.grids(), [](const trace::Grid& g) { return g.reuses || g.rowArrayReuses; }) ||
         reuses(model.rows(), [](const trace::Row& r) { return r.reuses.has_value(); }) ||
         reuses(model.blocks(), [](const trace::Block& b) { return b.reuses.has_value(); });
}

std::optional<LineNumber> Find(const trace::TraceInput& input, const At& at) {
  int seen = 0;
  for (LineNumber n = 1; n <= input.lines(); ++n) {
    if (input.kind(n) == at.kind && ++seen == at.nth) {
      return n + at.plus;
    }
  }
  return std::nullopt;
}

void CheckMark(const Mark& mark, bool present, const Moment& moment, Faults& faults) {
  const std::string why = std::string(mark.why) + ": ";
  if (mark.box == "*") {
    const bool any = std::any_of(moment.boxes().begin(), moment.boxes().end(), [&](const auto& b) {
      return b.first != "legend" && b.second.text.find(mark.words) != std::string::npos;
    });
    faults.Expect(any == present, why + (present ? "no box says " : "a box says ") + mark.words);
    return;
  }
  const std::size_t colon = mark.box.find(':');
  const std::string name = mark.box.substr(0, colon);
  const Box* box = moment.BoxOf(name);
  if (mark.words.empty()) {
    faults.Expect((box != nullptr) == present, why + name + (present ? " not" : "") + " drawn");
    return;
  }
  faults.Expect(box != nullptr, why + name + " not drawn");
  if (box == nullptr) {
    return;
  }
  const std::optional<std::string> text =
      colon == std::string::npos ? box->text : box->Row(mark.box.substr(colon + 1));
  faults.Expect(text.has_value(), why + "no table row " + mark.box);
  if (text) {
    faults.Mark(why + mark.box, *text, mark.words, present);
  }
}

// ---------------------------------------------------------------------------------------------

class DiagramPicture : public testing::TestWithParam<Driver> {};

[[maybe_unused]] void PrintTo(const Driver& driver, std::ostream* out) { *out << driver.name; }

TEST_P(DiagramPicture, EveryMomentDrawsOnlyWhatTheTraceHasShown) {
  const Driver& driver = GetParam();
  const ChildResult child = RunInChild(Destination::Pipe, ChildName(driver));
  ASSERT_TRUE(child.exited) << child.err;
  trace::TextSource source(child.out);
  trace::TraceInput input(source);
  const TraceModel model = TraceModel::Read(input);
  ASSERT_TRUE(model.readToTheEnd());

  const auto table = std::find_if(Marks().begin(), Marks().end(), [&](const DriverMarks& marks) {
    return marks.driver == std::string(driver.name);
  });
  ASSERT_NE(table, Marks().end()) << "no marks for the driver";
  const bool reused = AllocatorReused(model);
  std::vector<std::string> faults;
  std::size_t marksMet = 0;
  for (LineNumber n = 1; n <= model.lines(); ++n) {
    const Moment moment(model, input, n);
    Faults found(n);
    CheckNoLaterLine(moment, found);
    CheckAddressesPrinted(moment, found);
    CheckJsonAddressesPrinted(moment, found);
    CheckGrids(moment, found);
    CheckRows(moment, found);
    CheckBlocks(moment, found);
    CheckStop(moment, found);
    CheckSvg(moment, found);
    for (const Mark& mark : table->marks) {
      if (Find(input, mark.at) == n) {
        const bool present =
            mark.must == Must::Show || (mark.must == Must::ShowWhereReused && reused);
        CheckMark(mark, present, moment, found);
        ++marksMet;
      }
    }
    faults.insert(faults.end(), found.found().begin(), found.found().end());
  }
  EXPECT_EQ(marksMet, table->marks.size()) << "marks whose line is not in the trace";
  std::string report;
  for (std::size_t i = 0; i < faults.size() && i < 40; ++i) {
    report += faults[i] + "\n";
  }
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults in the picture\n"
                              << report << "\nthe trace:\n"
                              << child.out;
}

// `--at N` reads only as far as the moment needs, and what that reading has not seen by then is
// not shown yet, whichever line it stopped at: the picture names no line after the moment.
TEST_P(DiagramPicture, AMomentReadOnlyAsFarAsItNeedsNamesNoLineAfterIt) {
  const ChildResult child = RunInChild(Destination::Pipe, ChildName(GetParam()));
  ASSERT_TRUE(child.exited) << child.err;
  trace::TextSource whole(child.out);
  trace::TraceInput all(whole);
  const LineNumber lines = TraceModel::Read(all).lines();
  std::vector<std::string> faults;
  for (LineNumber n = 1; n <= lines; ++n) {
    trace::TextSource source(child.out);
    trace::TraceInput input(source);
    const TraceModel model = TraceModel::Read(input, n);
    const Moment moment(model, input, n);
    Faults found(n);
    CheckNoLaterLine(moment, found);
    CheckBlocks(moment, found);
    faults.insert(faults.end(), found.found().begin(), found.found().end());
  }
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults, the first: " << faults.front();
}

INSTANTIATE_TEST_SUITE_P(Drivers, DiagramPicture, testing::ValuesIn(Drivers()),
                         [](const testing::TestParamInfo<Driver>& driver) {
                           return std::string(driver.param.name);
                         });

// ---------------------------------------------------------------------------------------------
// A long run keeps what the moment's line acted on, in its place between the marks of those
// left out.

// Which row a moment is about, and which of its lines the moment is after.
enum class Which : std::uint8_t { InGrid, OnItsOwn };
enum class After : std::uint8_t {
  Made,        // its count line
  Resized,     // the count line of its `nth` block (1: its first re-size)
  Destroyed,   // its destructor line
  GridAccess,  // the `nth` grid access line of the trace, counted from 0
  RowAccess,   // the `nth` element access line, counted from 0
};
struct ActedOnCase {
  const char* what;
  Which which;
  std::int32_t position;  // the row's index in the grid, or among the rows on their own
  After after;
  std::size_t nth;
};

const std::vector<ActedOnCase>& ActedOnCases() {
  static const std::vector<ActedOnCase> cases = {
      {"row 150 being made by the grid", Which::InGrid, 150, After::Made, 0},
      {"row 150 re-sized by the grid", Which::InGrid, 150, After::Resized, 1},
      {"row 97 handed out in the loop", Which::InGrid, 97, After::GridAccess, 97},
      {"row 97's element reached in the loop", Which::InGrid, 97, After::RowAccess, 97},
      {"row 185 handed out again", Which::InGrid, 185, After::GridAccess, 200},
      {"row 185's element reached again", Which::InGrid, 185, After::RowAccess, 200},
      {"row 120 handed out to be kept", Which::InGrid, 120, After::GridAccess, 201},
      {"row 120 re-sized through the reference", Which::InGrid, 120, After::Resized, 2},
      {"row 120's new block reached", Which::InGrid, 120, After::RowAccess, 201},
      {"row 12 of the vector reached", Which::OnItsOwn, 12, After::RowAccess, 202},
      {"row 9 of the vector deleted", Which::OnItsOwn, 9, After::Destroyed, 0},
      {"row 15 of the vector destroyed at the end", Which::OnItsOwn, 15, After::Destroyed, 0},
      {"row 100 destroyed with the grid", Which::InGrid, 100, After::Destroyed, 0},
  };
  return cases;
}

// The `nth` line of `kind`, counted from 0.
LineNumber NthLine(const trace::TraceInput& input, const TraceModel& model, LineKind kind,
                   std::size_t nth) {
  std::size_t seen = 0;
  for (LineNumber n = 1; n <= model.lines(); ++n) {
    if (input.kind(n) == kind && seen++ == nth) {
      return n;
    }
  }
  return 0;
}

LineNumber MomentOf(const ActedOnCase& c, const trace::TraceInput& input, const TraceModel& model,
                    const trace::Row& row) {
  switch (c.after) {
    case After::Made:
      return row.madeAt;
    case After::Resized:
      return c.nth < row.blocks.size() ? model.blocks()[row.blocks[c.nth]].madeAt : 0;
    case After::Destroyed:
      return row.destroyedAt.value_or(0);
    case After::GridAccess:
      return NthLine(input, model, LineKind::GridAccess, c.nth);
    case After::RowAccess:
      return NthLine(input, model, LineKind::RowAccess, c.nth);
  }
  return 0;
}

// The "... N more rows, [a] to [b]" entries of a row array: (a, b), each checked to count N.
std::vector<std::pair<std::int32_t, std::int32_t>> LeftOutRuns(const std::string& text,
                                                               Faults& faults) {
  std::vector<std::pair<std::int32_t, std::int32_t>> runs;
  const std::string more = "... ";
  for (std::size_t at = text.find(more); at != std::string::npos; at = text.find(more, at + 1)) {
    std::size_t end = 0;
    const int count = std::stoi(text.substr(at + more.size()), &end);
    const std::size_t open = text.find('[', at);
    const std::size_t to = text.find("] to [", at);
    if (open == std::string::npos || to == std::string::npos) {
      faults.Expect(false, "a mark of rows left out names no rows: " + text.substr(at, 40));
      continue;
    }
    const int first = std::stoi(text.substr(open + 1));
    const int last = std::stoi(text.substr(to + 6));
    faults.Expect(count == last - first + 1, "the mark \"" + text.substr(at, to - at + 12) +
                                                 "\" counts " + std::to_string(count) +
                                                 " rows for " + std::to_string(last - first + 1));
    runs.emplace_back(first, last);
  }
  return runs;
}

// Every row of the grid is drawn (with a port i<k>) or left out by exactly one mark.
void CheckRowArrayMarks(const Moment& moment, const trace::Grid& grid, Faults& faults) {
  const Box* box = moment.BoxOf("rowarray0");
  faults.Expect(box != nullptr, "the row array is not drawn");
  if (box == nullptr) {
    return;
  }
  std::vector<int> covered(static_cast<std::size_t>(grid.rowCount), 0);
  for (const auto& [first, last] : LeftOutRuns(box->text, faults)) {
    for (std::int32_t k = first; k <= last && k < grid.rowCount; ++k) {
      ++covered[static_cast<std::size_t>(k)];
    }
  }
  for (std::int32_t k = 0; k < grid.rowCount; ++k) {
    if (box->Row("i" + std::to_string(k))) {
      ++covered[static_cast<std::size_t>(k)];
    }
  }
  for (std::int32_t k = 0; k < grid.rowCount; ++k) {
    faults.Expect(covered[static_cast<std::size_t>(k)] == 1,
                  "row " + std::to_string(k) + " is drawn or left out " +
                      std::to_string(covered[static_cast<std::size_t>(k)]) + " times");
  }
}

// Every row on its own made by now is drawn in a box of its own or left out by exactly one mark.
void CheckOwnRowMarks(const Moment& moment, Faults& faults) {
  const TraceModel& model = moment.model();
  const std::size_t made = model.RowsOnTheirOwnMadeBy(moment.n());
  std::vector<int> covered(made, 0);
  const std::string prefix = "morerows";
  for (const auto& [name, box] : moment.boxes()) {
    if (name.rfind(prefix, 0) != 0) {
      continue;
    }
    const std::size_t first = std::stoul(name.substr(prefix.size()));
    const std::size_t count = std::stoul(box.text.substr(box.text.find("... ") + 4));
    for (std::size_t k = first; k < first + count && k < made; ++k) {
      ++covered[k];
    }
    faults.Expect(first + count <= made, name + " leaves out rows not made yet: " + box.text);
  }
  for (std::size_t k = 0; k < made; ++k) {
    if (moment.BoxOf("row" + std::to_string(model.rowsOnTheirOwn()[k])) != nullptr) {
      ++covered[k];
    }
    faults.Expect(covered[k] == 1, "row " + std::to_string(k) +
                                       " on its own is drawn or left out " +
                                       std::to_string(covered[k]) + " times");
  }
}

// Whether any SVG node's text holds `words`.
bool SvgSays(const Moment& moment, const std::string& words) {
  return std::any_of(moment.svg().begin(), moment.svg().end(), [&](const auto& node) {
    return node.second.find(words) != std::string::npos;
  });
}

TEST(DiagramPictureOfALongRun, KeepsWhatTheMomentsLineActedOn) {
  const ChildResult child = RunInChild(Destination::Pipe, kLongGridDriver);
  ASSERT_TRUE(child.exited) << child.err;
  trace::TextSource source(child.out);
  trace::TraceInput input(source);
  const TraceModel model = TraceModel::Read(input);
  ASSERT_TRUE(model.readToTheEnd());
  ASSERT_EQ(model.grids().size(), 1U);
  const trace::Grid& grid = model.grids()[0];
  ASSERT_EQ(grid.rowCount, 200);
  ASSERT_EQ(model.rowsOnTheirOwn().size(), 20U);

  for (const ActedOnCase& c : ActedOnCases()) {
    SCOPED_TRACE(c.what);
    const trace::Index index = c.which == Which::InGrid
                                   ? grid.firstRowIndex + static_cast<trace::Index>(c.position)
                                   : model.rowsOnTheirOwn()[static_cast<std::size_t>(c.position)];
    const trace::Row& row = model.rows()[static_cast<std::size_t>(index)];
    const LineNumber n = MomentOf(c, input, model, row);
    ASSERT_GT(n, 0) << "the moment is not in the trace";
    // As the tests read, with what every line did; and as the tool reads for the picture of that
    // moment, as far as it needs and with what that line did only.
    trace::TextSource again(child.out);
    trace::TraceInput asFarAsNeeded(again);
    const TraceModel toolsModel =
        TraceModel::Read(asFarAsNeeded, n, TraceModel::Keep::ObjectsAndTheMomentsMeaning);
    for (const bool asTheToolReads : {false, true}) {
      SCOPED_TRACE(asTheToolReads ? "as the tool reads" : "with every line's meaning");
      const Moment moment =
          asTheToolReads ? Moment(toolsModel, asFarAsNeeded, n) : Moment(model, input, n);
      Faults faults(n);
      // The row itself, in its place.
      if (c.which == Which::InGrid) {
        const Box* array = moment.BoxOf("rowarray0");
        faults.Expect(array != nullptr && array->Row("i" + std::to_string(c.position)),
                      "the row array does not draw row " + std::to_string(c.position));
      } else {
        faults.Expect(moment.BoxOf("row" + std::to_string(index)) != nullptr,
                      "the row on its own is not drawn");
      }
      if (model.RowAddressShown(index, n)) {
        faults.Expect(SvgSays(moment, "row at " + trace::Hex(row.address)) ||
                          SvgSays(moment, "at " + trace::Hex(row.address)),
                      "the SVG lacks the row's address " + trace::Hex(row.address));
      }
      // The block it holds then, or held last.
      const trace::Index block = model.BlockAt(index, n);
      faults.Expect(moment.svg().count("block" + std::to_string(block)) == 1,
                    "the SVG does not draw the row's block");
      if (model.AddressShown(block, n)) {
        const std::string address = trace::Hex(*model.blocks()[block].address);
        faults.Expect(SvgSays(moment, "at " + address),
                      "the SVG lacks the block's address " + address);
      }
      // Everything else left out is counted once, and rightly.
      if (model.GridsMadeBy(n) > 0 || model.RowsMadeBy(n) > 0) {
        CheckRowArrayMarks(moment, grid, faults);
      }
      CheckOwnRowMarks(moment, faults);
      std::string report;
      for (const std::string& fault : faults.found()) {
        report += fault + "\n";
      }
      EXPECT_TRUE(faults.found().empty()) << report;
    }
  }
}

// The tool keeps what the moment's line did, and no other line's: at the default moment and at a
// moment asked for, the picture of a trace too long to settle keeps the row that line reached.
TEST(DiagramPictureOfALongRun, KeepsTheRowReachedWithThatLinesMeaningOnly) {
  const ChildResult child = RunInChild(Destination::Pipe, kManyRowsDriver);
  ASSERT_TRUE(child.exited) << child.err;
  for (const bool atTheDefault : {true, false}) {
    SCOPED_TRACE(atTheDefault ? "the default moment" : "a moment asked for");
    trace::TextSource source(child.out);
    trace::TraceInput input(source);
    input.ReadAll();
    ASSERT_GT(input.lines(), 4000);  // the longest trace settled line by line
    LineNumber access = 1;
    while (access < input.lines() && input.kind(access) != LineKind::RowAccess) {
      ++access;
    }
    const TraceModel model =
        TraceModel::Read(input, atTheDefault ? std::nullopt : std::optional<LineNumber>(access),
                         TraceModel::Keep::ObjectsAndTheMomentsMeaning);
    if (atTheDefault) {
      ASSERT_EQ(model.DefaultMoment(), access);
    }
    ASSERT_TRUE(model.meaningKept(access));
    ASSERT_EQ(model.rowsOnTheirOwn().size(), 1500U);
    const trace::Index row = model.rowsOnTheirOwn()[700];
    const Moment moment(model, input, access);
    EXPECT_NE(moment.BoxOf("row" + std::to_string(row)), nullptr);
    EXPECT_TRUE(SvgSays(moment, "at " + trace::Hex(model.rows()[row].address)));
  }
}

// ---------------------------------------------------------------------------------------------
// The same moment gives the same picture, wherever the heap puts what Graphviz makes: the order
// of the two clusters once followed the addresses of their interned names.

TEST(DiagramPictureOrder, SameMomentSameSourceWhateverTheHeapHolds) {
  const ChildResult child = RunInChild(Destination::Pipe, ChildName(Drivers()[1]));
  ASSERT_TRUE(child.exited) << child.err;
  trace::TextSource source(child.out);
  trace::TraceInput input(source);
  const TraceModel model = TraceModel::Read(input);
  const LineNumber moment = model.DefaultMoment();
  const std::string first = draw::Draw(model, moment, draw::Format::Dot);
  ASSERT_NE(first.find("cluster_objects"), std::string::npos);
  ASSERT_NE(first.find("cluster_owned"), std::string::npos);
  ASSERT_LT(first.find("cluster_objects"), first.find("cluster_owned"))
      << "the clusters are not in the order they are made";
  // Pieces of the sizes Graphviz interns names in, some kept and some given back, in a different
  // pattern for each drawing: the allocator hands the names other places each time.
  std::vector<std::unique_ptr<char[]>> held;
  for (std::size_t round = 1; round <= 40; ++round) {
    std::vector<std::unique_ptr<char[]>> freed;
    for (std::size_t k = 0; k < 8 * round; ++k) {
      auto piece = std::make_unique<char[]>(24 + 8 * (k % 8));
      if ((k + round) % 3 == 0) {
        held.push_back(std::move(piece));
      } else {
        freed.push_back(std::move(piece));
      }
    }
    // Given back last to first, so that the most recent free pieces lie low in the heap.
    while (!freed.empty()) {
      freed.pop_back();
    }
    // Compared whole, not printed: each source is thousands of characters.
    ASSERT_TRUE(draw::Draw(model, moment, draw::Format::Dot) == first)
        << "round " << round << " gives another source";
  }
}

}  // namespace

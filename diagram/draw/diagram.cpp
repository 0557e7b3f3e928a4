#include "diagram.h"

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "explain.h"

namespace draw {
namespace {

using trace::Address;
using trace::Block;
using trace::Grid;
using trace::Hex;
using trace::Index;
using trace::kNone;
using trace::LineNumber;
using trace::ObjectKind;
using trace::Row;
using trace::TraceModel;

// ---- what the picture is made of, before Graphviz sees it

// The left of the picture holds what nothing else in the trace owns; the right what those own.
enum class Where : std::uint8_t { Objects, Owned, Outside };

// The three kinds of line. None of them carries a label, and none is freed from its rank
// constraint: dot 2.43 frees one of its rank arrays twice (gvFreeLayout aborts with a double free)
// when it lays out a labelled edge between two nodes of one rank with another node between them,
// and an edge only lies within one rank through constraint=false or rank=same. Whatever a line
// means is said in the legend, and what it ties together in the labels of its ends.
enum class Tie : std::uint8_t {
  Pointer,    // a pointer that holds the address of what it points to
  GivenBack,  // what an object held once and gave back, or held when it was destroyed
  Missed,     // the array a bad index missed
};

struct Node {
  std::string name;
  std::string html;  // an HTML-like label
  Where where = Where::Outside;
};

// Each end is a cell's PORT with the side the line leaves or enters by: lines leave a cell from
// its east side, to the right, and enter a box at the west side of its header.
struct Edge {
  std::string tail;
  std::string tailPort;
  std::string head;
  std::string headPort;
  Tie tie = Tie::Pointer;
};

// What the picture shows, for its legend to explain.
struct Used {
  bool grid = false;
  bool row = false;
  bool block = false;
  bool gone = false;
  bool pointer = false;
  bool givenBack = false;
  bool missed = false;
  bool reuse = false;
  bool assumed = false;
  bool unknown = false;  // a ? anywhere
};

struct Picture {
  std::string title;  // plain text: an HTML-like graph label leaks in this Graphviz
  std::vector<Node> nodes;
  std::vector<Edge> edges;
  Used used;
};

// ---- text

// Long runs are drawn by their ends: the first and last few, one "... N more" entry between, and
// any entry that must be seen (the one a bad index was asked of) in place.
constexpr std::size_t kGridEnds = 3;
constexpr std::size_t kRowEnds = 4;
constexpr std::size_t kElementEnds = 4;
constexpr std::size_t kGivenBackShown = 3;  // a row's blocks given back before: the last few

struct Entry {
  std::size_t first = 0;   // the entry shown, or the first of those left out
  std::size_t hidden = 0;  // 0: `first` is shown; otherwise how many are left out from `first` on
};

std::vector<Entry> Ends(std::size_t count, std::size_t ends, const std::vector<std::size_t>& keep) {
  std::vector<std::size_t> shown;
  if (count <= 2 * ends + 2) {
    for (std::size_t i = 0; i < count; ++i) {
      shown.push_back(i);
    }
  } else {
    for (std::size_t i = 0; i < ends; ++i) {
      shown.push_back(i);
      shown.push_back(count - ends + i);
    }
    for (const std::size_t i : keep) {
      if (i < count) {
        shown.push_back(i);
      }
    }
    std::sort(shown.begin(), shown.end());
    shown.erase(std::unique(shown.begin(), shown.end()), shown.end());
  }
  std::vector<Entry> entries;
  std::size_t next = 0;
  for (const std::size_t i : shown) {
    if (i - next == 1) {
      entries.push_back({next, 0});  // "... 1 more" would take as much room as the entry itself
    } else if (i > next) {
      entries.push_back({next, i - next});
    }
    entries.push_back({i, 0});
    next = i + 1;
  }
  return entries;
}

// Text inside an HTML-like label. What the picture writes is numbers and fixed words, but the
// markup characters are escaped all the same, so no text can break a label.
std::string Text(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string Line(LineNumber number) { return "line " + std::to_string(number); }
std::string Count(std::size_t count, const std::string& one, const std::string& many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

constexpr const char* kBreak = "<BR/>";

std::string Small(const std::string& html) { return "<FONT POINT-SIZE=\"10\">" + html + "</FONT>"; }
std::string Italic(const std::string& html) { return "<I>" + html + "</I>"; }

// Colours: one for each kind of object, grey for what is gone, and two marks. Each goes with a
// word or a line style as well, so that no meaning rests on telling colours apart.
constexpr const char* kGridColour = "#cfe2f3";   // blue
constexpr const char* kRowColour = "#d9ead3";    // green
constexpr const char* kBlockColour = "#fff2cc";  // yellow
constexpr const char* kGoneColour = "#eeeeee";
constexpr const char* kGoneText = "#666666";
constexpr const char* kBadColour = "#f4cccc";
constexpr const char* kBadLine = "#cc0000";
constexpr const char* kReuseColour = "#fce5cd";  // orange

// Text of an object that is gone, inside a box that may still be there.
std::string Grey(const std::string& html, bool gone) {
  return gone ? "<FONT COLOR=\"" + std::string(kGoneText) + "\">" + html + "</FONT>" : html;
}

std::string Cell(const std::string& html, const std::string& attributes = "") {
  return "<TD" + (attributes.empty() ? "" : " " + attributes) + ">" + html + "</TD>";
}
std::string Colour(const char* colour) { return "BGCOLOR=\"" + std::string(colour) + "\""; }
std::string Span(std::size_t columns) {
  return "COLSPAN=\"" + std::to_string(std::max<std::size_t>(columns, 1)) + "\"";
}
std::string Port(const std::string& port) { return "PORT=\"" + port + "\""; }
std::string WholeRow(const std::string& html, std::size_t columns, const std::string& attributes) {
  return "<TR>" + Cell(html, Span(columns) + " " + attributes) + "</TR>";
}

// A box: solid while its object is alive, dashed and grey once it is gone.
std::string Table(const std::string& rows, bool gone) {
  std::string table = R"(<TABLE BORDER="1" CELLBORDER="1" CELLSPACING="0" CELLPADDING="4")";
  if (gone) {
    table += R"( STYLE="dashed" COLOR=")" + std::string(kGoneText) + "\"";
  }
  table += ">" + rows + "</TABLE>";
  if (gone) {
    return "<FONT COLOR=\"" + std::string(kGoneText) + "\">" + table + "</FONT>";
  }
  return table;
}

// ---- the picture of the model at one moment

// What the moment's line acted on, as the model says what it did. A long run keeps these in
// place among its ends, as the page keeps them in view: the row handed out or accessed and its
// block, the row made, re-sized or destroyed, the grid made or destroyed, the row whose element a
// driver's line wrote or read.
struct ActedOn {
  std::vector<Index> grids;
  std::vector<Index> rows;
  Index block = kNone;  // the block whose element the line reached, or that a row took
  std::int32_t element = 0;
};

ActedOn ActedOnBy(const TraceModel& model, LineNumber moment) {
  ActedOn acted;
  if (!model.meaningKept(moment)) {
    return acted;
  }
  const trace::LineMeaning& meaning = model.meaning(moment);
  if (meaning.block != kNone) {
    // A row's own lines and the driver's name a block, which says whose row it is; a re-size's
    // other block and a destructor's grid are that row's too.
    acted.block = meaning.block;
    acted.element = meaning.element;
    acted.rows.push_back(model.blocks()[meaning.block].row);
  } else if (meaning.object != kNone) {
    // The grid's own lines name no block: the object is the grid, and an access's other is the
    // row it handed out.
    acted.grids.push_back(meaning.object);
    if (meaning.other != kNone) {
      acted.rows.push_back(meaning.other);
    }
  }
  for (const Index row : acted.rows) {
    if (model.rows()[row].grid != kNone) {
      acted.grids.push_back(model.rows()[row].grid);
    }
  }
  return acted;
}

class PictureBuilder {
 public:
  PictureBuilder(const TraceModel& model, LineNumber moment)
      : model_(model),
        moment_(moment),
        stop_(model.StopAt(moment)),
        actedOn_(ActedOnBy(model, moment)) {}

  Picture Build() {
    ChooseGrids();
    ChooseRowsOnTheirOwn();
    for (const Entry& entry : grids_) {
      if (entry.hidden > 0) {
        AddMoreGrids(entry);
      } else {
        AddGrid(static_cast<Index>(entry.first));
      }
    }
    for (const Entry& entry : rowsOnTheirOwn_) {
      if (entry.hidden > 0) {
        AddMoreRowsOnTheirOwn(entry);
      } else {
        AddRowOnItsOwn(model_.rowsOnTheirOwn()[entry.first]);
      }
    }
    if (picture_.nodes.empty()) {
      Add("nothing", Where::Outside,
          Text("Nothing is made by " + Line(moment_) + ": no grid and no row."));
    }
    AddStop();
    picture_.title = Title();
    AddLegend();
    return std::move(picture_);
  }

 private:
  [[nodiscard]] bool Made(LineNumber at) const { return TraceModel::Made(at, moment_); }
  [[nodiscard]] bool Gone(const std::optional<LineNumber>& at) const {
    return TraceModel::Gone(at, moment_);
  }
  [[nodiscard]] const Grid& GridOf(Index grid) const { return model_.grids()[grid]; }
  [[nodiscard]] const Row& RowOf(Index row) const { return model_.rows()[row]; }
  [[nodiscard]] const Block& BlockOf(Index block) const { return model_.blocks()[block]; }

  // ---- which objects are drawn

  // A grid's rows are made before the grid's own lines: the grid after the last one made may be
  // under way.
  [[nodiscard]] bool RowArrayExists(Index grid) const {
    const Grid& made = GridOf(grid);
    if (made.rowCount > 0) {
      return Made(RowOf(made.firstRowIndex).madeAt);
    }
    return Made(made.madeAt);
  }

  void ChooseGrids() {
    std::size_t count = model_.GridsMadeBy(moment_);
    if (count < model_.grids().size() && RowArrayExists(static_cast<Index>(count))) {
      ++count;
    }
    std::vector<std::size_t> keep(actedOn_.grids.begin(), actedOn_.grids.end());
    if (stop_) {
      if (stop_->inGrid) {
        keep.push_back(stop_->object);
      } else if (RowOf(stop_->object).grid != kNone) {
        keep.push_back(RowOf(stop_->object).grid);
      }
    }
    grids_ = Ends(count, kGridEnds, keep);
    // Two grids drawn at one address (one made where another was destroyed) are told apart by the
    // line that made each.
    for (const Entry& entry : grids_) {
      if (entry.hidden == 0) {
        ++gridsAt_[GridOf(static_cast<Index>(entry.first)).address];
      }
    }
  }

  void ChooseRowsOnTheirOwn() {
    const std::size_t count = model_.RowsOnTheirOwnMadeBy(moment_);
    std::vector<Index> wanted = actedOn_.rows;
    if (stop_ && !stop_->inGrid) {
      wanted.push_back(stop_->object);
    }
    std::vector<std::size_t> keep;
    const auto& list = model_.rowsOnTheirOwn();
    for (const Index row : wanted) {
      if (RowOf(row).grid == kNone) {
        // The list is in making order, as the indices are.
        keep.push_back(static_cast<std::size_t>(std::lower_bound(list.begin(), list.end(), row) -
                                                list.begin()));
      }
    }
    rowsOnTheirOwn_ = Ends(count, kRowEnds, keep);
    for (const Entry& entry : rowsOnTheirOwn_) {
      if (entry.hidden == 0) {
        ++rowsAt_[RowOf(model_.rowsOnTheirOwn()[entry.first]).address];
      }
    }
  }

  // ---- what the trace has shown by the moment

  // Asked of the model, as the JSON asks it, so that the two agree.
  [[nodiscard]] bool GridAddressShown(Index grid) const {
    return model_.GridAddressShown(grid, moment_);
  }
  [[nodiscard]] bool RowAddressShown(Index row) const {
    return model_.RowAddressShown(row, moment_);
  }
  [[nodiscard]] bool RowArrayAddressShown(Index grid) const {
    return model_.RowArrayAddressShown(grid, moment_);
  }
  [[nodiscard]] bool GridGone(Index grid) const { return Gone(GridOf(grid).destroyedAt); }
  [[nodiscard]] bool RowArrayGone(Index grid) const {
    return Gone(GridOf(grid).rowArrayReleasedAt);
  }

  // ---- names: every label says whose its object is

  [[nodiscard]] std::string GridName(Index grid) const {
    const Grid& named = GridOf(grid);
    if (!Made(named.madeAt)) {
      return "the grid being made (its own lines start at " + Line(named.madeAt) + ")";
    }
    if (!GridAddressShown(grid)) {
      return "the grid made at " + Line(named.madeAt);
    }
    const auto sharing = gridsAt_.find(named.address);
    if (sharing != gridsAt_.end() && sharing->second > 1) {
      return "the grid at " + Hex(named.address) + " made at " + Line(named.madeAt);
    }
    return "the grid at " + Hex(named.address);
  }

  [[nodiscard]] std::string RowName(Index row) const {
    const Row& named = RowOf(row);
    if (named.grid != kNone) {
      return "row " + std::to_string(named.indexInGrid) + " of " + GridName(named.grid);
    }
    if (!RowAddressShown(row)) {
      return "the row made at " + Line(named.madeAt);
    }
    const auto sharing = rowsAt_.find(named.address);
    if (sharing != rowsAt_.end() && sharing->second > 1) {
      return "the row at " + Hex(named.address) + " made at " + Line(named.madeAt);
    }
    return "the row at " + Hex(named.address);
  }

  // What lived at an address before, named by the line that made it (the address is the same),
  // and when it went: two lines of text.
  // `self` is the row whose block reuses the address, when it is one: its own earlier blocks are
  // "this row's".
  [[nodiscard]] std::pair<std::string, std::string> Describe(const trace::Earlier& earlier,
                                                             Index self) const {
    const auto until = [](const char* what, const std::optional<LineNumber>& at) {
      return at ? std::string(what) + " at " + Line(*at) : std::string();
    };
    const auto row = [&](Index index) -> std::string {
      const Row& earlierRow = RowOf(index);
      if (index == self) {
        return "this row";
      }
      if (earlierRow.grid != kNone) {
        return "row " + std::to_string(earlierRow.indexInGrid) + " of the grid made at " +
               Line(GridOf(earlierRow.grid).madeAt);
      }
      return "the row made at " + Line(earlierRow.madeAt);
    };
    switch (earlier.kind) {
      case ObjectKind::Grid:
        return {"the grid made at " + Line(GridOf(earlier.index).madeAt),
                until("destroyed", GridOf(earlier.index).destroyedAt)};
      case ObjectKind::RowArray:
        return {"the row array of the grid made at " + Line(GridOf(earlier.index).madeAt),
                until("given back", GridOf(earlier.index).rowArrayReleasedAt)};
      case ObjectKind::Row:
        return {row(earlier.index), until("destroyed", RowOf(earlier.index).destroyedAt)};
      case ObjectKind::Block:
        break;
    }
    const Block& block = BlockOf(earlier.index);
    return {"the int[" + std::to_string(block.length) + "] storage of " + row(block.row),
            until("given back", block.releasedAt)};
  }

  // The reuse mark, once the trace has shown the address that makes it one.
  std::string Reuse(const std::optional<trace::Earlier>& earlier, bool addressShown,
                    Index self = kNone) {
    if (!earlier || !addressShown) {
      return "";
    }
    picture_.used.reuse = true;
    const auto [who, gone] = Describe(*earlier, self);
    return "<B>reuses the address of</B><BR/>" + Text(who) +
           (gone.empty() ? "" : kBreak + Text(gone));
  }

  // What the trace leaves open of an object by the moment, each on a line of its own.
  std::string Assumed(ObjectKind kind, const trace::Assumptions& assumptions) {
    std::string lines;
    for (const trace::Assumption& assumption : assumptions.By(moment_)) {
      picture_.used.assumed = true;
      lines += kBreak + Italic("assumed: the trace does not say " +
                               Text(explain::AssumedWords(kind, assumption)));
    }
    return lines;
  }

  std::string Unknown() {
    picture_.used.unknown = true;
    return "?";
  }

  // ---- nodes and edges

  void Add(std::string name, Where where, std::string html) {
    picture_.nodes.push_back({std::move(name), std::move(html), where});
  }
  void Connect(std::string tail, const std::string& tailPort, std::string head, Tie tie,
               const std::string& headPort = "head:w") {
    switch (tie) {
      case Tie::Pointer:
        picture_.used.pointer = true;
        break;
      case Tie::GivenBack:
        picture_.used.givenBack = true;
        break;
      case Tie::Missed:
        picture_.used.missed = true;
        break;
    }
    picture_.edges.push_back({std::move(tail),
                              tailPort + (tailPort.find(':') == std::string::npos ? ":e" : ""),
                              std::move(head), headPort, tie});
  }

  static std::string GridNode(Index grid) { return "grid" + std::to_string(grid); }
  static std::string RowArrayNode(Index grid) { return "rowarray" + std::to_string(grid); }
  static std::string RowNode(Index row) { return "row" + std::to_string(row); }
  static std::string BlockNode(Index block) { return "block" + std::to_string(block); }
  static std::string GivenBackNode(Index row) { return "givenback" + std::to_string(row); }

  // The header of a box: what it is, whose, where, and how it stands.
  std::string Header(const std::string& html, const char* colour, bool gone, std::size_t columns) {
    if (gone) {
      picture_.used.gone = true;
    }
    return WholeRow(html, columns, Colour(gone ? kGoneColour : colour) + " " + Port("head"));
  }

  // ---- grids

  void AddMoreGrids(const Entry& entry) {
    const auto first = static_cast<Index>(entry.first);
    const auto last = static_cast<Index>(entry.first + entry.hidden - 1);
    std::size_t destroyed = 0;
    for (Index grid = first; grid <= last; ++grid) {
      destroyed += GridGone(grid) ? 1 : 0;
    }
    std::string text = "... " + Count(entry.hidden, "more grid", "more grids") +
                       ", made at lines " + std::to_string(GridOf(first).madeAt) + " to " +
                       std::to_string(GridOf(last).madeAt);
    if (destroyed > 0) {
      text += "<BR/>" + Text(std::to_string(destroyed) + " of them destroyed by now");
    }
    Add("moregrids" + std::to_string(first), Where::Objects,
        Table("<TR>" + Cell(text) + "</TR>", false));
  }

  void AddGrid(Index index) {
    const Grid& grid = GridOf(index);
    if (Made(grid.madeAt)) {
      AddGridObject(index);
    }
    if (RowArrayExists(index)) {
      AddRowArray(index);
      if (Made(grid.madeAt)) {
        if (GridGone(index)) {
          Connect(GridNode(index), "head", RowArrayNode(index), Tie::GivenBack);
        } else {
          Connect(GridNode(index), "arr2", RowArrayNode(index), Tie::Pointer);
        }
      }
    }
  }

  void AddGridObject(Index index) {
    const Grid& grid = GridOf(index);
    const bool gone = GridGone(index);
    const bool shown = GridAddressShown(index);
    picture_.used.grid = true;
    std::string header = "<B>grid (Array2D)</B><BR/>";
    header += shown ? "at " + Hex(grid.address) : Italic("address not shown yet");
    header += kBreak + Small("made at " + Line(grid.madeAt));
    if (grid.unfinished && gone) {
      // The failing re-size prints nothing: the first sign of it is the last row's destructor line.
      header += kBreak + Text("never finished: a re-size of its rows failed,") + kBreak +
                Text("so its rows are destroyed from " + Line(*grid.destroyedAt) + " on");
    } else if (gone) {
      header += "<BR/><B>destroyed at " + Line(*grid.destroyedAt) + "</B>";
      if (!RowArrayGone(index)) {
        header += kBreak + Text("its rows go next, last first");
      }
    }
    header += Assumed(ObjectKind::Grid, model_.GridAssumptions(index));
    std::string rows = Header(header, kGridColour, gone, 2);
    if (const std::string reuse = Reuse(grid.reuses, shown); !reuse.empty()) {
      rows += WholeRow(reuse, 2, Colour(kReuseColour));
    }
    rows += "<TR>" + Cell("arr2", "ALIGN=\"LEFT\"") +
            Cell(shown ? Hex(grid.firstRow) : Unknown(), Port("arr2")) + "</TR>";
    rows += "<TR>" + Cell("len2", "ALIGN=\"LEFT\"") + Cell(std::to_string(grid.rowCount)) + "</TR>";
    Add(GridNode(index), Where::Objects, Table(rows, gone));
  }

  void AddRowArray(Index index) {
    const Grid& grid = GridOf(index);
    const bool gone = RowArrayGone(index);
    const bool shown = RowArrayAddressShown(index);
    constexpr std::size_t kColumns = 4;
    picture_.used.row = true;
    std::string header = "<B>row array of " + Text(GridName(index)) + "</B><BR/>";
    header += "Array1D[" + std::to_string(grid.rowCount) + "]";
    header += shown ? " at " + Hex(grid.firstRow) : kBreak + Italic("address not shown yet");
    if (Made(grid.madeAt) && GridAddressShown(index)) {
      std::string apart = "rows " + std::to_string(grid.rowSize) + " bytes apart";
      if (grid.rowCount < 2) {
        apart += " (row 1 would be at " + Hex(grid.firstRow + grid.rowSize) + ")";
      }
      header += kBreak + Small(Text(apart));
    }
    if (gone) {
      header += "<BR/><B>given back at " + Line(*grid.rowArrayReleasedAt) + "</B>" + kBreak +
                Small(Text("after its last row's destructor line"));
    } else if (!Made(grid.madeAt)) {
      header += kBreak + Text("its rows are being made, first to last");
    }
    std::string rows = Header(header, kRowColour, gone, kColumns);
    if (const std::string reuse = Reuse(grid.rowArrayReuses, shown); !reuse.empty()) {
      rows += WholeRow(reuse, kColumns, Colour(kReuseColour));
    }
    if (grid.rowCount == 0) {
      rows += WholeRow(Italic("no rows"), kColumns, "");
    }
    std::vector<Index> wanted = actedOn_.rows;
    if (stop_ && !stop_->inGrid) {
      wanted.push_back(stop_->object);
    }
    std::vector<std::size_t> keep;
    for (const Index row : wanted) {
      if (RowOf(row).grid == index) {
        keep.push_back(static_cast<std::size_t>(RowOf(row).indexInGrid));
      }
    }
    std::vector<Index> drawn;
    // Where a line to a bad index meets the array: the first entry's index, the last's bottom
    // right.
    std::pair<std::string, std::string> ports;
    const std::vector<Entry> entries =
        Ends(static_cast<std::size_t>(grid.rowCount), kRowEnds, keep);
    for (const Entry& entry : entries) {
      const std::string j = std::to_string(entry.first);
      if (entry.hidden > 0) {
        rows += WholeRow(Text("... " + Count(entry.hidden, "more row", "more rows") + ", [" + j +
                              "] to [" + std::to_string(entry.first + entry.hidden - 1) + "]"),
                         kColumns, "");
        continue;
      }
      const auto row = static_cast<Index>(grid.firstRowIndex + entry.first);
      if (!Made(RowOf(row).madeAt)) {
        rows += "<TR>" + Cell("[" + j + "]", Port("i" + j)) +
                Cell(Italic("not made yet"), Span(kColumns - 1) + " " + Port("a" + j)) + "</TR>";
        ports.second = "a" + j;
      } else {
        const bool gaveBack = !GaveBack(row).empty();
        rows += RowInArray(row, "a" + j, "g" + j);
        ports.second = (gaveBack ? "g" : "a") + j;
        drawn.push_back(row);
      }
      if (ports.first.empty()) {
        ports.first = "i" + j;
      }
    }
    Add(RowArrayNode(index), Where::Owned, Table(rows, gone));
    if (ports.first.empty()) {
      ports = {"head", "head"};
    }
    rowArrayPorts_[index] = ports;
    for (const Index row : drawn) {
      const std::string j = std::to_string(RowOf(row).indexInGrid);
      AddStorage(row, RowArrayNode(index), "g" + j, "a" + j);
    }
  }

  // One row of a row array: its index, the row object, its length, its pointer and, below the
  // pointer, what it gave back. Both are on the array's right edge, so the pointer's arrow and the
  // tie to what was given back leave the box from the cell each belongs to.
  std::string RowInArray(Index index, const std::string& pointerPort,
                         const std::string& givenBackPort) {
    const Row& row = RowOf(index);
    const bool gone = Gone(row.destroyedAt);
    const bool shown = RowAddressShown(index);
    const Index block = model_.BlockAt(index, moment_);
    std::string what = "row at " + (shown ? Hex(row.address) : Unknown());
    if (gone) {
      picture_.used.gone = true;
      what += "<BR/><B>destroyed at " + Line(*row.destroyedAt) + "</B>";
    }
    what += Assumed(ObjectKind::Row, model_.RowAssumptions(index));
    // Row 0 lies where the array starts: what lived there before, the array's mark says already.
    const auto& arrayReuses = GridOf(row.grid).rowArrayReuses;
    const bool sameAsArray = row.reuses && arrayReuses && row.reuses->kind == arrayReuses->kind &&
                             row.reuses->index == arrayReuses->index;
    if (const std::string reuse = Reuse(sameAsArray ? std::nullopt : row.reuses, shown);
        !reuse.empty()) {
      what += kBreak + Small(reuse);
    }
    // A destroyed row is greyed in its own cells: the array around it may still be held.
    const std::string colour = gone ? Colour(kGoneColour) : std::string();
    const std::string pointer =
        model_.AddressShown(block, moment_) ? Hex(*BlockOf(block).address) : Unknown();
    const std::string gaveBack = GaveBack(index);
    const std::string span = gaveBack.empty() ? colour : "ROWSPAN=\"2\" " + colour;
    std::string html = "<TR>" +
                       Cell(Grey("[" + std::to_string(row.indexInGrid) + "]", gone),
                            Port("i" + std::to_string(row.indexInGrid)) + " " + span) +
                       Cell(Grey(what, gone), span) +
                       Cell(Grey("len1 " + std::to_string(BlockOf(block).length), gone), span) +
                       Cell(Grey("arr1 " + pointer, gone), Port(pointerPort) + " " + colour) +
                       "</TR>";
    if (!gaveBack.empty()) {
      html += "<TR>" + Cell(Grey(gaveBack, gone), Port(givenBackPort) + " " + colour) + "</TR>";
    }
    return html;
  }

  // ---- rows on their own

  void AddMoreRowsOnTheirOwn(const Entry& entry) {
    const auto& list = model_.rowsOnTheirOwn();
    std::size_t destroyed = 0;
    for (std::size_t i = entry.first; i < entry.first + entry.hidden; ++i) {
      destroyed += Gone(RowOf(list[i]).destroyedAt) ? 1 : 0;
    }
    std::string text = "... " + Count(entry.hidden, "more row", "more rows") +
                       " on their own, made at lines " +
                       std::to_string(RowOf(list[entry.first]).madeAt) + " to " +
                       std::to_string(RowOf(list[entry.first + entry.hidden - 1]).madeAt);
    if (destroyed > 0) {
      text += "<BR/>" + Text(std::to_string(destroyed) + " of them destroyed by now");
    }
    Add("morerows" + std::to_string(entry.first), Where::Objects,
        Table("<TR>" + Cell(text) + "</TR>", false));
  }

  void AddRowOnItsOwn(Index index) {
    const Row& row = RowOf(index);
    const bool gone = Gone(row.destroyedAt);
    const bool shown = RowAddressShown(index);
    const Index block = model_.BlockAt(index, moment_);
    picture_.used.row = true;
    std::string header = "<B>row (Array1D)</B><BR/>";
    header += shown ? "at " + Hex(row.address) : Italic("address not shown yet");
    header += kBreak + Small("made at " + Line(row.madeAt));
    if (gone) {
      header += "<BR/><B>destroyed at " + Line(*row.destroyedAt) + "</B>";
    }
    header += Assumed(ObjectKind::Row, model_.RowAssumptions(index));
    std::string rows = Header(header, kRowColour, gone, 2);
    if (const std::string reuse = Reuse(row.reuses, shown); !reuse.empty()) {
      rows += WholeRow(reuse, 2, Colour(kReuseColour));
    }
    const std::string pointer =
        model_.AddressShown(block, moment_) ? Hex(*BlockOf(block).address) : Unknown();
    rows += "<TR>" + Cell("arr1", "ALIGN=\"LEFT\"") + Cell(pointer, Port("arr1")) + "</TR>";
    rows += "<TR>" + Cell("len1", "ALIGN=\"LEFT\"") + Cell(std::to_string(BlockOf(block).length)) +
            "</TR>";
    if (const std::string gaveBack = GaveBack(index); !gaveBack.empty()) {
      rows += "<TR>" + Cell(gaveBack, R"(COLSPAN="2" PORT="gave")") + "</TR>";
    }
    Add(RowNode(index), Where::Objects, Table(rows, gone));
    AddStorage(index, RowNode(index), "gave", "arr1");
  }

  // ---- storage

  // How many blocks a row has given back by the moment: those before its current one, and that
  // one too once the row is destroyed.
  [[nodiscard]] std::string GaveBack(Index row) const {
    const std::size_t count =
        model_.BlocksTakenBy(row, moment_) - 1 + (Gone(RowOf(row).destroyedAt) ? 1 : 0);
    return count == 0 ? std::string() : "gave back " + Count(count, "block", "blocks");
  }

  // A row's current block, with the row's one arrow to it while the row lives, and the blocks it
  // gave back before, tied to the row itself (no pointer holds them).
  void AddStorage(Index row, const std::string& node, const std::string& labelPort,
                  const std::string& pointerPort) {
    const Index current = model_.BlockAt(row, moment_);
    AddBlock(current);
    if (Gone(RowOf(row).destroyedAt)) {
      Connect(node, labelPort, BlockNode(current), Tie::GivenBack);
    } else {
      Connect(node, pointerPort, BlockNode(current), Tie::Pointer);
    }
    const std::size_t before = model_.BlocksTakenBy(row, moment_) - 1;
    if (before > 0) {
      AddGivenBack(row, before);
      Connect(node, labelPort, GivenBackNode(row), Tie::GivenBack);
    }
  }

  [[nodiscard]] std::string AddressText(Index block) const {
    const Block& shown = BlockOf(block);
    if (model_.AddressShown(block, moment_)) {
      return "at " + Hex(*shown.address);
    }
    if (shown.address) {
      return Italic("address not shown yet (first shown at " + Line(shown.addressShownAt) + ")");
    }
    if (!model_.readToTheEnd()) {
      // Read only as far as the moment needs: whether a later line shows it is not known here.
      return Italic("address not shown yet");
    }
    return Italic("address not in the trace (no element of it is used)");
  }

  // How a block came and went.
  [[nodiscard]] std::string Lifetime(Index index) const {
    const Block& block = BlockOf(index);
    const Row& row = RowOf(block.row);
    std::string text = "made at " + Line(block.madeAt) +
                       (row.blocks.front() == index ? " with the row" : " by Setlen");
    if (Gone(block.releasedAt)) {
      const bool byDestructor = row.blocks.back() == index && row.destroyedAt == block.releasedAt;
      text += ", given back at " + Line(*block.releasedAt) +
              (byDestructor ? " by ~Array1D" : " by Setlen");
    }
    return text;
  }

  void AddBlock(Index index) {
    const Block& block = BlockOf(index);
    const bool gone = Gone(block.releasedAt);
    const bool shown = model_.AddressShown(index, moment_);
    picture_.used.block = true;

    // The elements, by their ends, and the one the driver used last where it lies between.
    const std::map<std::int32_t, std::int32_t> values = model_.ValuesAt(index, moment_);
    std::vector<std::size_t> keep;
    for (const trace::ValueSeen& seen : block.values) {
      if (seen.line > moment_) {
        break;
      }
      keep.assign(1, static_cast<std::size_t>(seen.element));
    }
    if (actedOn_.block == index && actedOn_.element >= 0) {
      keep.push_back(static_cast<std::size_t>(actedOn_.element));
    }
    const std::vector<Entry> entries =
        Ends(static_cast<std::size_t>(block.length), kElementEnds, keep);
    std::string cells;
    for (std::size_t k = 0; k < entries.size(); ++k) {
      const Entry& entry = entries[k];
      if (entry.hidden > 0) {
        cells += Cell(Text("... " + std::to_string(entry.hidden) + " more"));
        continue;
      }
      const auto element = static_cast<std::int32_t>(entry.first);
      const auto value = values.find(element);
      std::string content = "[" + std::to_string(element) + "]<BR/><B>" +
                            (value == values.end() ? Unknown() : std::to_string(value->second)) +
                            "</B>";
      if (shown) {
        content += kBreak + Small(Hex(*block.address + entry.first * trace::kElementSize));
      }
      std::string attributes;
      if (k == 0) {
        attributes = Port("first");
      } else if (k + 1 == entries.size()) {
        attributes = Port("last");
      }
      cells += Cell(content, attributes);
    }
    const std::size_t columns = std::max<std::size_t>(entries.size(), 1);
    if (entries.empty()) {
      cells = Cell(Italic("no elements"));
    }

    std::string header = "<B>int[" + std::to_string(block.length) + "] storage of " +
                         Text(RowName(block.row)) + "</B><BR/>" + AddressText(index) + kBreak +
                         Small(Lifetime(index));
    header += Assumed(ObjectKind::Block, model_.BlockAssumptions(index));
    std::string rows = Header(header, kBlockColour, gone, columns);
    if (const std::string reuse = Reuse(block.reuses, shown, block.row); !reuse.empty()) {
      rows += WholeRow(reuse, columns, Colour(kReuseColour));
    }
    rows += "<TR>" + cells + "</TR>";
    Add(BlockNode(index), Where::Owned, Table(rows, gone));
    blockPorts_[index] = {entries.empty() ? "head" : "first",
                          entries.size() < 2 ? (entries.empty() ? "head" : "first") : "last"};
  }

  // The blocks a row gave back before its current one: the last few, and how many came before.
  void AddGivenBack(Index index, std::size_t before) {
    const Row& row = RowOf(index);
    picture_.used.gone = true;
    std::string header = "<B>given back earlier by " + Text(RowName(index)) + "</B><BR/>";
    if (before > kGivenBackShown) {
      header += Text("the last " + std::to_string(kGivenBackShown) + " of " +
                     Count(before, "block", "blocks") + "; the first was made at " +
                     Line(BlockOf(row.blocks.front()).madeAt));
    } else {
      header += Text(before == 1 ? "1 block" : Count(before, "block", "blocks") + ", oldest first");
    }
    std::string rows = Header(header, kBlockColour, true, 1);
    for (std::size_t k = before > kGivenBackShown ? before - kGivenBackShown : 0; k < before; ++k) {
      const Index block = row.blocks[k];
      const bool shown = model_.AddressShown(block, moment_);
      // An address the trace has not shown is said in italics, on a line of its own.
      std::string text = "int[" + std::to_string(BlockOf(block).length) + "]" +
                         (shown ? " " : kBreak) + AddressText(block) + kBreak +
                         Small(Lifetime(block));
      text += Assumed(ObjectKind::Block, model_.BlockAssumptions(block));
      if (const std::string reuse = Reuse(BlockOf(block).reuses, shown, BlockOf(block).row);
          !reuse.empty()) {
        text += kBreak + Small(reuse);
      }
      rows += "<TR>" + Cell(text, "ALIGN=\"LEFT\"") + "</TR>";
    }
    Add(GivenBackNode(index), Where::Owned, Table(rows, true));
  }

  // ---- the bad access

  void AddStop() {
    if (!stop_) {
      return;
    }
    const trace::BadAccess& bad = *stop_;
    std::string what;
    std::string array;
    // The line to the array leaves from the side the index missed: before the first entry for an
    // index below 0 (the red box then stands left of the array), after the last one otherwise.
    std::string port;
    const std::string range =
        bad.length > 0 ? "indices run from 0 to " + std::to_string(bad.length - 1) : "it has none";
    if (bad.inGrid) {
      what = "row index " + std::to_string(bad.index) + " of " + Text(GridName(bad.object)) +
             "<BR/>which has " + Count(static_cast<std::size_t>(bad.length), "row", "rows") + " (" +
             range + ")<BR/>" + "row " + std::to_string(bad.index) + " would be at " +
             Hex(bad.address);
      array = RowArrayNode(bad.object);
      const auto ports = rowArrayPorts_.find(bad.object);
      if (ports != rowArrayPorts_.end()) {
        port = bad.index < 0 ? ports->second.first : ports->second.second;
      }
    } else {
      what = "element index " + std::to_string(bad.index) + " of " + Text(RowName(bad.object)) +
             "<BR/>which has " +
             Count(static_cast<std::size_t>(bad.length), "element", "elements") + " (" + range +
             ")<BR/>element " + std::to_string(bad.index) + " would be at " + Hex(bad.address);
      const Index block = model_.BlockAt(bad.object, moment_);
      array = BlockNode(block);
      const auto ports = blockPorts_.find(block);
      if (ports != blockPorts_.end()) {
        port = bad.index < 0 ? ports->second.first : ports->second.second;
      }
    }
    std::string text = "<B>out of range</B><BR/>" + what + "<BR/>asked for at " + Line(bad.line);
    if (Made(bad.stopLine) && bad.stopLine > 0) {
      text +=
          ", refused at " + Line(bad.stopLine) + Text(" (\"Out of index range\"): the run ends");
    }
    const std::string html =
        R"(<TABLE BORDER="2" CELLBORDER="0" CELLSPACING="0" CELLPADDING="6" COLOR=")" +
        std::string(kBadLine) + "\"><TR>" + Cell(text, Colour(kBadColour) + " " + Port("head")) +
        "</TR></TABLE>";
    Add("stop", Where::Outside, html);
    if (port.empty()) {
      return;
    }
    if (bad.index < 0) {
      Connect("stop", "head:e", array, Tie::Missed, port + ":w");
    } else {
      Connect(array, port + ":e", "stop", Tie::Missed);
    }
  }

  // ---- the title and the legend

  [[nodiscard]] std::string Title() const {
    std::string title = "traced-grid: the state after " + Line(moment_);
    if (model_.readToTheEnd()) {
      title += " of " + std::to_string(model_.lines());
    } else if (model_.lines() == moment_) {
      title += " (the trace is read no further)";
    } else {
      title += " (the trace read as far as " + Line(model_.lines()) + ")";
    }
    if (stop_ && Made(stop_->stopLine) && stop_->stopLine > 0) {
      title += ", stopped by an index out of range at " + Line(stop_->stopLine);
    } else if (stop_) {
      title += ": " + Line(stop_->line) + " asks for an index out of range";
    }
    return title;
  }

  void AddLegend() {
    const Used& used = picture_.used;
    std::string rows = R"(<TR><TD COLSPAN="2" ALIGN="LEFT"><B>legend</B></TD></TR>)";
    const auto entry = [&](const std::string& sample, const std::string& meaning) {
      rows += "<TR>" + sample + Cell(Text(meaning), "ALIGN=\"LEFT\"") + "</TR>";
    };
    const auto swatch = [](const char* colour, const std::string& word) {
      return Cell(word, "BORDER=\"1\" " + Colour(colour));
    };
    const auto line = [](const std::string& style, const char* colour, const std::string& end) {
      return Cell(end, R"(SIDES="B" BORDER="2" STYLE=")" + style + R"(" COLOR=")" + colour +
                           R"(" ALIGN="RIGHT" WIDTH="48")");
    };
    if (used.grid) {
      entry(swatch(kGridColour, "grid"), "blue: a grid (Array2D)");
    }
    if (used.row) {
      entry(swatch(kRowColour, "row"), "green: a row (Array1D), or a grid's array of rows");
    }
    if (used.block) {
      entry(swatch(kBlockColour, "int[n]"), "yellow: a row's storage, one cell per element");
    }
    if (used.gone) {
      entry(Cell("gone", R"(BORDER="1" STYLE="dashed" COLOR=")" + std::string(kGoneText) + "\" " +
                             Colour(kGoneColour)),
            "dashed, grey: destroyed or given back (the box says when)");
    }
    if (used.pointer) {
      // U+25B6, a black triangle pointing right: the arrowhead.
      entry(line("solid", "black", "\xE2\x96\xB6"),
            "arrow: a pointer; it holds the address of what it points to");
    }
    if (used.givenBack) {
      entry(line("dashed", kGoneText, ""),
            "dashed grey line, no arrowhead: what an object held and gave back (no pointer "
            "holds it)");
    }
    if (used.reuse) {
      entry(swatch(kReuseColour, "reuses"),
            "orange, \"reuses\": made at an address where an earlier object had lived");
    }
    if (used.missed) {
      entry(Cell("out of range",
                 R"(BORDER="1" COLOR=")" + std::string(kBadLine) + "\" " + Colour(kBadColour)),
            "red, \"out of range\": an access with a bad index, beside the array it missed");
      entry(line("dotted", kBadLine, ""), "dotted red line: the array the bad index missed");
    }
    if (used.assumed) {
      entry(Cell(Italic("assumed")),
            "assumed: the likeliest reading; the trace itself does not settle it");
    }
    if (used.unknown) {
      entry(Cell("<B>?</B>"), "?: a value the trace does not show");
    }
    Add("legend", Where::Outside,
        R"(<TABLE BORDER="1" CELLBORDER="0" CELLSPACING="4" CELLPADDING="2" COLOR="#999999">)" +
            rows + "</TABLE>");
  }

  const TraceModel& model_;
  LineNumber moment_;
  std::optional<trace::BadAccess> stop_;
  ActedOn actedOn_;
  Picture picture_;
  std::vector<Entry> grids_;
  std::vector<Entry> rowsOnTheirOwn_;
  std::map<Address, int> gridsAt_;
  std::map<Address, int> rowsAt_;
  // Where a line to a bad index leaves an array: the ports of its first and last entries drawn.
  std::map<Index, std::pair<std::string, std::string>> rowArrayPorts_;
  std::map<Index, std::pair<std::string, std::string>> blockPorts_;
};

// ---- Graphviz

// Graphviz's usual disciplines, but for writing: agwrite appends the DOT source to the
// std::string it is given in place of a FILE.
int AppendTo(void* text, const char* piece) {
  static_cast<std::string*>(text)->append(piece);
  return 0;
}
int NothingToFlush(void* /*text*/) { return 0; }
Agiodisc_t kWriteToString = {AgIoDisc.afread, AppendTo, NothingToFlush};

// Graphviz keeps a graph's subgraphs ordered by their ids, and its own id discipline makes a
// name's id the address of its interned copy: the clusters would come out in the order the heap
// happened to place their names. These ids are handed out in the order the objects are made
// instead, so that the same picture gives the same DOT and SVG whatever the allocator does.
// Named objects get even ids and anonymous ones (the edges) odd ids, as Graphviz's own do, from
// one count. Names are still interned in the graph, as Graphviz's own are: the writer reads the
// header of an interned string to tell an HTML-like name from a plain one, and the graph frees
// them all when it is closed.
class SequentialIds {
 public:
  explicit SequentialIds(Agraph_t* graph) : graph_(graph) {}

  IDTYPE Named(const char* name, bool create) {
    const auto found = ids_.find(name);
    if (found != ids_.end()) {
      return found->second;
    }
    if (!create) {
      return 0;
    }
    const IDTYPE id = Next() * 2;
    ids_.emplace(name, id);
    std::string copy = name;
    names_.emplace(id, agstrdup(graph_, copy.data()));
    return id;
  }
  IDTYPE Anonymous() { return Next() * 2 + 1; }
  // The interned name of an even id; null for an anonymous one.
  [[nodiscard]] char* Name(IDTYPE id) const {
    const auto found = names_.find(id);
    return found == names_.end() ? nullptr : found->second;
  }

 private:
  IDTYPE Next() { return ++count_; }
  Agraph_t* graph_;
  IDTYPE count_ = 0;
  std::unordered_map<std::string, IDTYPE> ids_;
  std::unordered_map<IDTYPE, char*> names_;
};

SequentialIds& IdsOf(void* state) { return *static_cast<SequentialIds*>(state); }

// Graphviz holds the state between open and close, as a void*.
void* OpenIds(Agraph_t* graph, Agdisc_t* /*discipline*/) {
  return new SequentialIds(graph);  // NOLINT(cppcoreguidelines-owning-memory): freed by CloseIds
}
long MapId(void* state, int /*kind*/, char* name, IDTYPE* id, int create) {
  if (name == nullptr) {
    *id = IdsOf(state).Anonymous();
    return 1;
  }
  *id = IdsOf(state).Named(name, create != 0);
  return *id != 0 ? 1 : 0;
}
// Graphviz asks for an id of its choosing only to read a graph, which this program never does.
long AllocId(void* /*state*/, int /*kind*/, IDTYPE /*id*/) { return 0; }
// A name stays interned until the graph is closed: a removed object's name may be asked again.
void FreeId(void* /*state*/, int /*kind*/, IDTYPE /*id*/) {}
char* PrintId(void* state, int /*kind*/, IDTYPE id) { return IdsOf(state).Name(id); }
void CloseIds(void* state) {
  delete &IdsOf(state);  // NOLINT(cppcoreguidelines-owning-memory): made by OpenIds
}
void RegisterId(void* /*state*/, int /*kind*/, void* /*object*/) {}

Agiddisc_t kSequentialIds = {OpenIds, MapId, AllocId, FreeId, PrintId, CloseIds, RegisterId};
Agdisc_t kToString = {&AgMemDisc, &kSequentialIds, &kWriteToString};

// This Graphviz takes every string as a char*, though it only reads it and keeps a copy of its
// own; these give it a writable copy instead of casting the const away.
void SetRaw(void* object, std::string name, char* value) {
  std::string none;
  agsafeset(object, name.data(), value, none.data());
}
void Set(void* object, std::string name, std::string value) {
  SetRaw(object, std::move(name), value.data());
}
void SetDefault(Agraph_t* graph, int kind, std::string name, std::string value) {
  agattr(graph, kind, name.data(), value.data());
}
// An HTML-like label; Graphviz keeps it apart from plain strings and quotes it as one.
void SetLabel(Agraph_t* graph, void* object, const std::string& html) {
  std::string text = html;
  char* label = agstrdup_html(graph, text.data());
  SetRaw(object, "label", label);
  agstrfree(graph, label);
}

// The Graphviz objects, each given back by its own function whatever happens: the render data,
// the layout and the graph at the end of each drawing, in that order; the context at exit.

struct ContextDeleter {
  void operator()(GVC_t* context) const { gvFreeContext(context); }
};
struct GraphDeleter {
  void operator()(Agraph_t* graph) const { agclose(graph); }
};
// Frees the layout of a graph it does not own; safe on a graph whose layout failed or never ran.
struct LayoutDeleter {
  GVC_t* context = nullptr;
  void operator()(Agraph_t* graph) const { gvFreeLayout(context, graph); }
};
struct RenderDataDeleter {
  void operator()(char* data) const { gvFreeRenderData(data); }
};

using GraphPtr = std::unique_ptr<Agraph_t, GraphDeleter>;

// One context for the whole process, however many pictures it draws: the text layout plugin of
// this Graphviz keeps a pointer to the last font name it measured, which lives in the context, so
// a second context, after the first is freed, makes it read freed memory.
GVC_t* Context() {
  static const std::unique_ptr<GVC_t, ContextDeleter> context(gvContext());
  if (!context) {
    throw std::runtime_error("Graphviz could not start");
  }
  return context.get();
}

GraphPtr BuildGraph(const Picture& picture) {
  std::string graphName = "traced_grid";
  GraphPtr graph(agopen(graphName.data(), Agdirected, &kToString));
  if (!graph) {
    throw std::runtime_error("Graphviz could not make a graph");
  }
  Agraph_t* root = graph.get();
  Set(root, "rankdir", "LR");
  Set(root, "fontname", "Helvetica-Bold");  // the title's; the clusters' own is plain
  Set(root, "labelloc", "t");
  Set(root, "nodesep", "0.3");
  // Plain text, not HTML-like: dot 2.43 loses part of an HTML-like graph label at every layout.
  Set(root, "label", picture.title);
  SetDefault(root, AGNODE, "fontname", "Helvetica");
  SetDefault(root, AGNODE, "shape", "plain");
  SetDefault(root, AGEDGE, "fontname", "Helvetica");

  Agraph_t* objects = nullptr;
  Agraph_t* owned = nullptr;
  const auto cluster = [&](Where where) -> Agraph_t* {
    Agraph_t*& made = where == Where::Objects ? objects : owned;
    if (made == nullptr) {
      std::string name = where == Where::Objects ? "cluster_objects" : "cluster_owned";
      made = agsubg(root, name.data(), 1);
      Set(made, "label",
          where == Where::Objects ? "grids and rows on their own"
                                  : "what they own: row arrays and storage");
      Set(made, "style", "rounded");
      Set(made, "color", "#999999");
      Set(made, "fontname", "Helvetica");
    }
    return made;
  };
  for (const Node& node : picture.nodes) {
    Agraph_t* where = node.where == Where::Outside ? root : cluster(node.where);
    std::string name = node.name;
    Agnode_t* made = agnode(where, name.data(), 1);
    SetLabel(root, made, node.html);
  }
  for (const Edge& edge : picture.edges) {
    std::string tail = edge.tail;
    std::string head = edge.head;
    Agnode_t* from = agnode(root, tail.data(), 0);
    Agnode_t* to = agnode(root, head.data(), 0);
    if (from == nullptr || to == nullptr) {
      std::string message = "a line between boxes that are not drawn: ";
      message += tail;
      message += " and ";
      message += head;
      throw std::logic_error(message);
    }
    Agedge_t* made = agedge(root, from, to, nullptr, 1);
    Set(made, "tailport", edge.tailPort);
    Set(made, "headport", edge.headPort);
    switch (edge.tie) {
      case Tie::Pointer:
        break;
      case Tie::GivenBack:
        Set(made, "style", "dashed");
        Set(made, "color", kGoneText);
        Set(made, "dir", "none");
        break;
      case Tie::Missed:
        Set(made, "style", "dotted");
        Set(made, "color", kBadLine);
        Set(made, "penwidth", "2");
        Set(made, "dir", "none");
        break;
    }
  }
  return graph;
}

}  // namespace

std::string Draw(const TraceModel& model, LineNumber moment, Format format) {
  if (moment < 0 || moment > model.lines()) {
    throw std::out_of_range("no moment after line " + std::to_string(moment) + " in a trace of " +
                            std::to_string(model.lines()) + " lines");
  }
  const Picture picture = PictureBuilder(model, moment).Build();
  GVC_t* context = Context();
  agreseterrors();
  const GraphPtr graph = BuildGraph(picture);

  if (format == Format::Dot) {
    std::string source;
    if (agwrite(graph.get(), &source) != 0) {
      throw std::runtime_error("Graphviz could not write the DOT source");
    }
    return source;
  }
  std::string engine = "dot";
  std::string svgFormat = "svg";
  const std::unique_ptr<Agraph_t, LayoutDeleter> layout(graph.get(), LayoutDeleter{context});
  if (gvLayout(context, layout.get(), engine.data()) != 0) {
    throw std::runtime_error("Graphviz could not lay out the diagram");
  }
  char* data = nullptr;
  unsigned int size = 0;
  const int rendered = gvRenderData(context, layout.get(), svgFormat.data(), &data, &size);
  const std::unique_ptr<char, RenderDataDeleter> svg(data);
  if (rendered != 0 || !svg) {
    throw std::runtime_error("Graphviz could not render the SVG");
  }
  // A label Graphviz could not read is drawn as its raw text, with only a message on standard
  // error: a picture that says something else than it should is a failure too.
  if (agerrors() >= AGERR) {
    throw std::runtime_error("Graphviz reported an error drawing the diagram");
  }
  return {svg.get(), size};
}

}  // namespace draw

#include "diagram.h"

#include <graphviz/cgraph.h>
#include <graphviz/gvc.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace draw {
namespace {

using trace::Block;
using trace::Grid;
using trace::Hex;
using trace::Row;
using trace::TraceModel;

// Long arrays are drawn by their ends: the first and last kEnds entries, and one "... N more"
// entry between, once there are more than kMostShown.
constexpr std::size_t kMostShown = 10;
constexpr std::size_t kEnds = 4;

// The indices of an array of `count` entries that are drawn; kElided marks the elided stretch.
constexpr std::size_t kElided = SIZE_MAX;
std::vector<std::size_t> ShownIndices(std::size_t count) {
  std::vector<std::size_t> shown;
  for (std::size_t i = 0; i < count; ++i) {
    if (count <= kMostShown || i < kEnds || i >= count - kEnds) {
      shown.push_back(i);
    } else if (i == kEnds) {
      shown.push_back(kElided);
    }
  }
  return shown;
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
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string Line(int number) { return "line " + std::to_string(number); }

// Colours: one for each kind of object, grey for what is gone, red for the bad access.
constexpr const char* kGridColour = "#cfe2f3";
constexpr const char* kRowColour = "#d9ead3";
constexpr const char* kBlockColour = "#fff2cc";
constexpr const char* kGoneColour = "#eeeeee";
constexpr const char* kGoneText = "#777777";
constexpr const char* kBadColour = "#f4cccc";
constexpr const char* kReuseColour = "#fce5cd";

std::string Cell(const std::string& content, const std::string& attributes = "") {
  return "<TD" + (attributes.empty() ? "" : " " + attributes) + ">" + content + "</TD>";
}

std::string Header(const std::string& content, const std::string& colour, int columns) {
  return "<TR>" +
         Cell(content, "COLSPAN=\"" + std::to_string(columns) + "\" BGCOLOR=\"" + colour + "\"") +
         "</TR>";
}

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

std::string Small(const std::string& text) {
  return "<FONT POINT-SIZE=\"10\">" + Text(text) + "</FONT>";
}

// Graphviz's usual disciplines, but for writing: agwrite appends the DOT source to the
// std::string it is given in place of a FILE.
int AppendTo(void* text, const char* piece) {
  static_cast<std::string*>(text)->append(piece);
  return 0;
}
int NothingToFlush(void* /*text*/) { return 0; }
Agiodisc_t kWriteToString = {AgIoDisc.afread, AppendTo, NothingToFlush};
Agdisc_t kToString = {&AgMemDisc, &AgIdDisc, &kWriteToString};

// This Graphviz takes every string as a char*, though it only reads it and keeps a copy of its
// own; these give it a writable copy instead of casting the const away.
// `value` may be one of Graphviz's own strings, such as an HTML-like label from agstrdup_html.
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

// The Graphviz objects, released in the right order whatever happens.
struct ContextDeleter {
  void operator()(GVC_t* context) const { gvFreeContext(context); }
};
struct GraphDeleter {
  void operator()(Agraph_t* graph) const { agclose(graph); }
};

class DiagramBuilder {
 public:
  DiagramBuilder(const TraceModel& model, Agraph_t* graph) : model_(model), graph_(graph) {
    std::string stack = "cluster_stack";
    std::string heap = "cluster_heap";
    stack_ = agsubg(graph_, stack.data(), 1);
    heap_ = agsubg(graph_, heap.data(), 1);
    Set(stack_, "label", "the driver's objects (automatic)");
    Set(heap_, "label", "heap");
  }

  void Build() {
    for (std::size_t grid = 0; grid < model_.grids().size(); ++grid) {
      AddGrid(grid);
    }
    for (std::size_t row = 0; row < model_.rows().size(); ++row) {
      if (!model_.rows()[row].grid) {
        AddRowOnItsOwn(row);
      }
    }
  }

 private:
  // An HTML-like label; Graphviz keeps it apart from plain strings and quotes it as one.
  void SetLabel(Agnode_t* node, const std::string& html) {
    std::string text = html;
    char* label = agstrdup_html(graph_, text.data());
    SetRaw(node, "label", label);
    agstrfree(graph_, label);
  }

  Agnode_t* Node(Agraph_t* where, const std::string& name, const std::string& html) {
    std::string id = name;
    Agnode_t* node = agnode(where, id.data(), 1);
    Set(node, "shape", "plain");
    SetLabel(node, html);
    return node;
  }

  Agedge_t* Edge(Agnode_t* from, const std::string& port, Agnode_t* to, bool gone) {
    Agedge_t* edge = agedge(graph_, from, to, nullptr, 1);
    Set(edge, "tailport", port);
    if (gone) {
      Set(edge, "style", "dashed");
      Set(edge, "color", kGoneText);
    }
    return edge;
  }

  static bool Gone(const std::optional<int>& endedAt) { return endedAt.has_value(); }

  // The bad access of the out-of-range stop, when it was made on this grid or row.
  [[nodiscard]] const trace::BadAccess* BadAccessOn(bool inGrid, std::size_t object) const {
    const auto& stop = model_.stop();
    if (stop && stop->inGrid == inGrid && stop->object == object) {
      return &*stop;
    }
    return nullptr;
  }

  void AddGrid(std::size_t index) {
    const Grid& grid = model_.grids()[index];
    const bool gone = Gone(grid.destroyedAt);
    std::string rows =
        // A whole line in bold: SVG viewers drop a space where the font changes within a line.
        Header("<B>Array2D grid</B><BR/>at " + Hex(grid.address) +
                   (gone ? "<BR/>destroyed at " + Line(*grid.destroyedAt) : ""),
               gone ? kGoneColour : kGridColour, 2);
    rows += "<TR>" + Cell("arr2", "ALIGN=\"LEFT\"") + Cell(Hex(grid.firstRow), "PORT=\"arr2\"") +
            "</TR>";
    rows += "<TR>" + Cell("len2", "ALIGN=\"LEFT\"") + Cell(std::to_string(grid.rowCount)) + "</TR>";
    Agnode_t* node = Node(stack_, "grid" + std::to_string(index), Table(rows, gone));
    Agnode_t* array = AddRowArray(index);
    Edge(node, "arr2", array, gone);
  }

  Agnode_t* AddRowArray(std::size_t index) {
    const Grid& grid = model_.grids()[index];
    const bool gone = Gone(grid.destroyedAt);
    const trace::BadAccess* bad = BadAccessOn(true, index);
    std::string header = "<B>Array1D[" + std::to_string(grid.rowCount) +
                         "], one block of rows</B><BR/>at " + Hex(grid.firstRow) + "<BR/>" +
                         Small("rows " + std::to_string(grid.rowSize) + " bytes apart");
    if (grid.rowCount < 2) {
      header += "<BR/>" + Small("row 1 would be at " + Hex(grid.firstRow + grid.rowSize));
    }
    if (gone) {
      header += "<BR/>given back at " + Line(*grid.destroyedAt);
    }
    std::string rows = Header(header, gone ? kGoneColour : kRowColour, 4);
    const auto badRow = [&] {
      return "<TR>" +
             Cell("[" + std::to_string(bad->index) + "]",
                  "BGCOLOR=\"" + std::string(kBadColour) + "\"") +
             Cell("would be at " + Hex(bad->address),
                  "BGCOLOR=\"" + std::string(kBadColour) + "\"") +
             Cell("out of range<BR/>" + Small(Line(bad->line)),
                  R"(COLSPAN="2" BGCOLOR=")" + std::string(kBadColour) + "\"") +
             "</TR>";
    };
    if (bad != nullptr && bad->index < 0) {
      rows += badRow();
    }
    std::vector<std::pair<std::size_t, std::string>> ports;  // row and the port its arrow leaves
    for (const std::size_t j : ShownIndices(grid.rows.size())) {
      if (j == kElided) {
        rows += "<TR>" +
                Cell("... " + std::to_string(grid.rows.size() - 2 * kEnds) + " more rows",
                     "COLSPAN=\"4\"") +
                "</TR>";
        continue;
      }
      const std::size_t rowIndex = grid.rows[j];
      const Row& row = model_.rows()[rowIndex];
      const std::string port = "r" + std::to_string(j);
      rows += "<TR>" + Cell("[" + std::to_string(j) + "]") + Cell("row at " + Hex(row.address)) +
              Cell("len1 " + std::to_string(row.length)) + Cell("arr1", "PORT=\"" + port + "\"") +
              "</TR>";
      ports.emplace_back(rowIndex, port);
    }
    if (bad != nullptr && bad->index >= 0) {
      rows += badRow();
    }
    Agnode_t* node = Node(heap_, "rows" + std::to_string(index), Table(rows, gone));
    for (const auto& [rowIndex, port] : ports) {
      AddStorageOf(rowIndex, node, port);
    }
    return node;
  }

  void AddRowOnItsOwn(std::size_t index) {
    const Row& row = model_.rows()[index];
    const bool gone = Gone(row.destroyedAt);
    std::string rows = Header("<B>Array1D row</B><BR/>at " + Hex(row.address) +
                                  (gone ? "<BR/>destroyed at " + Line(*row.destroyedAt) : ""),
                              gone ? kGoneColour : kRowColour, 2);
    const Block& storage = model_.blocks()[row.block];
    rows += "<TR>" + Cell("arr1", "ALIGN=\"LEFT\"") +
            Cell(storage.address ? Hex(*storage.address) : "?", "PORT=\"arr1\"") + "</TR>";
    rows += "<TR>" + Cell("len1", "ALIGN=\"LEFT\"") + Cell(std::to_string(row.length)) + "</TR>";
    Agnode_t* node = Node(stack_, "row" + std::to_string(index), Table(rows, gone));
    AddStorageOf(index, node, "arr1");
  }

  // A row's current block, and the blocks it gave back before, each with an arrow from `port`.
  void AddStorageOf(std::size_t rowIndex, Agnode_t* from, const std::string& port) {
    const Row& row = model_.rows()[rowIndex];
    for (const std::size_t block : row.released) {
      Edge(from, port, BlockNode(block), true);
    }
    Edge(from, port, BlockNode(row.block), Gone(model_.blocks()[row.block].releasedAt));
  }

  [[nodiscard]] std::string Owner(const Block& block) const {
    const Row& row = model_.rows()[block.row];
    if (row.grid) {
      return "row " + std::to_string(row.indexInGrid);
    }
    return "the row at " + Hex(row.address);
  }

  Agnode_t* BlockNode(std::size_t index) {
    const std::string name = "block" + std::to_string(index);
    std::string id = name;
    if (Agnode_t* drawn = agnode(heap_, id.data(), 0)) {
      return drawn;
    }
    const Block& block = model_.blocks()[index];
    const bool gone = Gone(block.releasedAt);
    const trace::BadAccess* bad = BadAccessOn(false, block.row);
    if (gone || model_.rows()[block.row].block != index) {
      bad = nullptr;  // a bad access lands in the row's current storage
    }
    const std::vector<std::size_t> shown = ShownIndices(static_cast<std::size_t>(block.length));
    const int columns = static_cast<int>(shown.size()) + (bad != nullptr ? 1 : 0);

    std::string header =
        "<B>int[" + std::to_string(block.length) + "] storage of " + Owner(block) + "</B><BR/>";
    header += block.address ? "at " + Hex(*block.address)
                            : std::string("address not in the trace (no element of it is used)");
    if (gone) {
      const bool resized = model_.rows()[block.row].block != index;
      header += (resized ? "<BR/>given back by Setlen at " : "<BR/>given back by ~Array1D at ") +
                Line(*block.releasedAt);
    }
    std::string rows = Header(header, gone ? kGoneColour : kBlockColour, std::max(columns, 1));
    if (block.reuses) {
      const Block& earlier = model_.blocks()[*block.reuses];
      rows += Header(
          "reuses the block " + Owner(earlier) + " gave back at " + Line(*earlier.releasedAt),
          kReuseColour, std::max(columns, 1));
    }

    std::string cells;
    const auto badCell = [&] {
      return Cell(
          "[" + std::to_string(bad->index) + "]<BR/>out of range<BR/>" + Small(Hex(bad->address)),
          "BGCOLOR=\"" + std::string(kBadColour) + "\"");
    };
    if (bad != nullptr && bad->index < 0) {
      cells += badCell();
    }
    for (const std::size_t i : shown) {
      if (i == kElided) {
        cells += Cell("... " + std::to_string(static_cast<std::size_t>(block.length) - 2 * kEnds) +
                      " more");
        continue;
      }
      const auto element = static_cast<std::int32_t>(i);
      const auto value = block.values.find(element);
      std::string content = "[" + std::to_string(i) + "]<BR/><B>" +
                            (value == block.values.end() ? "?" : std::to_string(value->second)) +
                            "</B>";
      if (block.address) {
        content += "<BR/>" + Small(Hex(*block.address + i * trace::kElementSize));
      }
      cells += Cell(content);
    }
    if (bad != nullptr && bad->index >= 0) {
      cells += badCell();
    }
    if (cells.empty()) {
      cells = Cell("no elements");
    }
    rows += "<TR>" + cells + "</TR>";
    Agnode_t* node = Node(heap_, name, Table(rows, gone));
    if (block.reuses) {
      Agedge_t* edge = agedge(graph_, node, BlockNode(*block.reuses), nullptr, 1);
      Set(edge, "style", "dotted");
      Set(edge, "arrowhead", "none");
      Set(edge, "label", "same address");
      Set(edge, "fontsize", "10");
      Set(edge, "constraint", "false");
    }
    return node;
  }

  const TraceModel& model_;
  Agraph_t* graph_;
  Agraph_t* stack_ = nullptr;
  Agraph_t* heap_ = nullptr;
};

std::string Title(const TraceModel& model, const trace::ReadSummary& read) {
  std::string title = "traced-grid: the state after line " + std::to_string(model.shownLine()) +
                      " of " + std::to_string(read.linesRead);
  if (model.stop()) {
    title += ", stopped by an index out of range";
  }
  return title + "\n? marks a value the trace does not show";
}

}  // namespace

std::string Draw(const TraceModel& model, const trace::ReadSummary& read, Format format) {
  const std::unique_ptr<GVC_t, ContextDeleter> context(gvContext());
  std::string graphName = "traced_grid";
  const std::unique_ptr<Agraph_t, GraphDeleter> graph(
      agopen(graphName.data(), Agdirected, &kToString));
  Set(graph.get(), "rankdir", "LR");
  Set(graph.get(), "fontname", "Helvetica");
  Set(graph.get(), "labelloc", "t");
  Set(graph.get(), "label", Title(model, read));
  SetDefault(graph.get(), AGNODE, "fontname", "Helvetica");
  SetDefault(graph.get(), AGEDGE, "fontname", "Helvetica");

  DiagramBuilder(model, graph.get()).Build();

  if (format == Format::Dot) {
    std::string source;
    if (agwrite(graph.get(), &source) != 0) {
      throw std::runtime_error("Graphviz could not write the DOT source");
    }
    return source;
  }
  std::string engine = "dot";
  std::string svgFormat = "svg";
  if (gvLayout(context.get(), graph.get(), engine.data()) != 0) {
    throw std::runtime_error("Graphviz could not lay out the diagram");
  }
  char* data = nullptr;
  unsigned int size = 0;
  const int rendered = gvRenderData(context.get(), graph.get(), svgFormat.data(), &data, &size);
  std::string svg = rendered == 0 && data != nullptr ? std::string(data, size) : std::string();
  gvFreeRenderData(data);
  gvFreeLayout(context.get(), graph.get());
  if (rendered != 0) {
    throw std::runtime_error("Graphviz could not render the SVG");
  }
  return svg;
}

}  // namespace draw

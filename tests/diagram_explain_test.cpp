// Every line of a trace in words, and the page that steps through them. The traces come from
// drivers of the kind a learner writes against src/arrays.h, run in a child process (some of them
// stop at a bad index); what each sentence must say is given as facts about the trace itself:
// the role it names, the addresses it prints (taken from the trace's own lines), the index, the
// length, the line it refers to, and which objects the line acts on. Not whole fixed sentences:
// the wording may change, the facts may not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <iostream>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "arrays.h"
#include "child_process.h"
#include "explain.h"
#include "page.h"
#include "trace_input.h"
#include "trace_lines.h"
#include "trace_model.h"
#include "trace_text.h"

namespace {

using trace::Index;
using trace::kNone;
using trace::LineNumber;

// ---------------------------------------------------------------------------------------------
// The drivers.

void Store(Array2D& grid, int k, int p, int value) {
  std::printf("-  k:%d   p:%d   cnt:%d\n", k, p, value);
  grid[k][p] = value;
  std::printf("=\n");
}

void Store(Array1D& row, int p, int value) {
  std::printf("-  k:0   p:%d   cnt:%d\n", p, value);
  row[p] = value;
  std::printf("=\n");
}

void RowsOnTheirOwn() {
  Array1D a(2);
  Array1D b(3);
  Store(a, 1, 7);
  b.Setlen(5);
  Store(b, 4, 9);
  const int read = a[1];
  std::printf("printf   arr[0][1]   :  %d\n\n", read);
}

void TwoGrids() {
  Array2D a(2, 2);
  Array2D b(3, 1);
  Store(a, 1, 0, 5);
  Store(b, 2, 0, 6);
  const int read = b[2][0];
  std::cout << "cout     arr[2][0]   :  " << read << std::endl;
}

void GridStop() {
  Array2D grid(3, 2);
  Store(grid, 0, 1, 1);
  Store(grid, 3, 0, 2);  // one row past the end
}

void RowStop() {
  Array2D grid(2, 2);
  Array1D row(3);
  Store(row, 0, 1);
  Store(row, -1, 2);  // one element before the start
}

void NewDelete() {
  auto* a = new Array2D(2, 2);
  auto* b = new Array2D(2, 2);
  Store(*a, 0, 0, 1);
  delete a;  // the first made goes first: b's use after it settles that
  Store(*b, 1, 1, 2);
  delete b;
}

void ResizeAgain() {
  Array1D row(4);
  Store(row, 3, 1);
  row.Setlen(4);
  row.Setlen(4);  // most likely where the block given back by the first re-size was
  Store(row, 0, 2);
}

void OwnLines() {
  std::printf("my grid:\n");
  Array2D grid(1, 2);
  std::printf("writing </script><!-- & \"quoted\"\n");
  Store(grid, 0, 1, 3);
}

void UnfinishedGrid() {
  try {
    const Array2D grid(2, -1);  // the first re-size fails: the rows go, the grid is never made
  } catch (const std::bad_array_new_length&) {
    std::printf("the grid could not be made\n");
  }
}

void StaticAfterStop() {
  static Array1D kept(1);
  Array1D row(2);
  Store(row, 2, 1);  // past the end: std::exit still destroys the static row
}

void RowsOfAnArray() {
  auto* rows = new Array1D[3];
  rows[1].Setlen(2);  // three rows alike: the trace cannot say which was re-sized
  Store(rows[1], 1, 4);
  delete[] rows;
}

void Read(Array1D& row, int p) {
  const int read = row[p];
  std::printf("printf   arr[0][%d]   :  %d\n\n", p, read);
}

void ResizeLosesAValue() {
  Array1D row(3);
  Store(row, 1, 5);
  row.Setlen(5);  // fresh zeroed elements: the 5 went with the old block
  Read(row, 1);
}

void KeptReference() {
  Array2D grid(2, 2);
  Store(grid, 1, 1, 4);
  int& kept = grid[1][1];
  kept = 9;  // a store that prints nothing
  const int read = grid[1][1];
  std::printf("printf   arr[1][1]   :  %d\n\n", read);
}

void KeptValueOlderThanAStore() {
  Array2D grid(2, 2);
  Store(grid, 0, 1, 5);
  const int kept = grid[0][1];
  Store(grid, 0, 1, 9);
  std::printf("printf   arr[0][1]   :  %d\n\n", kept);  // 5, kept from before the store of 9
}

void KeptRowReSizedAfterAnotherIsUsed() {
  Array2D grid(2, 2);
  Array1D& first = grid[0];
  const int read = grid[1][1];
  std::printf("printf   arr[1][1]   :  %d\n\n", read);
  first.Setlen(5);  // which row is re-sized is a guess, and so is what each row gives back after
}

void SumPrintedUnderOneLabel() {
  Array2D grid(2, 2);
  Store(grid, 0, 0, 1);
  Store(grid, 0, 1, 2);
  std::printf("printf   arr[0][0]   :  %d\n\n", grid[0][0] + grid[0][1]);
}

void FirstValuesSeenOnRead() {
  Array1D row(2);
  int& kept = row[0];
  kept = 7;  // never shown as a store: the read shows 7 first
  Read(row, 0);
  Read(row, 1);  // never written: 0, as the constructor made it
}

void DeleteTheFirstOfTwo() {
  auto* small = new Array2D(2, 2);
  // Never deleted; reachable from here until the end, so it is no leak.
  static auto* const kLarge = new Array2D(3, 3);
  static_cast<void>(kLarge);
  delete small;  // the trace ends with two rows' lines: fewer than the larger grid has
}

void StaticGridAndAStop() {
  static Array2D kept(2, 2);
  Array2D grid(2, 2);
  Store(grid, 0, 0, 1);
  Store(kept, 5, 0, 1);  // past the end: std::exit destroys only the static grid
}

void RowOfAGridResized() {
  Array2D grid(3, 2);
  grid[2].Setlen(6);
  Store(grid, 2, 5, 1);
}

void ScopedGridThenAStop() {
  { const Array2D gone(1, 1); }
  Array2D grid(2, 1);
  Store(grid, 2, 0, 1);  // one row past the end
}

void ControlBytesInOwnOutput() {
  Array1D row(1);
  // An OSC title, BEL, colour escapes, a bare CR, DEL and a tab: a terminal would act on each.
  std::printf("\x1b]0;title\x07 red \x1b[31mX\x1b[0m\rover\x7f tab\there\n");
  Store(row, 0, 1);
}

struct Driver {
  const char* name;
  void (*body)();
};

const std::vector<Driver>& Drivers() {
  static const std::vector<Driver> drivers = {
      {"RowsOnTheirOwn", RowsOnTheirOwn},
      {"TwoGrids", TwoGrids},
      {"GridStop", GridStop},
      {"RowStop", RowStop},
      {"NewDelete", NewDelete},
      {"ResizeAgain", ResizeAgain},
      {"OwnLines", OwnLines},
      {"UnfinishedGrid", UnfinishedGrid},
      {"StaticAfterStop", StaticAfterStop},
      {"RowsOfAnArray", RowsOfAnArray},
      {"ResizeLosesAValue", ResizeLosesAValue},
      {"KeptReference", KeptReference},
      {"KeptValueOlderThanAStore", KeptValueOlderThanAStore},
      {"KeptRowReSizedAfterAnotherIsUsed", KeptRowReSizedAfterAnotherIsUsed},
      {"SumPrintedUnderOneLabel", SumPrintedUnderOneLabel},
      {"FirstValuesSeenOnRead", FirstValuesSeenOnRead},
      {"DeleteTheFirstOfTwo", DeleteTheFirstOfTwo},
      {"StaticGridAndAStop", StaticGridAndAStop},
      {"RowOfAGridResized", RowOfAGridResized},
      {"ScopedGridThenAStop", ScopedGridThenAStop},
      {"ControlBytesInOwnOutput", ControlBytesInOwnOutput},
  };
  return drivers;
}

[[maybe_unused]] const bool kRegistered = [] {
  for (const Driver& driver : Drivers()) {
    RegisterChildBody(std::string("explain.") + driver.name, driver.body);
  }
  return true;
}();

// A driver's trace, or the demonstration's, read and explained.
struct Explained {
  explicit Explained(std::string trace, std::shared_ptr<const trace::Recording> recording = nullptr)
      : text(std::move(trace)), source(text), input(source) {
    model.emplace(trace::TraceModel::Read(
        input, std::nullopt, trace::TraceModel::Keep::ObjectsAndMeanings, std::move(recording)));
    explainer = std::make_unique<explain::Explainer>(*model, input);
    lines = SplitLines(text);
  }
  std::string text;
  trace::TextSource source;
  trace::TraceInput input;
  std::optional<trace::TraceModel> model;
  std::unique_ptr<explain::Explainer> explainer;
  std::vector<std::string> lines;
};

const Explained& TraceOf(const std::string& driver) {
  static std::vector<std::pair<std::string, std::unique_ptr<Explained>>> cache;
  for (const auto& [name, explained] : cache) {
    if (name == driver) {
      return *explained;
    }
  }
  std::string out;
  if (driver == "Demonstration") {
    out = RunProgram(TRACED_GRID_EXECUTABLE, Destination::Pipe).out;
  } else {
    const ChildResult child = RunInChild(Destination::Pipe, "explain." + driver);
    EXPECT_TRUE(child.exited) << driver;
    out = child.out;
  }
  cache.emplace_back(driver, std::make_unique<Explained>(out));
  return *cache.back().second;
}

// ---------------------------------------------------------------------------------------------
// Facts about a sentence.

// Word `word` (from 0) of trace line `line` (from 1), words being what spaces separate.
std::string WordOf(const Explained& trace, int line, int word) {
  std::istringstream words(trace.lines.at(static_cast<std::size_t>(line - 1)));
  std::string found;
  for (int i = 0; i <= word; ++i) {
    if (!(words >> found)) {
      ADD_FAILURE() << "line " << line << " has no word " << word;
      return "";
    }
  }
  return found;
}

// `fact` with each "@L.W" (word W of line L, an address) replaced by that address, or by the
// address D bytes from it for "@L.W+D" or "@L.W-D".
std::string Expand(const Explained& trace, const std::string& fact) {
  std::string expanded;
  for (std::size_t at = 0; at < fact.size();) {
    if (fact[at] != '@') {
      expanded += fact[at++];
      continue;
    }
    std::size_t end = at + 1;
    const auto number = [&] {
      const std::size_t start = end;
      while (end < fact.size() && fact[end] >= '0' && fact[end] <= '9') {
        ++end;
      }
      return std::stoi(fact.substr(start, end - start));
    };
    const int line = number();
    ++end;  // the dot
    const int word = number();
    // As the trace's reader holds addresses: 64 bits, whatever the build.
    trace::Address address = std::stoull(WordOf(trace, line, word), nullptr, 16);
    if (end < fact.size() && (fact[end] == '+' || fact[end] == '-')) {
      const bool plus = fact[end++] == '+';
      const auto bytes = static_cast<trace::Address>(number());
      address = plus ? address + bytes : address - bytes;
    }
    expanded += trace::Hex(address);
    at = end;
  }
  return expanded;
}

// What a line's sentence names as acted on: "grid A", "array A" (a grid's row array), "row A",
// "block A", "unshown R" (a block whose address the trace never shows, held by the row at R),
// "stop", and "element S I of A" for an element handed out (S = E), written (W) or read (V).
std::set<std::string> ActedOn(const Explained& trace, const std::vector<explain::Reference>& refs) {
  const trace::TraceModel& model = *trace.model;
  const auto block = [&](Index b) {
    const trace::Block& it = model.blocks().at(b);
    return it.address ? "block " + trace::Hex(*it.address)
                      : "unshown " + trace::Hex(model.rows().at(it.row).address);
  };
  std::set<std::string> named;
  for (const explain::Reference& ref : refs) {
    switch (ref.slot) {
      case 'G':
      case 'Z':
        named.insert("grid " + trace::Hex(model.grids().at(ref.index).address));
        break;
      case 'A':
        named.insert("array " + trace::Hex(model.grids().at(ref.index).firstRow));
        break;
      case 'R':
      case 'H':
      case 'Y':
        named.insert("row " + trace::Hex(model.rows().at(ref.index).address));
        break;
      case 'B':
      case 'X':
        named.insert(block(ref.index));
        break;
      case 'S':
        named.insert("stop");
        break;
      case 'E':
      case 'W':
      case 'V':
        named.insert(std::string("element ") + ref.slot + " " + std::to_string(ref.element) +
                     " of " + block(ref.block).substr(6));
        break;
      default:
        break;  // named, but not acted on
    }
  }
  return named;
}

// Whether `text` holds a byte that a terminal acts on instead of showing, a line end aside.
bool HasControl(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\n') || byte == 0x7F;
  });
}

struct LineFacts {
  const char* driver;
  int line;
  std::vector<std::string> says;     // each in the sentence (with its addresses expanded)
  std::vector<std::string> never;    // none of these in it
  std::vector<std::string> actedOn;  // exactly what the line acts on (see ActedOn)
  // When not 0: the facts are of memory handed out again, at the address that is this word of the
  // line. Whether the allocator hands a freed block out again at once depends on the build (under
  // AddressSanitizer, or on 32 bits, it may not), so they are checked only when an earlier line of
  // the run shows that address too.
  int reusedWord = 0;
  // The line's object is one that the trace leaves open among several: what the sentence must say
  // is that it is taken, not which one the model takes, so actedOn is not checked.
  bool leftOpen = false;
};

// Row, block and grid addresses are words of the lines that print them: a row's object line
// "this ROW <word>1 arr1 : BLOCK" (words 1 and 5), a grid's "this2 GRID <word>2 arr2 : ROW0 ROW1"
// (1, 5, 6), an access "operator[.] ADDRESS INDEX ..." (1).
// How far apart the rows of a grid are in this build, as the sentences say it.
const std::string kRowBytes = std::to_string(sizeof(Array1D)) + " bytes";

// What a sentence says of a line that the model had to take one way among several.
const std::string kTaken = "taken to be this one";
const std::string kUnsettled = "does not settle";

const std::vector<LineFacts>& Facts() {
  static const std::vector<LineFacts> facts = {
      // The demonstration: a 4 x 4 grid, its corner written, one element read twice.
      {"Demonstration",
       1,
       {"Row 0", "constructed", "no elements", "prints its length", "a grid still being made",
        "members are made before a constructor's body runs", "before the grid prints anything",
        "line 9"},
       // The grid's address and its rows are not shown before its own lines.
       {"Row 1", "count line", "@10.1", "4 rows"},
       {"row @2.1", "block @2.5"}},
      {"Demonstration",
       2,
       {"Row 0", "@2.1", "@2.5", "no elements"},
       {"value-initialises"},
       {"row @2.1", "block @2.5"}},
      {"Demonstration",
       9,
       {"A grid is constructed", "4 rows", "made before this body ran", "lines 1 to 8"},
       {"@10.1"},
       {"grid @10.1"}},
      {"Demonstration",
       10,
       {"@10.1", "@10.5", "@10.6", kRowBytes},
       {},
       {"grid @10.1", "array @10.5"}},
      {"Demonstration",
       11,
       {"row 0", "4 elements", "Setlen", "fresh storage, every element of it 0",
        "MakeArray value-initialises them", "gives back its block for no elements at @2.5",
        "line 17"},
       {"row 1", "@17.1", "values stored"},
       {"row @2.1", "block @2.5", "block @17.1"}},
      {"Demonstration",
       12,
       {"row 1", "@4.5", "line 25"},
       {"row 0"},
       {"row @4.1", "block @4.5", "block @25.1"}},
      {"Demonstration",
       13,
       {"row 2", "@6.5", "never shows the new block"},
       {"on line"},
       {"row @6.1", "block @6.5", "unshown @6.1"}},
      // The block's address comes at line 17: the sentence names the block, not the address.
      {"Demonstration",
       15,
       {"store 0", "element 0 of row 0", "in its block, whose address the trace has not shown yet",
        "line 18"},
       {"@17.1"},
       {"block @17.1"}},
      {"Demonstration",
       16,
       {"returns a reference to its row 0", "@16.1", "4 rows"},
       {"row 1", "hands out"},
       {"row @16.1"}},
      {"Demonstration",
       17,
       {"Row 0 returns a reference to element 0", "4 elements", "@17.1", "first line to show"},
       {"given back before"},
       {"block @17.1", "element E 0 of @17.1"}},
      {"Demonstration",
       21,
       {"Row 0 returns a reference to element 1", "@21.1", "@17.1"},
       {"first line"},
       {"block @17.1", "element E 1 of @17.1"}},
      {"Demonstration",
       25,
       {"Row 1", "@25.1", "first line to show",
        "this memory was given back before, as the block that row 0 gave back at line 11",
        "the allocator may reuse memory"},
       {"hands out"},
       {"block @25.1", "element E 0 of @25.1"},
       1},
      {"Demonstration",
       30,
       {"element 1 of row 1", "now holds 3", "@25.1"},
       {"row 0"},
       {"block @25.1", "element W 1 of @25.1"}},
      {"Demonstration", 31, {"rule"}, {"row"}, {}},
      {"Demonstration",
       34,
       {"printf", "the value 3", "element 1 of row 1", "the value stored there at line 30"},
       {"changed", "first value"},
       {"block @25.1", "element V 1 of @25.1"}},
      {"Demonstration", 35, {"empty line"}, {}, {}},
      {"Demonstration",
       38,
       {"std::cout", "the value 3", "as read there before, at line 34"},
       {},
       {"block @25.1", "element V 1 of @25.1"}},
      {"Demonstration",
       40,
       {"The grid at @10.1 is destroyed", "prints this line in its body", "its member arr2",
        "its 4 rows from the last to the first (lines 41 to 44)", "then releases the row array"},
       {kTaken, kUnsettled},
       {"grid @10.1"}},
      {"Demonstration",
       41,
       {"Row 3, at @8.1, is destroyed", "from the last to the first",
        "as the elements of an array are destroyed",
        "prints this line in its body, before its member arr1 gives back",
        "whose address the trace never shows"},
       {"Row 0", "row array at", kTaken},
       {"row @8.1", "unshown @8.1"}},
      {"Demonstration",
       43,
       {"Row 1, at @4.1, is destroyed", "@25.1"},
       {"row array at"},
       {"row @4.1", "block @25.1"}},
      {"Demonstration",
       44,
       {"Row 0, at @2.1, is destroyed", "@17.1", "the last to go",
        "the row array at @10.5 is released after it"},
       {},
       {"row @2.1", "block @17.1", "array @10.5"}},

      // Rows on their own: named by their addresses; a re-size settled by the access after it.
      {"RowsOnTheirOwn",
       1,
       {"A row is constructed", "2 elements", "prints its length"},
       {"grid", "@2.1"},
       {"row @2.1", "block @2.5"}},
      {"RowsOnTheirOwn",
       2,
       {"The row is at @2.1", "2 elements at @2.5", "every element 0 to start with",
        "MakeArray value-initialises them"},
       {},
       {"row @2.1", "block @2.5"}},
      {"RowsOnTheirOwn",
       8,
       {"The row at @4.1 is re-sized to 5 elements", "fresh storage",
        "gives back its block for 3 elements at @4.5",
        "nothing is copied over, so the values stored in the old elements are gone", "line 10"},
       {"@2.1", "taken to be"},
       {"row @4.1", "block @4.5", "block @10.1-16"}},
      {"RowsOnTheirOwn",
       13,
       {"printf", "7", "element 1 of the row at @2.1", "line 7"},
       {},
       {"block @2.5", "element V 1 of @2.5"}},
      {"RowsOnTheirOwn",
       15,
       {"The row at @4.1", kTaken, kUnsettled, "@10.1-16"},
       {"@2.1", "made last", "reverse order"},
       {"row @4.1", "block @10.1-16"}},
      {"RowsOnTheirOwn",
       16,
       {"The row at @2.1", "@2.5", kTaken, kUnsettled},
       {"@4.1", "still alive"},
       {"row @2.1", "block @2.5"}},

      // Two grids: rows are named with their grid; memory of one handed out to the other.
      {"TwoGrids",
       8,
       {"row 1 of the grid at @6.1", "2 elements", "@4.5"},
       {"@16.1"},
       {"row @4.1", "block @4.5", "block @22.1"}},
      {"TwoGrids",
       10,
       // Which of the first grid's rows gave it back is the allocator's choice.
       {"Row 0 of a grid still being made", "@10.1", "@10.5",
        "given back before, as the block that row ", " of the grid at @6.1 gave back at line "},
       {"@16.1"},
       {"row @10.1", "block @10.5"},
       5},
      {"TwoGrids",
       25,
       {"The grid at @16.1 returns a reference to its row 2", "3 rows", "@25.1"},
       {"@6.1"},
       {"row @25.1"}},

      // A row index one past the end of a grid.
      {"GridStop", 16, {"store 2", "k 3", "stops before"}, {}, {}},
      {"GridStop",
       17,
       {"asked for row 3", "3 rows", "0 to 2", "@17.1", "past the end", "does not return",
        "stop follows"},
       {"before the start"},
       {"stop"}},
      {"GridStop",
       18,
       {"index 3 is out of range for the grid at @8.1", "line 17", "calls std::exit",
        "without unwinding the stack", "no automatic object is destroyed",
        "; the grid at @8.1 with its 3 rows is never destroyed"},
       {"static objects'", kUnsettled},
       {"stop"}},

      // An element index before the start of a row, a grid alive beside it.
      {"RowStop",
       15,
       {"asked for element -1", "3 elements", "0 to 2", "@15.1", "before the start", "@15.1+4"},
       {"past the end"},
       {"stop"}},
      {"RowStop",
       16,
       {"index -1 is out of range for the row at @10.1", "line 15",
        "; the grid at @6.1 with its 2 rows and the row at @10.1 are never destroyed"},
       {kUnsettled},
       {"stop"}},

      // Grids made with new and deleted first made first, and memory of a block made a grid.
      {"NewDelete",
       14,
       {"@14.1", "made at the address of the block that row 1 of the grid at @6.1", "free again"},
       {},
       {"grid @14.1", "array @14.5"},
       1},
      {"NewDelete",
       21,
       {"The grid at @6.1", "destroyed", "lines 22 to 23"},
       {"@14.1", "taken to be"},
       {"grid @6.1"}},

      // Re-sizes to the same length: a block never shown, and one handed out again.
      {"ResizeAgain",
       6,
       {"4 elements", "gives back its block for 4 elements at @2.5",
        "values stored in the old elements are gone", "never shows the new block"},
       {},
       {"row @2.1", "block @2.5", "unshown @2.1"}},
      {"ResizeAgain",
       7,
       {"gives back its block for 4 elements, whose address the trace never shows", "line 9"},
       {"@2.5"},
       {"row @2.1", "unshown @2.1", "block @9.1"}},
      {"ResizeAgain",
       9,
       {"first line to show", "given back before", "gave back at line 6"},
       {"line 7"},
       {"block @9.1", "element E 0 of @9.1"},
       1},

      // A learner's own lines, and a grid of one row.
      {"OwnLines", 1, {"program's own output", "not a trace line"}, {"row"}, {}},
      {"OwnLines",
       5,
       {"@5.1", "1 row", "@5.6", "not a row"},
       {kRowBytes},
       {"grid @5.1", "array @5.5"}},
      {"OwnLines", 7, {"program's own output"}, {}, {}},
      {"OwnLines", 12, {"one row (line 13)"}, {"rows from"}, {"grid @5.1"}},

      // A grid whose rows cannot be re-sized.
      {"UnfinishedGrid", 5, {"2 rows", "never finishes"}, {}, {"grid @6.1"}},
      {"UnfinishedGrid",
       7,
       {"failed", "its member arr2, already made, is destroyed", "row 1, at @4.1, goes first",
        "@4.5"},
       {"row 0"},
       {"grid @6.1", "row @4.1", "block @4.5"}},
      {"UnfinishedGrid",
       8,
       {"Row 0, at @2.1", "@2.5", "row array at @6.5"},
       {},
       {"row @2.1", "block @2.5", "array @6.5"}},

      // After the stop, only static objects are destroyed; which row of two is static the trace
      // does not say.
      {"StaticAfterStop",
       7,
       {"index 2", "line 6",
        "of the row at @2.1 and the row at @4.1, alive here, only the static ones",
        "alive here, only the static ones are destroyed after this line", kUnsettled},
       {"never destroyed"},
       {"stop"}},
      {"StaticAfterStop",
       8,
       {"after the stop", "the row this line destroys is a static one", "taken to be", kUnsettled},
       {"reverse order"},
       {},
       0,
       true},

      // Rows of an array made with new[]: which one a re-size went to is not in the trace.
      {"RowsOfAnArray",
       7,
       {"A row is re-sized", "2 elements", "taken to be", kUnsettled},
       {},
       {"row @6.1", "block @6.5", "block @9.1-4"}},
      {"RowsOfAnArray", 11, {kTaken, kUnsettled}, {"made last"}, {"row @6.1", "block @9.1-4"}},

      // A value stored, the row re-sized, the element read back: the re-size's fresh zeroed
      // storage is why it reads 0.
      {"ResizeLosesAValue",
       6,
       {"The row at @2.1 is re-sized to 5 elements", "fresh storage, every element of it 0",
        "MakeArray value-initialises them", "gives back its block for 3 elements at @2.5",
        "nothing is copied over, so the values stored in the old elements are gone", "line 7"},
       {kTaken},
       {"row @2.1", "block @2.5", "block @7.1-4"}},
      {"ResizeLosesAValue",
       8,
       {"the value 0 that it read from element 1 of the row at @2.1", "@7.1-4",
        "the first value the trace shows there",
        "it is 0 because the re-size at line 6 gave the row this block as fresh storage"},
       {"no store", "changed", "line 5"},
       {"block @7.1-4", "element V 1 of @7.1-4"}},

      // A store through a reference kept from operator[]: the trace shows no store, the read
      // shows the new value.
      {"KeptReference",
       17,
       {"the value 9 that it read from element 1 of row 1", "@11.1-4",
        "the trace last showed 4 there, at line 12",
        "a write that the trace does not show changed it",
        "through a reference kept from an earlier operator[]"},
       {"first value"},
       {"block @11.1-4", "element V 1 of @11.1-4"}},

      // A value kept from a read before a store the trace shows: not the element's now.
      {"KeptValueOlderThanAStore",
       19,
       {"the value 5 that it read from element 1 of row 0", "@11.1-4",
        "though the trace shows 9 there since line 18",
        "a value it kept from an earlier read, which is not taken as the element's"},
       {"does not show", "changed it"},
       {"block @11.1-4", "element V 1 of @11.1-4"}},

      // A sum printed under one element's label: no write is claimed that may not have been.
      {"SumPrintedUnderOneLabel",
       21,
       {"the value 3 that it read from element 0 of row 0", "@11.1",
        "though the trace last showed 1 there, at line 12",
        "may have changed it, or what the driver printed under this label is not the element"},
       {"does not show changed it"},
       {"block @11.1", "element V 0 of @11.1"}},

      // Values shown first by a read: one stored unseen, one as the constructor made it.
      {"FirstValuesSeenOnRead",
       5,
       {"the value 7 that it read from element 0 of the row at @2.1",
        "the first value the trace shows there",
        "the row's constructor, at line 1, gave the row this block as fresh storage",
        "a write that the trace does not show stored it",
        "a store through the reference that an operator[] returns prints no line of its own"},
       {"changed", "it is 0"},
       {"block @2.5", "element V 0 of @2.5"}},
      {"FirstValuesSeenOnRead",
       8,
       {"the value 0 that it read from element 1 of the row at @2.1",
        "the first value the trace shows there",
        "it is 0 because the row's constructor, at line 1, gave the row this block"},
       {"changed", "does not show"},
       {"block @2.5", "element V 1 of @2.5"}},

      // delete of the first of two grids, the second never deleted: the trace ends with two rows'
      // lines, fewer than the larger grid has, so the smaller one is the grid destroyed, settled,
      // and the sentence states no rule of its own.
      {"DeleteTheFirstOfTwo",
       20,
       {"The grid at @6.1 is destroyed", "prints this line in its body", "its 2 rows"},
       {"made last", "no more rows than", kTaken, kUnsettled},
       {"grid @6.1"}},

      // A static grid, an automatic one, and a stop: only the static one is destroyed, and the
      // trace does not say which of the two that is.
      {"StaticGridAndAStop",
       23,
       {"index 5 is out of range for the grid at @6.1", "line 22", "calls std::exit",
        "no automatic object is destroyed",
        "of the grid at @6.1 with its 2 rows and the grid at @14.1 with its 2 rows, alive here",
        "alive here, only the static ones are destroyed after this line", kUnsettled},
       {"never destroyed"},
       {"stop"}},
      {"StaticGridAndAStop",
       24,
       {"after the stop only static objects are destroyed",
        "the grid this line destroys is a static one", "the line does not say which grid",
        kUnsettled},
       {"never destroyed", "made last"},
       {},
       0,
       true},

      // A row of a grid re-sized through the reference the grid's operator[] returns.
      {"RowOfAGridResized",
       13,
       {"Row 2, to which the grid's operator[] returned a reference on the line before, is "
        "re-sized to 6 elements",
        "gives back its block for 2 elements, whose address the trace never shows",
        "values stored in the old elements are gone", "line 16"},
       {kTaken},
       {"row @6.1", "unshown @6.1", "block @16.1-20"}},

      // A grid gone with its scope, then another at the same address stops: only the one alive
      // is never destroyed.
      {"ScopedGridThenAStop",
       13,
       {"it is made at the address of the grid at @4.1, destroyed at line 6,", "free again"},
       {},
       {"grid @13.1", "array @13.5"},
       1},
      {"ScopedGridThenAStop",
       18,
       {"index 2 is out of range for the grid at @13.1", "no automatic object is destroyed",
        "; the grid at @13.1 with its 2 rows is never destroyed"},
       {"1 row", "are never destroyed", "destructor lines after", kUnsettled},
       {"stop"}},
  };
  return facts;
}

// Whether word `word` of line `line` is a word of an earlier line of the run as well.
bool ShownBefore(const Explained& trace, int line, int word) {
  const std::string address = WordOf(trace, line, word);
  for (int earlier = 1; earlier < line; ++earlier) {
    std::istringstream words(trace.lines.at(static_cast<std::size_t>(earlier - 1)));
    for (std::string found; words >> found;) {
      if (found == address) {
        return true;
      }
    }
  }
  return false;
}

TEST(Explain, EachLineSaysWhatItShowsOfTheObjects) {
  for (const LineFacts& facts : Facts()) {
    const Explained& trace = TraceOf(facts.driver);
    if (facts.reusedWord != 0 && !ShownBefore(trace, facts.line, facts.reusedWord)) {
      continue;  // this run took fresh memory there
    }
    SCOPED_TRACE(std::string(facts.driver) + " line " + std::to_string(facts.line) + ": " +
                 trace.lines.at(static_cast<std::size_t>(facts.line - 1)));
    std::vector<explain::Reference> refs;
    const std::string sentence = trace.explainer->Sentence(facts.line, &refs);
    SCOPED_TRACE(sentence);
    for (const std::string& fact : facts.says) {
      EXPECT_NE(sentence.find(Expand(trace, fact)), std::string::npos) << "missing: " << fact;
    }
    for (const std::string& fact : facts.never) {
      EXPECT_EQ(sentence.find(Expand(trace, fact)), std::string::npos) << "wrongly: " << fact;
    }
    if (facts.leftOpen) {
      EXPECT_TRUE(trace.model->meaning(facts.line).assumed);
      continue;
    }
    std::set<std::string> expected;
    for (const std::string& object : facts.actedOn) {
      expected.insert(Expand(trace, object));
    }
    EXPECT_EQ(ActedOn(trace, refs), expected);
  }
}

// Every line of every trace: one sentence, and it names, as acted on, every object that the line
// makes or ends (by the objects' own lifetimes), and nothing that is not made yet.
std::vector<std::string> EveryDriver() {
  std::vector<std::string> drivers = {"Demonstration"};
  for (const Driver& driver : Drivers()) {
    drivers.emplace_back(driver.name);
  }
  return drivers;
}

// A line whose meaning the model took as the likeliest says so, and one it did not take hedges
// nothing. (The stop may say that the trace leaves open which objects are static.)
void ExpectHedgedAsTheModelTookIt(const Explained& trace, LineNumber n,
                                  const std::string& sentence) {
  const trace::LineMeaning& meaning = trace.model->meaning(n);
  const bool hedged = sentence.find(kUnsettled) != std::string::npos;
  const bool taken = sentence.find("taken to be") != std::string::npos;
  if (meaning.assumed) {
    EXPECT_TRUE(hedged && taken) << sentence;
  } else if (meaning.object != kNone && trace.input.kind(n) != trace::LineKind::OutOfRange) {
    EXPECT_FALSE(hedged || taken) << sentence;
  }
  // The block a row gives back, marked assumed as the JSON and the picture mark it.
  if (trace.input.kind(n) == trace::LineKind::RowDestroyed && !meaning.assumed &&
      meaning.block != kNone) {
    const bool blockAssumed = !trace.model->BlockAssumptions(meaning.block).By(n).empty();
    EXPECT_EQ(sentence.find("(assumed: which block it holds") != std::string::npos, blockAssumed)
        << sentence;
  }
}

TEST(Explain, EveryLineOfEveryTraceNamesWhatItMakesAndEnds) {
  for (const std::string& driver : EveryDriver()) {
    const Explained& trace = TraceOf(driver);
    const trace::TraceModel& model = *trace.model;
    ASSERT_EQ(model.lines(), static_cast<LineNumber>(trace.lines.size())) << driver;
    for (LineNumber n = 1; n <= model.lines(); ++n) {
      SCOPED_TRACE(driver + " line " + std::to_string(n));
      std::vector<explain::Reference> refs;
      const std::string sentence = trace.explainer->Sentence(n, &refs);
      ASSERT_FALSE(sentence.empty());
      EXPECT_TRUE(sentence.front() >= 'A' && sentence.front() <= 'Z') << sentence;
      EXPECT_EQ(sentence.back(), '.') << sentence;
      for (const char* flaw : {"{}", "  ", " ,", " ;", " .", ",.", ";.", "..", ":."}) {
        EXPECT_EQ(sentence.find(flaw), std::string::npos) << flaw << " in: " << sentence;
      }
      EXPECT_FALSE(HasControl(sentence)) << sentence;
      // The language's words, not the tool's own.
      for (const char* jargon : {"hands out", "handed out", "count line"}) {
        EXPECT_EQ(sentence.find(jargon), std::string::npos) << jargon << " in: " << sentence;
      }
      ExpectHedgedAsTheModelTookIt(trace, n, sentence);
      std::set<std::string> events;
      for (const trace::Grid& grid : model.grids()) {
        if (grid.madeAt == n || grid.destroyedAt == n) {
          events.insert("grid " + trace::Hex(grid.address));
        }
        if (grid.rowArrayReleasedAt == n) {
          events.insert("array " + trace::Hex(grid.firstRow));
        }
      }
      for (const trace::Row& row : model.rows()) {
        if (row.madeAt == n || row.destroyedAt == n) {
          events.insert("row " + trace::Hex(row.address));
        }
      }
      for (const trace::Block& block : model.blocks()) {
        if (block.madeAt == n || block.releasedAt == n ||
            (block.address && block.addressShownAt == n)) {
          events.insert(block.address ? "block " + trace::Hex(*block.address)
                                      : "unshown " + trace::Hex(model.rows()[block.row].address));
        }
      }
      if (model.stop() && (model.stop()->line == n || model.stop()->stopLine == n)) {
        events.insert("stop");
      }
      const std::set<std::string> named = ActedOn(trace, refs);
      for (const std::string& event : events) {
        EXPECT_EQ(named.count(event), 1U) << event << " is not named in: " << sentence;
      }
      for (const explain::Reference& ref : refs) {
        const bool made = [&] {
          switch (ref.slot) {
            case 'G':
            case 'g':
            case 'Z':
            case 'A':
            case 'a':
              // A grid is named from its first row on: its rows are made before its own lines.
              return model.grids().at(ref.index).madeAt <= n ||
                     (model.grids()[ref.index].rowCount > 0 &&
                      model.rows().at(model.grids()[ref.index].firstRowIndex).madeAt <= n);
            case 'R':
            case 'r':
            case 'H':
            case 'h':
            case 'Y':
              return model.rows().at(ref.index).madeAt <= n;
            case 'B':
            case 'b':
            case 'X':
              return model.blocks().at(ref.index).madeAt <= n;
            default:
              return true;
          }
        }();
        EXPECT_TRUE(made) << "names an object made after line " << n << ": " << sentence;
        // A block is named by its address only once the trace has shown it, as the picture does.
        if (ref.slot == 'b' || ref.slot == 'B') {
          EXPECT_TRUE(model.AddressShown(ref.index, n))
              << "names a block by an address not shown yet: " << sentence;
        }
      }
    }
  }
}

// A trace cut off anywhere, as a run that failed or was stopped part-way leaves it: every line of
// what is there is explained, and a last line that the rest of the trace would have settled says
// so.
TEST(Explain, ATraceCutOffAnywhereIsExplainedToItsLastLine) {
  for (const std::string& driver : EveryDriver()) {
    const Explained& whole = TraceOf(driver);
    for (std::size_t keep = 1; keep <= whole.lines.size(); ++keep) {
      SCOPED_TRACE(driver + ", its first " + std::to_string(keep) + " lines");
      std::string text;
      for (std::size_t i = 0; i < keep; ++i) {
        text += whole.lines[i] + "\n";
      }
      std::unique_ptr<Explained> cut;
      try {
        cut = std::make_unique<Explained>(text);
      } catch (const trace::TraceError&) {
        continue;  // a cut that leaves lines which contradict each other is refused, not explained
      }
      for (LineNumber n = 1; n <= cut->model->lines(); ++n) {
        const std::string sentence = cut->explainer->Sentence(n);
        EXPECT_FALSE(sentence.empty());
        ExpectHedgedAsTheModelTookIt(*cut, n, sentence);
      }
      const std::string last = cut->explainer->Sentence(static_cast<LineNumber>(keep));
      const trace::LineKind kind = cut->input.line(static_cast<LineNumber>(keep)).kind;
      if (kind == trace::LineKind::GridCount) {
        EXPECT_NE(last.find("the trace ends right after it"), std::string::npos) << last;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// The whole explanation, and the page.

std::string Collect(const std::function<void(const explain::Sink&)>& write) {
  std::string out;
  write([&](std::string_view piece) { out += piece; });
  return out;
}

TEST(Explain, WritesEachLineThenItsSentenceIndentedByFourSpaces) {
  const Explained& trace = TraceOf("Demonstration");
  const std::string out = Collect([&](const explain::Sink& sink) {
    explain::WriteExplanation(*trace.model, trace.input, sink);
  });
  std::vector<std::string> rows;
  std::istringstream lines(out);
  for (std::string row; std::getline(lines, row);) {
    rows.push_back(row);
  }
  ASSERT_EQ(rows.size(), 2 * trace.lines.size());
  for (std::size_t i = 0; i < trace.lines.size(); ++i) {
    const auto n = static_cast<LineNumber>(i + 1);
    std::string shown;
    explain::AppendShown(shown, trace.lines[i]);
    EXPECT_EQ(rows[2 * i], std::to_string(n) + "  " + shown);
    EXPECT_EQ(rows[2 * i + 1], "    " + trace.explainer->Sentence(n));
  }
  // The Hangul words, in UTF-8: sa-myeol-ja on the destructor lines.
  constexpr std::size_t kGridDestructorLine = 40;
  EXPECT_EQ(rows[2 * (kGridDestructorLine - 1)],
            "40  \xEC\x86\x8C\xEB\xA9\xB8\xEC\x9E\x90"
            "2 Array2");
}

// The page's data: the JSON between its markers.
nlohmann::ordered_json PageData(const std::string& page) {
  const std::string open = R"(<script type="application/json" id="trace-data">)";
  const std::size_t start = page.find(open);
  EXPECT_NE(start, std::string::npos);
  const std::size_t end = page.find("</script>", start);
  EXPECT_NE(end, std::string::npos);
  return nlohmann::ordered_json::parse(page.substr(start + open.size(), end - start - open.size()));
}

std::vector<std::string> Split(const std::string& text, char at) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t end = text.find(at); end != std::string::npos; end = text.find(at, start)) {
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

TEST(Explain, ShowsBytesAsUtf8WithEveryControlEscaped) {
  struct Case {
    std::string bytes;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"operator[1]   55aa40    0   len:4", "operator[1]   55aa40    0   len:4"},
      // so-myeol-ja in EUC-KR, then in UTF-8
      {"\xBC\xD2\xB8\xEA\xC0\xDA"
       "1 Array1",
       "\xEC\x86\x8C\xEB\xA9\xB8\xEC\x9E\x90"
       "1 Array1"},
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
      {"over\rwritten", "over\\x0dwritten"},
      {"del\x7f tab\t", "del\\x7f tab\\x09"},
      {std::string("nul\0", 4), "nul\\x00"},
      {"\xC2\x9B"
       "2J",
       "\\u009b2J"},                                     // CSI as a C1 control, in UTF-8
      {"caf\xC3\xA9 \xC2\xA0", "caf\xC3\xA9 \xC2\xA0"},  // e acute and a no-break space stay
      {"bad \xFF", "bad \xEF\xBF\xBD"},                  // not UTF-8: U+FFFD
  };
  for (const Case& each : cases) {
    std::string shown = "kept ";
    explain::AppendShown(shown, each.bytes);
    EXPECT_EQ(shown, "kept " + each.shown) << each.bytes;
  }
}

// A driver's own line full of controls: --explain shows each escaped, and so does the page's text,
// the same way.
TEST(Explain, AnOwnLineWithControlsReachesNoTerminalAsThey) {
  const Explained& trace = TraceOf("ControlBytesInOwnOutput");
  const std::string out = Collect([&](const explain::Sink& sink) {
    explain::WriteExplanation(*trace.model, trace.input, sink);
  });
  EXPECT_FALSE(HasControl(out));
  EXPECT_NE(out.find("\n3  \\x1b]0;title\\x07 red \\x1b[31mX\\x1b[0m\\x0dover\\x7f tab\\x09here\n"),
            std::string::npos)
      << out;
  const std::string page = Collect(
      [&](const explain::Sink& sink) { page::WritePage(*trace.model, trace.input, 1, sink); });
  const std::string text = PageData(page).at("text").get<std::string>();
  EXPECT_FALSE(HasControl(text));
  EXPECT_NE(text.find("\\x1b]0;title"), std::string::npos);
}

// A recorded run: each sentence comes after the driver's line behind it, its path as given, its
// number and its text trimmed; bytes from the source are shown as the trace's are.
TEST(Explain, NamesTheDriversSourceLineOfARecordedRun) {
  const std::string traceText = TraceOf("ResizeLosesAValue").text;
  auto recording = std::make_shared<trace::Recording>();
  recording->files = {
      {"drivers/resize.cpp",
       "#include \"arrays.h\"\n\nint main() {\n  Array1D row(3);\n\t  row[1] = 5;  \r\n"},
      {"odd\x1b[2J.cpp", "  int x = 1; \x07\n"},
  };
  recording->lines.resize(8);
  const auto from = [](std::uint32_t file, std::uint32_t line, const char* member) {
    trace::RecordedLine recorded;
    recorded.source = trace::LineSource{{file, line}, member, std::nullopt};
    return recorded;
  };
  recording->lines[0] = from(0, 4, "Array1D::Array1D");
  recording->lines[3] = from(0, 5, "Array1D::operator[]");
  recording->lines[5] = from(1, 1, "Array1D::Setlen");
  recording->lines[6] = from(0, 99, "Array1D::operator[]");  // past the file's end
  recording->lines[7] = from(7, 1, "");                      // no such file
  const Explained trace(traceText, recording);
  ASSERT_EQ(trace.model->recording(), recording.get());
  const std::string out = Collect([&](const explain::Sink& sink) {
    explain::WriteExplanation(*trace.model, trace.input, sink);
  });
  std::vector<std::string> rows;
  std::istringstream lines(out);
  for (std::string row; std::getline(lines, row);) {
    rows.push_back(row);
  }
  ASSERT_EQ(rows.size(), 2 * trace.lines.size());
  const std::vector<std::pair<LineNumber, std::string>> before = {
      {1, "drivers/resize.cpp:4 `Array1D row(3);`: "},
      {2, ""},  // the recording has no source for it
      {4, "drivers/resize.cpp:5 `row[1] = 5;`: "},
      {6, "odd\\x1b[2J.cpp:1 `int x = 1; \\x07`: "},
      {7, "drivers/resize.cpp:99: "},
      {8, ""},
      {9, ""},  // past the recording's lines
  };
  for (const auto& [n, source] : before) {
    EXPECT_EQ(rows.at(static_cast<std::size_t>(2 * n - 1)),
              "    " + source + trace.explainer->Sentence(n))
        << "line " << n;
  }
  EXPECT_FALSE(HasControl(out));
}

TEST(Page, CarriesEveryLineAndEachSentenceAsACodeThatFillsInToTheSameWords) {
  for (const std::string driver : {"Demonstration", "OwnLines", "TwoGrids", "GridStop"}) {
    SCOPED_TRACE(driver);
    const Explained& trace = TraceOf(driver);
    const std::string page = Collect(
        [&](const explain::Sink& sink) { page::WritePage(*trace.model, trace.input, 3, sink); });
    const nlohmann::ordered_json data = PageData(page);
    EXPECT_EQ(data.at("lines").get<std::int64_t>(), trace.model->lines());
    EXPECT_EQ(data.at("moment").get<std::int64_t>(), 3);
    const std::vector<std::string> text = Split(data.at("text").get<std::string>(), '\n');
    const std::vector<std::string> codes = Split(data.at("codes").get<std::string>(), '\n');
    ASSERT_EQ(text.size(), trace.lines.size());
    ASSERT_EQ(codes.size(), trace.lines.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
      const auto n = static_cast<LineNumber>(i + 1);
      std::string shown;
      explain::AppendShown(shown, trace.lines[i]);
      EXPECT_EQ(text[i], shown) << "line " << n;
      std::string sentence;
      trace.explainer->Render(codes[i], sentence);
      EXPECT_EQ(sentence, trace.explainer->Sentence(n)) << "line " << n;
    }
    // The wording the page fills in is the table's, and so are the names in it.
    const nlohmann::ordered_json& templates = data.at("templates");
    ASSERT_EQ(templates.size(), explain::Templates().size());
    for (std::size_t t = 0; t < templates.size(); ++t) {
      EXPECT_EQ(templates.at(t).at(0).get<std::string>(), explain::Templates()[t].text);
      EXPECT_EQ(templates.at(t).at(1).get<std::string>(), explain::Templates()[t].slots);
    }
    const nlohmann::ordered_json& rowNames = data.at("rowNames");
    ASSERT_EQ(rowNames.size(), trace.explainer->rowNames().size());
    for (std::size_t r = 0; r < rowNames.size(); ++r) {
      EXPECT_EQ(rowNames.at(r).get<std::string>(), trace.explainer->rowNames()[r]);
    }
    ASSERT_EQ(data.at("rows").size(), trace.model->rows().size());
    ASSERT_EQ(data.at("blocks").size(), trace.model->blocks().size());
    EXPECT_EQ(data.at("stop").is_null(), !trace.model->stop());
  }
}

TEST(Page, FetchesNothingAndKeepsALearnersLineFromEndingItsScript) {
  const Explained& trace = TraceOf("OwnLines");  // it prints "</script><!--" of its own
  const std::string page = Collect(
      [&](const explain::Sink& sink) { page::WritePage(*trace.model, trace.input, 1, sink); });
  const std::size_t data = page.find("id=\"trace-data\">");
  ASSERT_NE(data, std::string::npos);
  // The data's script ends at the first "</script" after it: that must be its own end, after
  // every line of the trace.
  const std::size_t end = page.find("</script", data);
  ASSERT_NE(end, std::string::npos);
  EXPECT_EQ(page.find("<!--", data), std::string::npos);
  EXPECT_NE(page.substr(data, end - data).find("\\u003c/script>"), std::string::npos);
  EXPECT_NO_THROW(PageData(page));
  // Nothing to fetch: no source or link attribute, no style reference other than to the page's
  // own parts, and no address of anything but the SVG namespace.
  for (const char* fetch : {" src=", " href=", "@import", "url(http", "url(/", "fetch(",
                            "XMLHttpRequest", "<link", "<iframe", "<img"}) {
    EXPECT_EQ(page.find(fetch), std::string::npos) << fetch;
  }
  for (std::size_t at = page.find("http"); at != std::string::npos;
       at = page.find("http", at + 1)) {
    EXPECT_EQ(page.compare(at, 26, "http://www.w3.org/2000/svg"), 0) << page.substr(at, 40);
  }
}

#ifdef TRACED_GRID_DIAGRAM
// The tool from outside: the options, and what they write.
TEST(ExplainTool, WritesTheExplanationAndThePageOfTheWholeTrace) {
  const Explained& trace = TraceOf("Demonstration");
  const ChildResult explained =
      RunProgram(TRACED_GRID_DIAGRAM, Destination::Pipe, {"--explain"}, trace.text);
  ASSERT_TRUE(explained.exited);
  EXPECT_EQ(explained.exitStatus, 0) << explained.err;
  EXPECT_EQ(explained.out, Collect([&](const explain::Sink& sink) {
              explain::WriteExplanation(*trace.model, trace.input, sink);
            }));
  const ChildResult paged =
      RunProgram(TRACED_GRID_DIAGRAM, Destination::Pipe, {"--html", "--at", "17"}, trace.text);
  ASSERT_TRUE(paged.exited);
  EXPECT_EQ(paged.exitStatus, 0) << paged.err;
  EXPECT_EQ(paged.out, Collect([&](const explain::Sink& sink) {
              page::WritePage(*trace.model, trace.input, 17, sink);
            }));
  const ChildResult byDefault =
      RunProgram(TRACED_GRID_DIAGRAM, Destination::Pipe, {"--html"}, trace.text);
  EXPECT_EQ(PageData(byDefault.out).at("moment").get<std::int64_t>(), 1);
  for (const std::vector<std::string>& wrong : {std::vector<std::string>{"--explain", "--at", "3"},
                                                {"--explain", "--html"},
                                                {"--html", "--json"},
                                                {"--html", "--at", "45"}}) {
    const ChildResult refused =
        RunProgram(TRACED_GRID_DIAGRAM, Destination::Pipe, wrong, trace.text);
    EXPECT_TRUE(refused.exited);
    EXPECT_EQ(refused.exitStatus, 2) << wrong[0] << " " << wrong[1];
    EXPECT_TRUE(refused.out.empty());
  }
}
#endif

}  // namespace

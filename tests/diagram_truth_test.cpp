// The state that traced-grid-diagram --json gives at a moment, checked against what the driver
// that wrote the trace knows to be true: the addresses of its real objects, their lengths, the
// values it wrote and read, which objects are alive and which blocks are held, and where it
// stopped. Each driver is the kind a learner writes against src/arrays.h, and runs in a child
// process. As it goes, it writes notes of what it knows into its own output, between the trace
// lines; the test takes them out before the tool sees the trace, and each note stands for the
// moment after the trace lines before it. Every moment of every trace is drawn, in SVG, DOT and
// JSON, and the JSON is compared with the truth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "arrays.h"
#include "child_process.h"
#include "trace_text.h"

namespace {

using Address = std::uintptr_t;
using Line = std::int64_t;
// Members in the order the tool writes them, so that a message shows an entry as it was written.
using JsonValue = nlohmann::ordered_json;

// ---------------------------------------------------------------------------------------------
// The driver's side: its notes.

// A note starts with a character that opens no trace line.
constexpr char kNoteMark = '@';

void Note(const std::string& text) { std::printf("%c%s\n", kNoteMark, text.c_str()); }

std::string AddressText(const void* object) { return Hex(RealAddress(object)); }

std::string Text(int number) { return std::to_string(number); }

enum class Style : std::uint8_t { Printf, Cout };

// An object a destruction note names: a grid ('g') or a row on its own ('r'), by its number.
struct Object {
  char kind;
  int id;
};
Object G(int id) { return {'g', id}; }
Object R(int id) { return {'r', id}; }

// What a driver does through the journal is what a learner's driver does, with a note after it
// of what the driver knows it did. Nothing but the statement's own trace lines comes between the
// statement and its note, so the test can tell which line each thing happened at.
class Journal {
 public:
  // A grid just made. Its rows' addresses are taken by handing each row out, as a driver would
  // print &grid[k]: one more trace line each.
  int Grid(Array2D& grid, int rows, int cols) {
    const int id = Register(gridNumbers_, &grid, grids_++);
    Note("grid " + Text(id) + " " + AddressText(&grid) + " " + Text(rows) + " " + Text(cols));
    std::string addresses;
    for (int k = 0; k < rows; ++k) {
      addresses += " " + AddressText(&grid[k]);
    }
    Note("rows " + Text(id) + addresses);
    return id;
  }

  // A row made on its own, just now.
  int Row(Array1D& row, int length) {
    const int id = Register(rowNumbers_, &row, rows_++);
    Note("row " + Text(id) + " " + AddressText(&row) + " " + Text(length));
    return id;
  }

  // An array of `count` rows just made with new Array1D[count]; they are numbered in turn.
  int RowArray(Array1D* rows, int count) {
    const int first = rows_;
    for (int k = 0; k < count; ++k) {
      Register(rowNumbers_, &rows[k], rows_++);
    }
    Note("rowarray " + Text(first) + " " + Text(count) + " " + AddressText(rows));
    return first;
  }

  // The driver's own lines around a store, as the demonstration has them.
  void Write(Array2D& grid, int k, int p, int value) {
    std::printf("-  k:%d   p:%d   cnt:%d\n", k, p, value);
    int& cell = grid[k][p];
    cell = value;
    std::printf("=\n");
    Note("write " + InGrid(grid, k) + " " + Text(p) + " " + Text(value) + " " + AddressText(&cell));
  }
  void Write(Array1D& row, int p, int value) {
    std::printf("-  k:%d   p:%d   cnt:%d\n", 0, p, value);
    int& cell = row[p];
    cell = value;
    std::printf("=\n");
    Note("write " + Own(row) + " " + Text(p) + " " + Text(value) + " " + AddressText(&cell));
  }

  // A store without the driver's lines: the trace shows where, not what.
  void Store(Array2D& grid, int k, int p, int value) {
    int& cell = grid[k][p];
    cell = value;
    Note("store " + InGrid(grid, k) + " " + Text(p) + " " + AddressText(&cell));
  }

  // A value read back and printed, the read made before the line is started.
  void Read(Array2D& grid, int k, int p, Style style) {
    const int& cell = grid[k][p];
    Show(k, p, cell, style);
    Note("read " + InGrid(grid, k) + " " + Text(p) + " " + Text(cell) + " " + AddressText(&cell) +
         StyleWord(style));
  }
  void Read(Array1D& row, int p, Style style) {
    const int& cell = row[p];
    Show(0, p, cell, style);
    Note("read " + Own(row) + " " + Text(p) + " " + Text(cell) + " " + AddressText(&cell) +
         StyleWord(style));
  }

  // grid[k].Setlen(n): the grid hands the row out, then the row is re-sized.
  void Resize(Array2D& grid, int k, int n) {
    grid[k].Setlen(n);
    Note("resize " + InGrid(grid, k) + " " + Text(n));
  }
  void Resize(Array1D& row, int n) {
    row.Setlen(n);
    Note("resize " + Own(row) + " " + Text(n));
  }
  // A re-size of one of several rows on their own that look alike: nothing in the trace, before
  // or after, can say which of them it was.
  void ResizeUnsettled(int group, Array1D& row, int n) {
    row.Setlen(n);
    Note("resize? " + Text(group) + " " + Own(row) + " " + Text(n));
  }

  // Objects just destroyed, in the order they went, their lines one after another. They are
  // named by number, as they are no more.
  void Gone(const std::vector<Object>& objects) {
    Forget(objects);
    Note("gone" + Names(objects));
  }
  // The same, where the trace cannot tell these objects apart: they are `group`, with any other
  // objects noted in that group.
  void GoneUnsettled(int group, const std::vector<Object>& objects) {
    Forget(objects);
    Note("gone? " + Text(group) + Names(objects));
  }

  // Accesses with a bad index; each ends the process.
  void BadRow(Array2D& grid, int k) {
    Note("stop grid " + Text(Of(&grid)) + " " + Text(k));
    grid[k][0] = 1;
  }
  void BadElement(Array2D& grid, int k, int p) {
    Note("stop row " + InGrid(grid, k) + " " + Text(p));
    grid[k][p] = 1;
  }
  void BadElement(Array1D& row, int p) {
    Note("stop row " + Own(row) + " " + Text(p));
    row[p] = 1;
  }

 private:
  // Each object's number, by its address: an object made where an earlier one was takes over.
  template <typename T>
  static int Register(std::map<const T*, int>& numbers, const T* object, int id) {
    numbers[object] = id;
    return id;
  }
  // Forgets the objects that are gone, so a driver that goes on using one stops with an error.
  void Forget(const std::vector<Object>& objects) {
    for (const Object& object : objects) {
      const auto forget = [&](auto& numbers) {
        for (auto entry = numbers.begin(); entry != numbers.end();) {
          entry = entry->second == object.id ? numbers.erase(entry) : std::next(entry);
        }
      };
      if (object.kind == 'g') {
        forget(gridNumbers_);
      } else {
        forget(rowNumbers_);
      }
    }
  }
  [[nodiscard]] int Of(const Array2D* grid) const { return gridNumbers_.at(grid); }
  [[nodiscard]] int Of(const Array1D* row) const { return rowNumbers_.at(row); }
  [[nodiscard]] std::string InGrid(const Array2D& grid, int k) const {
    return "g:" + Text(Of(&grid)) + ":" + Text(k);
  }
  [[nodiscard]] std::string Own(const Array1D& row) const { return "r:" + Text(Of(&row)); }
  static std::string StyleWord(Style style) { return style == Style::Printf ? " printf" : " cout"; }
  static std::string Names(const std::vector<Object>& objects) {
    std::string names;
    for (const Object& object : objects) {
      names += std::string(" ") + object.kind + ":" + Text(object.id);
    }
    return names;
  }
  static void Show(int k, int p, int value, Style style) {
    if (style == Style::Printf) {
      std::printf("printf   arr[%d][%d]   :  %d\n\n", k, p, value);
    } else {
      std::cout << "cout     arr[" << k << "][" << p << "]   :  " << value << std::endl;
    }
  }

  int grids_ = 0;
  int rows_ = 0;
  std::map<const Array2D*, int> gridNumbers_;
  std::map<const Array1D*, int> rowNumbers_;
};

void Rule() { std::printf("------------------------------------\n"); }

// ---------------------------------------------------------------------------------------------
// The drivers.

struct Driver {
  const char* name;
  void (*body)(Journal&);
  bool stops;  // ends at an out-of-range stop, with status 1
};

void TwoGridsAliveAtOnce(Journal& j) {
  int ga = 0;
  int gb = 0;
  {
    Array2D a(2, 3);
    ga = j.Grid(a, 2, 3);
    Array2D b(3, 2);
    gb = j.Grid(b, 3, 2);
    j.Write(a, 0, 0, 10);
    j.Write(b, 2, 1, 21);
    j.Write(a, 1, 2, 12);
    j.Write(b, 0, 0, 20);
    j.Read(a, 1, 2, Style::Printf);
    j.Read(b, 2, 1, Style::Cout);
    j.Read(a, 0, 1, Style::Cout);
  }
  // b goes first. Its three rows follow its line, where a has only two: the trace says which.
  j.Gone({G(gb), G(ga)});
}

void TwoGridsOfOneShape(Journal& j) {
  int ga = 0;
  int gb = 0;
  {
    Array2D a(2, 2);
    ga = j.Grid(a, 2, 2);
    Array2D b(2, 2);
    gb = j.Grid(b, 2, 2);
    j.Write(a, 1, 1, 11);
    j.Write(b, 0, 1, 1);
    j.Read(a, 1, 1, Style::Printf);
  }
  // Two alike grids, each line of one as the other's: nothing says which went first.
  j.GoneUnsettled(1, {G(gb), G(ga)});
}

void GridsInNestedScopes(Journal& j) {
  int g0 = 0;
  int g1 = 0;
  int g2 = 0;
  {
    Array2D g(2, 3);
    g0 = j.Grid(g, 2, 3);
    j.Write(g, 0, 1, 5);
    j.Write(g, 1, 2, 6);
    j.Read(g, 0, 1, Style::Printf);
  }
  j.Gone({G(g0)});
  {
    // Most likely where the first one was, its rows and storage too.
    Array2D h(2, 3);
    g1 = j.Grid(h, 2, 3);
    j.Read(h, 0, 1, Style::Cout);  // 0: fresh storage, whatever lay there before
    j.Write(h, 1, 0, 7);
    j.Read(h, 1, 2, Style::Printf);
  }
  j.Gone({G(g1)});
  {
    Array2D w(3, 1);
    g2 = j.Grid(w, 3, 1);
    j.Write(w, 2, 0, 9);
  }
  j.Gone({G(g2)});
}

void RowsOnTheirOwn(Journal& j) {
  int ra = 0;
  int rb = 0;
  int rc = 0;
  {
    Array1D a(2);
    ra = j.Row(a, 2);
    Array1D b(3);
    rb = j.Row(b, 3);
    j.Write(a, 1, 4);
    j.Write(b, 2, 9);
    // The count line names no row. Row b was made and touched last, but this is a; b's
    // storage in use afterwards settles it.
    j.Resize(a, 5);
    j.Write(a, 4, 6);
    j.Read(b, 2, Style::Printf);
    j.Read(a, 1, Style::Cout);
    Array1D c(0);
    rc = j.Row(c, 0);
  }
  // Three destructor lines alike, for rows that nothing tells apart.
  j.GoneUnsettled(1, {R(rc), R(rb), R(ra)});
}

void GridRowResized(Journal& j) {
  int g0 = 0;
  {
    Array2D g(3, 4);
    g0 = j.Grid(g, 3, 4);
    j.Write(g, 2, 1, 21);
    j.Write(g, 0, 0, 1);  // row 0 is the row touched last...
    j.Resize(g, 2, 6);    // ...but row 2 is the one handed out for the re-size
    j.Write(g, 2, 5, 25);
    j.Read(g, 2, 5, Style::Printf);
    j.Read(g, 2, 1, Style::Cout);  // 0: the new storage, not the 21 of the old
    j.Read(g, 0, 0, Style::Printf);
    j.Write(g, 1, 3, 13);
  }
  j.Gone({G(g0)});
}

void RowResizedThirtyTimes(Journal& j) {
  int r0 = 0;
  {
    Array1D r(2);
    r0 = j.Row(r, 2);
    j.Write(r, 0, 1);
    for (int i = 0; i < 30; ++i) {
      // Lengths of one size class come back at the addresses given back before.
      const int n = 1 + i % 4;
      j.Resize(r, n);
      j.Write(r, n - 1, 100 + i);
      if (i % 5 == 4) {
        j.Read(r, 0, i % 2 == 0 ? Style::Printf : Style::Cout);
      }
    }
  }
  j.Gone({R(r0)});
}

void NewGridsDeletedFirstMadeFirst(Journal& j) {
  auto* a = new Array2D(2, 2);
  const int ga = j.Grid(*a, 2, 2);
  auto* b = new Array2D(2, 2);
  const int gb = j.Grid(*b, 2, 2);
  j.Write(*a, 0, 0, 1);
  j.Write(*b, 1, 1, 2);
  delete a;
  j.Gone({G(ga)});
  j.Write(*b, 0, 1, 3);  // b is alive: so the grid that went was a
  j.Read(*b, 1, 1, Style::Printf);
  delete b;
  j.Gone({G(gb)});
}

void NewGridsDeletedFirstMadeFirstUntouched(Journal& j) {
  auto* a = new Array2D(2, 2);
  const int ga = j.Grid(*a, 2, 2);
  auto* b = new Array2D(2, 2);
  const int gb = j.Grid(*b, 2, 2);
  j.Write(*a, 0, 0, 1);
  j.Write(*b, 1, 1, 2);
  delete a;
  j.GoneUnsettled(1, {G(ga)});
  delete b;  // nothing between: the two deletions read alike either way round
  j.GoneUnsettled(1, {G(gb)});
}

void NewGridsOfTwoShapesDeletedFirstMadeFirst(Journal& j) {
  auto* a = new Array2D(2, 3);
  const int ga = j.Grid(*a, 2, 3);
  auto* b = new Array2D(3, 2);
  const int gb = j.Grid(*b, 3, 2);
  j.Write(*a, 1, 2, 12);
  j.Write(*b, 2, 1, 21);
  delete a;  // two rows after its line, not three: the trace says it was a
  j.Gone({G(ga)});
  delete b;
  j.Gone({G(gb)});
}

void RowBesideAGrid(Journal& j) {
  int r0 = 0;
  int g0 = 0;
  {
    Array1D r(3);
    r0 = j.Row(r, 3);
    Array2D g(2, 2);
    g0 = j.Grid(g, 2, 2);
    j.Write(r, 0, 5);
    j.Write(g, 1, 1, 6);
    j.Read(r, 0, Style::Printf);
    j.Write(r, 2, 7);
    j.Read(g, 1, 0, Style::Cout);
  }
  j.Gone({G(g0), R(r0)});
}

void GridBesideARow(Journal& j) {
  int r0 = 0;
  int g0 = 0;
  {
    Array2D g(2, 2);
    g0 = j.Grid(g, 2, 2);
    Array1D r(3);
    r0 = j.Row(r, 3);
    j.Write(g, 0, 1, 8);
    j.Write(r, 1, 9);
    j.Read(g, 0, 1, Style::Printf);
  }
  // The row's line comes before any grid line: it can only be the row's.
  j.Gone({R(r0), G(g0)});
}

void RowArrayMadeWithNew(Journal& j) {
  auto* rows = new Array1D[3];
  const int r0 = j.RowArray(rows, 3);
  j.ResizeUnsettled(1, rows[0], 4);  // three rows alike: which of them is not in the trace
  j.Write(rows[0], 3, 8);
  j.Read(rows[0], 3, Style::Printf);
  delete[] rows;
  j.GoneUnsettled(1, {R(r0 + 2), R(r0 + 1), R(r0)});
}

void GridWithoutColumns(Journal& j) {
  int g0 = 0;
  {
    Array2D g(3, 0);
    g0 = j.Grid(g, 3, 0);
  }
  j.Gone({G(g0)});
}

void ValuesWrittenAndReadBack(Journal& j) {
  int g0 = 0;
  {
    Array2D g(3, 3);
    g0 = j.Grid(g, 3, 3);
    int counter = 0;
    for (int k = 0; k < 2; ++k) {
      for (int p = 0; p < 3; ++p) {
        j.Write(g, k, p, counter);
        ++counter;
      }
    }
    Rule();
    j.Store(g, 2, 2, 99);            // stored without the driver's lines...
    j.Read(g, 2, 2, Style::Printf);  // ...and shown only by reading it back
    j.Read(g, 2, 0, Style::Cout);    // never written: 0
    j.Write(g, 0, 0, 50);            // written again: the last value is the one
    j.Read(g, 0, 0, Style::Printf);
    j.Read(g, 1, 1, Style::Cout);
    Rule();
  }
  j.Gone({G(g0)});
}

void StopGridIndexMinusOne(Journal& j) {
  Array2D g(3, 2);
  j.Grid(g, 3, 2);
  j.Write(g, 0, 1, 3);
  j.BadRow(g, -1);
}

void StopGridIndexAtLength(Journal& j) {
  Array2D g(3, 2);
  j.Grid(g, 3, 2);
  j.Write(g, 2, 0, 3);
  j.BadRow(g, 3);
}

void StopElementMinusOneInAGrid(Journal& j) {
  Array2D g(3, 2);
  j.Grid(g, 3, 2);
  j.Write(g, 1, 0, 4);
  j.BadElement(g, 1, -1);
}

void StopElementAtLengthInAGrid(Journal& j) {
  Array2D g(3, 2);
  j.Grid(g, 3, 2);
  j.Write(g, 1, 0, 4);
  j.BadElement(g, 1, 2);
}

void StopRowIndexMinusOne(Journal& j) {
  Array1D r(2);
  j.Row(r, 2);
  j.Write(r, 0, 1);
  j.BadElement(r, -1);
}

void StopRowIndexAtLength(Journal& j) {
  Array1D r(2);
  j.Row(r, 2);
  j.Write(r, 1, 5);
  j.BadElement(r, 2);
}

void StopInARowOfLengthZero(Journal& j) {
  Array1D r(0);
  j.Row(r, 0);
  j.BadElement(r, 0);
}

void StopInAGridOfZeroRows(Journal& j) {
  Array2D g(0, 3);
  j.Grid(g, 0, 3);
  j.BadRow(g, 0);
}

void StopInAGridOfZeroColumns(Journal& j) {
  Array2D g(2, 0);
  j.Grid(g, 2, 0);
  j.BadElement(g, 1, 0);
}

void StopInAGridWhereAnotherWas(Journal& j) {
  int g0 = 0;
  {
    Array2D g(2, 2);
    g0 = j.Grid(g, 2, 2);
    j.Write(g, 1, 1, 4);
  }
  j.Gone({G(g0)});
  Array2D h(2, 2);
  j.Grid(h, 2, 2);
  j.Write(h, 0, 0, 6);
  j.BadRow(h, 2);
}

const std::vector<Driver>& Drivers() {
  static const std::vector<Driver> drivers = {
      {"TwoGridsAliveAtOnce", TwoGridsAliveAtOnce, false},
      {"TwoGridsOfOneShape", TwoGridsOfOneShape, false},
      {"GridsInNestedScopes", GridsInNestedScopes, false},
      {"RowsOnTheirOwn", RowsOnTheirOwn, false},
      {"GridRowResized", GridRowResized, false},
      {"RowResizedThirtyTimes", RowResizedThirtyTimes, false},
      {"NewGridsDeletedFirstMadeFirst", NewGridsDeletedFirstMadeFirst, false},
      {"NewGridsDeletedFirstMadeFirstUntouched", NewGridsDeletedFirstMadeFirstUntouched, false},
      {"NewGridsOfTwoShapesDeletedFirstMadeFirst", NewGridsOfTwoShapesDeletedFirstMadeFirst, false},
      {"RowBesideAGrid", RowBesideAGrid, false},
      {"GridBesideARow", GridBesideARow, false},
      {"RowArrayMadeWithNew", RowArrayMadeWithNew, false},
      {"GridWithoutColumns", GridWithoutColumns, false},
      {"ValuesWrittenAndReadBack", ValuesWrittenAndReadBack, false},
      {"StopGridIndexMinusOne", StopGridIndexMinusOne, true},
      {"StopGridIndexAtLength", StopGridIndexAtLength, true},
      {"StopElementMinusOneInAGrid", StopElementMinusOneInAGrid, true},
      {"StopElementAtLengthInAGrid", StopElementAtLengthInAGrid, true},
      {"StopRowIndexMinusOne", StopRowIndexMinusOne, true},
      {"StopRowIndexAtLength", StopRowIndexAtLength, true},
      {"StopInARowOfLengthZero", StopInARowOfLengthZero, true},
      {"StopInAGridOfZeroRows", StopInAGridOfZeroRows, true},
      {"StopInAGridOfZeroColumns", StopInAGridOfZeroColumns, true},
      {"StopInAGridWhereAnotherWas", StopInAGridWhereAnotherWas, true},
  };
  return drivers;
}

std::string ChildName(const Driver& driver) { return std::string("truth.") + driver.name; }

[[maybe_unused]] const bool kRegistered = [] {
  for (const Driver& driver : Drivers()) {
    RegisterChildBody(ChildName(driver), [body = driver.body] {
      Journal journal;
      body(journal);
    });
  }
  return true;
}();

// ---------------------------------------------------------------------------------------------
// The test's side: the truth, rebuilt from the notes, at any moment.

constexpr Line kNever = std::numeric_limits<Line>::max();
constexpr auto kIntSize = static_cast<Address>(sizeof(int));

// `first` moved on by `index` elements of `size` bytes, wrapping as the classes' own helper does.
Address Offset(Address first, int index, Address size) {
  return first + static_cast<Address>(static_cast<std::int64_t>(index)) * size;
}

struct ValueShown {
  Line line;
  int element;
  int value;
};

struct BlockTruth {
  std::size_t row = 0;
  int length = 0;
  Line made = 0;
  Line givenBack = kNever;
  Line shownAt = kNever;           // the first line whose numbers give its address
  std::optional<Address> address;  // when the driver knows it
  std::vector<ValueShown> values;
  bool unsettled = false;  // which row took it, the trace cannot tell
};

struct RowTruth {
  Address address = 0;
  std::optional<std::size_t> grid;
  int index = 0;
  Line made = 0;
  Line destroyed = kNever;
  std::vector<std::pair<Line, int>> lengths;  // from which line on, which length
  std::vector<std::size_t> blocks;
  int group = 0;  // 0: the trace settles all about it
};

struct GridTruth {
  Address address = 0;
  int rows = 0;
  std::optional<Address> rowArray;
  Line made = 0;
  Line destroyed = kNever;
  Line rowArrayBack = kNever;
  std::vector<std::size_t> rowIds;
  int group = 0;
};

struct StopTruth {
  Line line = 0;
  int index = 0;
  std::optional<Address> address;
  std::string kind;
  std::optional<std::size_t> grid;  // for a bad row index
  std::optional<std::size_t> row;   // for a bad element index
};

// Objects that the trace cannot tell apart: where the answer is not settled, the test asks for
// "assumed" and compares what the group holds as a whole.
struct Group {
  Line start = kNever;            // the first of their destructor lines
  bool lengthsUnsettled = false;  // a re-size went to one of them, the trace cannot say which
};

class Truth {
 public:
  // One note, after `before` trace lines.
  void Take(const std::vector<std::string>& words, Line before);

  std::vector<GridTruth> grids;
  std::vector<RowTruth> rows;
  std::vector<BlockTruth> blocks;
  std::map<int, std::size_t> ownRows;  // a row on its own's number in the driver -> rows
  std::map<int, Group> groups;
  std::optional<StopTruth> stop;
  std::vector<Line> checkpoints;

  [[nodiscard]] std::size_t BlockAt(const RowTruth& row, Line n) const {
    std::size_t current = row.blocks.front();
    for (const std::size_t block : row.blocks) {
      if (blocks[block].made <= n) {
        current = block;
      }
    }
    return current;
  }
  [[nodiscard]] static int LengthAt(const RowTruth& row, Line n) {
    int length = row.lengths.front().second;
    for (const auto& [from, value] : row.lengths) {
      if (from <= n) {
        length = value;
      }
    }
    return length;
  }

 private:
  std::size_t AddRow(Address address, std::optional<std::size_t> grid, int index, Line made,
                     int length);
  std::size_t AddBlock(std::size_t row, int length, Line made);
  [[nodiscard]] std::size_t Resolve(const std::string& reference) const;
  static Line AccessLines(const std::string& reference) {
    return reference[0] == 'g' ? 2 : 1;  // operator[2] and operator[1], or operator[1] alone
  }
  void Shown(std::size_t block, Line line, std::optional<Address> address);
  void Resize(std::size_t row, int length, Line line);
};

int Number(const std::string& word) { return std::stoi(word); }

// A member that must be a whole number: a number of another kind is a fault of the tool, not a
// value to round.
Line Integer(const JsonValue& value) {
  if (!value.is_number_integer()) {
    throw std::runtime_error("not a whole number: " + value.dump());
  }
  return value.get<Line>();
}

Address AddressOfWord(const std::string& word) {
  return static_cast<Address>(std::stoull(word, nullptr, 16));
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> words;
  std::string word;
  std::istringstream stream(text);
  while (std::getline(stream, word, separator)) {
    if (!word.empty()) {
      words.push_back(word);
    }
  }
  return words;
}

std::size_t Truth::AddRow(Address address, std::optional<std::size_t> grid, int index, Line made,
                          int length) {
  RowTruth row;
  row.address = address;
  row.grid = grid;
  row.index = index;
  row.made = made;
  row.lengths.emplace_back(made, length);
  rows.push_back(row);
  return rows.size() - 1;
}

std::size_t Truth::AddBlock(std::size_t row, int length, Line made) {
  BlockTruth block;
  block.row = row;
  block.length = length;
  block.made = made;
  blocks.push_back(block);
  rows[row].blocks.push_back(blocks.size() - 1);
  return blocks.size() - 1;
}

std::size_t Truth::Resolve(const std::string& reference) const {
  const std::vector<std::string> parts = Split(reference, ':');
  if (parts.at(0) == "g") {
    const auto k = static_cast<std::size_t>(Number(parts.at(2)));
    return grids.at(static_cast<std::size_t>(Number(parts.at(1)))).rowIds.at(k);
  }
  return ownRows.at(Number(parts.at(1)));
}

void Truth::Shown(std::size_t block, Line line, std::optional<Address> address) {
  BlockTruth& b = blocks[block];
  b.shownAt = std::min(b.shownAt, line);
  if (address) {
    if (b.address && *b.address != *address) {
      ADD_FAILURE() << "the driver's notes disagree on a block's address";
    }
    b.address = address;
  }
}

void Truth::Resize(std::size_t row, int length, Line line) {
  blocks[rows[row].blocks.back()].givenBack = line;
  AddBlock(row, length, line);
  rows[row].lengths.emplace_back(line, length);
}

void Truth::Take(const std::vector<std::string>& words, Line before) {
  const std::string& what = words.at(0);
  const Line p = before;
  checkpoints.push_back(p);
  if (what == "grid") {
    // The rows' two lines each, the grid's two, then a re-size line for each row.
    const int count = Number(words.at(3));
    const int cols = Number(words.at(4));
    const Line base = p - (Line{3} * count + 2);
    GridTruth grid;
    grid.address = AddressOfWord(words.at(2));
    grid.rows = count;
    grid.made = base + Line{2} * count + 1;
    grids.push_back(grid);
    const std::size_t id = grids.size() - 1;
    for (int k = 0; k < count; ++k) {
      const Line made = base + Line{2} * k + 1;
      const std::size_t row = AddRow(0, id, k, made, 0);
      grids[id].rowIds.push_back(row);
      const std::size_t first = AddBlock(row, 0, made);
      Shown(first, made + 1, std::nullopt);
      Resize(row, cols, base + Line{2} * count + 2 + k + 1);
    }
  } else if (what == "rows") {
    GridTruth& grid = grids.at(static_cast<std::size_t>(Number(words.at(1))));
    for (std::size_t k = 0; k + 2 < words.size() && k < grid.rowIds.size(); ++k) {
      rows[grid.rowIds[k]].address = AddressOfWord(words.at(k + 2));
    }
    if (!grid.rowIds.empty()) {
      grid.rowArray = rows[grid.rowIds[0]].address;
    }
  } else if (what == "row") {
    const int length = Number(words.at(3));
    const std::size_t row = AddRow(AddressOfWord(words.at(2)), std::nullopt, 0, p - 1, length);
    ownRows[Number(words.at(1))] = row;
    Shown(AddBlock(row, length, p - 1), p, std::nullopt);
  } else if (what == "rowarray") {
    const int first = Number(words.at(1));
    const int count = Number(words.at(2));
    const Address start = AddressOfWord(words.at(3));
    const Line base = p - Line{2} * count;
    for (int k = 0; k < count; ++k) {
      const Line made = base + Line{2} * k + 1;
      const std::size_t row = AddRow(Offset(start, k, kRowSize), std::nullopt, 0, made, 0);
      ownRows[first + k] = row;
      Shown(AddBlock(row, 0, made), made + 1, std::nullopt);
    }
  } else if (what == "write" || what == "store" || what == "read") {
    const std::size_t row = Resolve(words.at(1));
    const int element = Number(words.at(2));
    const bool withValue = what != "store";
    const int value = withValue ? Number(words.at(3)) : 0;
    const Address cell = AddressOfWord(words.at(withValue ? 4 : 3));
    const std::size_t block = rows[row].blocks.back();
    // The access lines come last for a store; before "=" for a write; before the read's line,
    // and the empty line that ends printf's format, for a read.
    Line access = p;
    Line valueLine = p;
    if (what == "write") {
      access = p - 1;
    } else if (what == "read") {
      const bool printf = words.at(5) == "printf";
      access = printf ? p - 2 : p - 1;
      valueLine = printf ? p - 1 : p;
    }
    Shown(block, access, cell - static_cast<Address>(element) * kIntSize);
    if (withValue) {
      blocks[block].values.push_back({valueLine, element, value});
    }
  } else if (what == "resize") {
    Resize(Resolve(words.at(1)), Number(words.at(2)), p);
  } else if (what == "resize?") {
    const int group = Number(words.at(1));
    groups[group].lengthsUnsettled = true;
    for (const auto& [id, row] : ownRows) {
      if (rows[row].made <= p && rows[row].destroyed > p) {
        rows[row].group = group;
      }
    }
    const std::size_t row = Resolve(words.at(2));
    Resize(row, Number(words.at(3)), p);
    blocks[rows[row].blocks.back()].unsettled = true;
  } else if (what == "gone" || what == "gone?") {
    const bool unsettled = what == "gone?";
    const int group = unsettled ? Number(words.at(1)) : 0;
    std::vector<std::pair<char, std::size_t>> objects;
    Line count = 0;
    for (std::size_t w = unsettled ? 2 : 1; w < words.size(); ++w) {
      const std::vector<std::string> parts = Split(words[w], ':');
      const auto id = static_cast<std::size_t>(Number(parts.at(1)));
      if (parts.at(0) == "g") {
        objects.emplace_back('g', id);
        count += 1 + grids.at(id).rows;
      } else {
        objects.emplace_back('r', ownRows.at(static_cast<int>(id)));
        count += 1;
      }
    }
    // A grid's line, then its rows' lines last to first; the row array goes after the last.
    Line line = p - count + 1;
    for (const auto& [kind, id] : objects) {
      if (kind == 'g') {
        GridTruth& grid = grids[id];
        grid.destroyed = line;
        grid.group = group;
        for (int k = grid.rows - 1; k >= 0; --k) {
          ++line;
          RowTruth& row = rows[grid.rowIds[static_cast<std::size_t>(k)]];
          row.destroyed = line;
          row.group = group;
          blocks[row.blocks.back()].givenBack = line;
        }
        grid.rowArrayBack = line;
      } else {
        RowTruth& row = rows[id];
        row.destroyed = line;
        row.group = std::max(row.group, group);
        blocks[row.blocks.back()].givenBack = line;
      }
      ++line;
    }
    if (unsettled) {
      groups[group].start = std::min(groups[group].start, p - count + 1);
    }
  } else if (what == "stop") {
    StopTruth found;
    found.index = Number(words.at(3));
    if (words.at(1) == "grid") {
      const auto id = static_cast<std::size_t>(Number(words.at(2)));
      const GridTruth& grid = grids.at(id);
      found.line = p + 1;
      found.kind = "grid";
      found.grid = id;
      if (grid.rowArray) {
        found.address = Offset(*grid.rowArray, found.index, kRowSize);
      }
    } else {
      const std::size_t row = Resolve(words.at(2));
      found.line = p + AccessLines(words.at(2));
      found.kind = "row";
      found.row = row;
      // The bad access line shows where the element would be, so where the storage is.
      const std::size_t block = rows[row].blocks.back();
      Shown(block, found.line, std::nullopt);
      if (blocks[block].address) {
        found.address = Offset(*blocks[block].address, found.index, kIntSize);
      }
    }
    checkpoints.push_back(found.line);
    stop = found;
  } else if (what != "check") {
    ADD_FAILURE() << "an unknown note: " << what;
  }
}

// A driver's run: the trace as the tool is to read it, and the truth from its notes.
struct DriverRun {
  std::string trace;
  Line lines = 0;
  Truth truth;
};

DriverRun ReadRun(const std::string& output) {
  DriverRun run;
  std::vector<std::vector<std::string>> notes;
  std::vector<Line> noteAt;
  for (const std::string& line : SplitLines(output)) {
    if (!line.empty() && line[0] == kNoteMark) {
      notes.push_back(Split(line.substr(1), ' '));
      noteAt.push_back(run.lines);
    } else {
      run.trace += line + "\n";
      ++run.lines;
    }
  }
  for (std::size_t i = 0; i < notes.size(); ++i) {
    run.truth.Take(notes[i], noteAt[i]);
  }
  run.truth.checkpoints.push_back(run.lines);
  return run;
}

// ---------------------------------------------------------------------------------------------
// Comparing the tool's JSON with the truth.

// A field's value as JSON text. kAnyString stands for an address that the trace shows but the
// driver cannot know (the storage of a row made empty, say): any string will do.
const std::string kAnyString = "<any string>";

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }
std::string Json(Address address) { return Quoted(Hex(address)); }
std::string Json(Line number) { return std::to_string(number); }
std::string Json(bool value) { return value ? "true" : "false"; }
std::string LineOrNull(Line line, Line n) { return line <= n ? Json(line) : "null"; }

bool Fits(const std::string& expected, const std::string& actual) {
  return expected == kAnyString ? !actual.empty() && actual[0] == '"' : expected == actual;
}

using Fields = std::vector<std::pair<std::string, std::string>>;

class Comparison {
 public:
  explicit Comparison(std::vector<std::string>& differences) : differences_(differences) {}

  void Differ(const std::string& what) { differences_.push_back(what); }

  static std::string Actual(const JsonValue& entry, const std::string& key) {
    const auto member = entry.find(key);
    return member == entry.end() ? "(missing)" : member->dump();
  }

  void Same(const JsonValue& entry, const std::string& what, const Fields& fields) {
    for (const auto& [key, expected] : fields) {
      const std::string actual = Actual(entry, key);
      if (!Fits(expected, actual)) {
        std::string difference = what;
        difference.append(" ").append(key).append(": ").append(actual);
        difference.append(", truly ").append(expected);
        Differ(difference);
      }
    }
  }

  // The fields of objects that the trace cannot tell apart, compared as a whole: each expected
  // tuple must be matched by one of the entries.
  void SameAsAWhole(const std::string& what, std::vector<std::vector<std::string>> expected,
                    std::vector<std::vector<std::string>> actual) {
    const auto fits = [](const std::vector<std::string>& e, const std::vector<std::string>& a) {
      for (std::size_t i = 0; i < e.size(); ++i) {
        if (!Fits(e[i], a.at(i))) {
          return false;
        }
      }
      return true;
    };
    // Exact ones first, so a wildcard does not take an entry an exact tuple needs.
    std::stable_partition(expected.begin(), expected.end(), [](const auto& tuple) {
      return std::find(tuple.begin(), tuple.end(), kAnyString) == tuple.end();
    });
    std::vector<std::string> unmatched;
    for (const auto& tuple : expected) {
      const auto found =
          std::find_if(actual.begin(), actual.end(), [&](const auto& a) { return fits(tuple, a); });
      if (found == actual.end()) {
        unmatched.push_back(Joined(tuple));
      } else {
        actual.erase(found);
      }
    }
    if (!unmatched.empty()) {
      std::string left;
      for (const auto& a : actual) {
        left += " (" + Joined(a) + ")";
      }
      std::string wanted;
      for (const std::string& u : unmatched) {
        wanted += " (" + u + ")";
      }
      Differ(what + ": truly" + wanted + " among them, found" + left);
    }
  }

  static std::string Joined(const std::vector<std::string>& tuple) {
    std::string text;
    for (const std::string& part : tuple) {
      text += (text.empty() ? "" : " ") + part;
    }
    return text;
  }

 private:
  std::vector<std::string>& differences_;
};

std::vector<std::string> Tuple(const JsonValue& entry, const std::vector<std::string>& keys) {
  std::vector<std::string> tuple;
  tuple.reserve(keys.size());
  for (const std::string& key : keys) {
    tuple.push_back(Comparison::Actual(entry, key));
  }
  return tuple;
}

std::vector<std::string> Tuple(const Fields& fields, const std::vector<std::string>& keys) {
  std::vector<std::string> tuple;
  for (const std::string& key : keys) {
    const auto found = std::find_if(fields.begin(), fields.end(),
                                    [&](const auto& field) { return field.first == key; });
    tuple.push_back(found->second);
  }
  return tuple;
}

// Moves the fields named by `keys` from `fields` into the returned list.
Fields Take(Fields& fields, const std::vector<std::string>& keys) {
  Fields taken;
  for (const std::string& key : keys) {
    const auto found = std::find_if(fields.begin(), fields.end(),
                                    [&](const auto& field) { return field.first == key; });
    if (found != fields.end()) {
      taken.push_back(*found);
      fields.erase(found);
    }
  }
  return taken;
}

// The indices of `objects` made by moment `n`, in making order.
template <typename T>
std::vector<std::size_t> MadeBy(const std::vector<T>& objects, Line n) {
  std::vector<std::size_t> made;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    if (objects[i].made <= n) {
      made.push_back(i);
    }
  }
  std::stable_sort(made.begin(), made.end(),
                   [&](std::size_t a, std::size_t b) { return objects[a].made < objects[b].made; });
  return made;
}

// The id the state gives each of `objects`: its number in making order over the whole run.
template <typename T>
std::vector<Line> IdsOf(const std::vector<T>& objects) {
  std::vector<Line> ids(objects.size());
  const std::vector<std::size_t> order = MadeBy(objects, kNever);
  for (std::size_t id = 0; id < order.size(); ++id) {
    ids[order[id]] = static_cast<Line>(id);
  }
  return ids;
}

const JsonValue& List(const JsonValue& state, const std::string& key, std::size_t count,
                      Comparison& compare) {
  const JsonValue& list = state.at(key);
  if (!list.is_array()) {
    throw std::runtime_error(key + " is not a list: " + list.dump());
  }
  if (list.size() != count) {
    compare.Differ(key + ": " + std::to_string(list.size()) + " listed, truly " +
                   std::to_string(count) + " made by now");
  }
  return list;
}

// Compares the state after line `n` with the truth: the lifetimes always, and with `full` every
// other field as well.
void Compare(const Truth& truth, Line n, const JsonValue& state, bool full,
             std::vector<std::string>& differences) {
  Comparison compare(differences);
  compare.Same(state, "the moment", {{"line", Json(n)}});
  // Per group: what the trace cannot settle, for every member together.
  std::map<std::string,
           std::pair<std::vector<std::vector<std::string>>, std::vector<std::vector<std::string>>>>
      wholes;
  const auto inGroup = [&](int group, const std::string& kind, Fields& fields,
                           const std::vector<std::string>& keys, const JsonValue& entry) {
    auto& whole = wholes[kind + " of group " + std::to_string(group)];
    whole.first.push_back(Tuple(fields, keys));
    whole.second.push_back(Tuple(entry, keys));
    Take(fields, keys);
  };
  // Settled, an object is never assumed. In a group, an entry shown as destroyed is one of
  // several answers that the trace leaves open, and must say so. (Of one shown alive, the state
  // says nothing more.)
  const auto assumed = [&](int group, const JsonValue& entry) {
    if (group == 0) {
      return Json(false);
    }
    return truth.groups.at(group).start <= n &&
                   Comparison::Actual(entry, "state") == Quoted("destroyed")
               ? Json(true)
               : std::string();
  };

  const std::vector<Line> gridIds = IdsOf(truth.grids);
  const std::vector<Line> rowIds = IdsOf(truth.rows);
  const std::vector<std::size_t> grids = MadeBy(truth.grids, n);
  const JsonValue& gridList = List(state, "grids", grids.size(), compare);
  for (std::size_t i = 0; i < grids.size() && i < gridList.size(); ++i) {
    const GridTruth& grid = truth.grids[grids[i]];
    Fields fields = {{"made", Json(grid.made)},
                     {"state", Quoted(grid.destroyed <= n ? "destroyed" : "alive")},
                     {"destroyed", LineOrNull(grid.destroyed, n)},
                     {"row_array_state", Quoted(grid.rowArrayBack <= n ? "given back" : "held")}};
    if (full) {
      // Its object line, right after its count line, shows its address and its row array's; the
      // object line of its row 0, before both, shows the row array's too.
      const bool objectLineCame = n > grid.made;
      fields.emplace_back("address", objectLineCame ? Json(grid.address) : "null");
      fields.emplace_back("rows", Json(Line{grid.rows}));
      fields.emplace_back("row_array", !objectLineCame && grid.rows == 0 ? "null"
                                       : grid.rowArray                   ? Json(*grid.rowArray)
                                                                         : kAnyString);
      if (const std::string flag = assumed(grid.group, gridList[i]); !flag.empty()) {
        fields.emplace_back("assumed", flag);
      }
    }
    if (grid.group != 0) {
      inGroup(grid.group, "grids", fields, {"state", "destroyed", "row_array_state"}, gridList[i]);
    }
    compare.Same(gridList[i], "grid " + std::to_string(i), fields);
  }

  const std::vector<std::size_t> rows = MadeBy(truth.rows, n);
  const JsonValue& rowList = List(state, "rows", rows.size(), compare);
  for (std::size_t i = 0; i < rows.size() && i < rowList.size(); ++i) {
    const RowTruth& row = truth.rows[rows[i]];
    Fields fields = {{"made", Json(row.made)},
                     {"state", Quoted(row.destroyed <= n ? "destroyed" : "alive")},
                     {"destroyed", LineOrNull(row.destroyed, n)}};
    const bool lengthsUnsettled = row.group != 0 && truth.groups.at(row.group).lengthsUnsettled;
    if (full) {
      const BlockTruth& block = truth.blocks[truth.BlockAt(row, n)];
      // Its object line, right after its count line, shows its address.
      fields.emplace_back("address", n > row.made ? Json(row.address) : "null");
      fields.emplace_back("grid", row.grid ? Json(gridIds[*row.grid]) : "null");
      fields.emplace_back("index", row.grid ? Json(Line{row.index}) : "null");
      fields.emplace_back("length", Json(Line{Truth::LengthAt(row, n)}));
      fields.emplace_back("storage", block.shownAt > n ? "null"
                                     : block.address   ? Json(*block.address)
                                                       : kAnyString);
      // A grid's row whose block an access first showed may be marked: the driver has handed
      // out every row of the grid (Journal::Grid), so which of their blocks that access reached,
      // and so which block the row holds, may be open (as for the block, below).
      const bool storageReached = row.grid && block.made != row.made;
      if (const std::string flag = assumed(row.group, rowList[i]);
          !flag.empty() && !(storageReached && flag == Json(false))) {
        fields.emplace_back("assumed", flag);
      }
    }
    if (row.group != 0) {
      // Which row a re-size went to and the order the rows went in are separate questions: the
      // trace may answer neither, so each is compared on its own.
      if (full && lengthsUnsettled) {
        inGroup(row.group, "rows' storage", fields, {"length", "storage"}, rowList[i]);
      }
      inGroup(row.group, "rows", fields, {"state", "destroyed"}, rowList[i]);
    }
    compare.Same(rowList[i], "row " + std::to_string(i), fields);
  }

  const std::vector<std::size_t> blocks = MadeBy(truth.blocks, n);
  const JsonValue& blockList = List(state, "blocks", blocks.size(), compare);
  for (std::size_t i = 0; i < blocks.size() && i < blockList.size(); ++i) {
    const BlockTruth& block = truth.blocks[blocks[i]];
    const RowTruth& row = truth.rows[block.row];
    Fields fields = {{"made", Json(block.made)},
                     {"state", Quoted(block.givenBack <= n ? "given back" : "held")},
                     {"given_back", LineOrNull(block.givenBack, n)}};
    const bool lengthsUnsettled = row.group != 0 && truth.groups.at(row.group).lengthsUnsettled;
    if (full) {
      fields.emplace_back("address", block.shownAt > n ? "null"
                                     : block.address   ? Json(*block.address)
                                                       : kAnyString);
      fields.emplace_back("length", Json(Line{block.length}));
      if (!lengthsUnsettled) {
        fields.emplace_back("row", Json(rowIds[block.row]));
      }
      // Which row took a block is open only after a re-size the trace cannot place; a row that
      // is one of several alike at its end still took its blocks for certain.
      // A grid row's block that an access first shows may be marked too: the driver has handed
      // out every row of the grid (Journal::Grid), and a reference kept from then could reach
      // any of them, so which block of that length the access reached is a likelihood only.
      const bool reachedByAccess = row.grid && block.made != row.made;
      // A block given back by one of a group's destructor lines, which the trace does not tell
      // apart, was given back by a line that is open too.
      const bool givenBackUnsettled = row.group != 0 && block.givenBack <= n &&
                                      truth.groups.at(row.group).start <= block.givenBack;
      if (block.unsettled || givenBackUnsettled) {
        fields.emplace_back("assumed", Json(true));
      } else if (!lengthsUnsettled && !reachedByAccess) {
        fields.emplace_back("assumed", Json(false));
      }
    }
    if (row.group != 0) {
      inGroup(row.group, "blocks", fields, {"state", "given_back"}, blockList[i]);
    }
    compare.Same(blockList[i], "block " + std::to_string(i), fields);
    if (!full) {
      continue;
    }
    if (lengthsUnsettled) {  // the block's row is one of the group, which one is not known
      bool member = false;
      for (std::size_t other = 0; other < truth.rows.size(); ++other) {
        member = member || (truth.rows[other].group == row.group &&
                            Comparison::Actual(blockList[i], "row") == Json(rowIds[other]));
      }
      if (!member) {
        compare.Differ("block " + std::to_string(i) + " row: " +
                       Comparison::Actual(blockList[i], "row") + ", truly one of its group");
      }
    }
    std::map<int, int> shown;
    for (const ValueShown& value : block.values) {
      if (value.line <= n) {
        shown[value.element] = value.value;
      }
    }
    std::map<int, int> found;
    const JsonValue& values = blockList[i].at("values");
    for (const auto& [element, value] : values.items()) {
      found[Number(element)] = static_cast<int>(Integer(value));
    }
    if (found != shown) {
      std::string truly;
      for (const auto& [element, value] : shown) {
        truly += " " + std::to_string(element) + ":" + std::to_string(value);
      }
      compare.Differ("block " + std::to_string(i) + " values: " + values.dump() + ", truly" +
                     (truly.empty() ? " none" : truly));
    }
  }

  for (auto& [what, whole] : wholes) {
    compare.SameAsAWhole(what, whole.first, whole.second);
  }

  // A grid of a group destroyed at line D holds its rows R: row i goes at D + R - i.
  for (const JsonValue& grid : gridList) {
    const auto destroyed = grid.find("destroyed");
    if (destroyed == grid.end() || destroyed->is_null() || !full) {
      continue;
    }
    const Line d = Integer(*destroyed);
    const Line count = Integer(grid.at("rows"));
    // Its rows are made right before its count line, two lines each; a grid made later at the
    // same address has rows of its own.
    const Line made = Integer(grid.at("made"));
    for (const JsonValue& row : rowList) {
      const Line rowMade = Integer(row.at("made"));
      if (Comparison::Actual(row, "grid") != grid.at("id").dump() || rowMade >= made ||
          rowMade < made - 2 * count) {
        continue;
      }
      const Line gone = d + count - Integer(row.at("index"));
      compare.Same(row, "row " + row.at("id").dump() + " of grid " + grid.at("id").dump(),
                   {{"destroyed", LineOrNull(gone, n)}});
    }
  }

  if (!full) {
    return;
  }
  const JsonValue& stop = state.at("stop");
  if (!truth.stop || truth.stop->line > n) {
    if (!stop.is_null()) {
      compare.Differ("stop: " + stop.dump() + ", truly none yet");
    }
    return;
  }
  const StopTruth& s = *truth.stop;
  if (stop.is_null()) {
    compare.Differ("stop: null, truly one at line " + Json(s.line));
    return;
  }
  std::string address = kAnyString;
  if (s.address) {
    address = Json(*s.address);
  }
  compare.Same(stop, "stop",
               {{"index", Json(Line{s.index})},
                {"address", address},
                {"in", Json(s.grid ? gridIds[*s.grid] : rowIds[s.row.value_or(0)])},
                {"kind", Quoted(s.kind)},
                {"line", Json(s.line)}});
  if (!s.address) {
    // Where the driver cannot know it, the address must at least agree with the picture's own
    // row array or storage.
    std::optional<Address> first;
    Address size = kIntSize;
    if (s.grid && grids.size() == gridList.size()) {
      const std::size_t at =
          static_cast<std::size_t>(std::find(grids.begin(), grids.end(), *s.grid) - grids.begin());
      first = AddressOfWord(gridList.at(at).at("row_array").get<std::string>());
      size = kRowSize;
    } else if (s.row && rows.size() == rowList.size()) {
      const std::size_t at =
          static_cast<std::size_t>(std::find(rows.begin(), rows.end(), *s.row) - rows.begin());
      const JsonValue& storage = rowList.at(at).at("storage");
      if (!storage.is_null()) {
        first = AddressOfWord(storage.get<std::string>());
      }
    }
    if (first) {
      compare.Same(stop, "stop", {{"address", Json(Offset(*first, s.index, size))}});
    }
  }
}

// The default moment: the latest line after which the most grids and rows are alive.
Line DefaultMoment(const Truth& truth, Line lines) {
  Line best = 1;
  Line most = -1;
  for (Line n = 1; n <= lines; ++n) {
    Line alive = 0;
    for (const GridTruth& grid : truth.grids) {
      alive += grid.made <= n && grid.destroyed > n ? 1 : 0;
    }
    for (const RowTruth& row : truth.rows) {
      alive += row.made <= n && row.destroyed > n ? 1 : 0;
    }
    if (alive >= most) {
      most = alive;
      best = n;
    }
  }
  return best;
}

// ---------------------------------------------------------------------------------------------
// Running the tool.

// A file with a name, removed when the test is done.
class NamedFile {
 public:
  explicit NamedFile(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  NamedFile(const NamedFile&) = delete;
  NamedFile& operator=(const NamedFile&) = delete;
  ~NamedFile() { std::filesystem::remove(path_); }
  [[nodiscard]] std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_ =
      std::filesystem::temp_directory_path() /
      ("traced-grid-truth-test-" + std::to_string(std::random_device()()));
};

ChildResult Tool(const std::vector<std::string>& arguments,
                 const std::optional<std::string>& input = std::nullopt) {
  return RunProgram(TRACED_GRID_DIAGRAM, Destination::Pipe, arguments, input);
}

std::string Outcome(const ChildResult& result) {
  return "status " + std::to_string(result.exitStatus) + (result.exited ? "" : " (killed)") +
         ", stderr: " + result.err;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

class DiagramTruth : public testing::TestWithParam<Driver> {};

// Named in the test's messages by its name, not its bytes.
[[maybe_unused]] void PrintTo(const Driver& driver, std::ostream* out) { *out << driver.name; }

TEST_P(DiagramTruth, EveryMomentDrawsAndHoldsWhatTheDriverKnows) {
  const Driver& driver = GetParam();
  const ChildResult child = RunInChild(Destination::Pipe, ChildName(driver));
  ASSERT_TRUE(child.exited);
  ASSERT_EQ(child.exitStatus, driver.stops ? 1 : kChildBodyReturned) << child.err;
  const DriverRun run = ReadRun(child.out);
  ASSERT_GT(run.lines, 0);
  const NamedFile trace(run.trace);
  // The same trace as a UTF-8 terminal user has it.
  const ChildResult converted =
      RunProgram(TRACED_GRID_ICONV, Destination::Pipe, {"-f", "EUC-KR", "-t", "UTF-8"}, run.trace);
  ASSERT_EQ(converted.exitStatus, 0) << converted.err;
  ASSERT_NE(converted.out, run.trace);  // the Hangul words changed their bytes
  const NamedFile utf8(converted.out);

  // What the state gets wrong, and where a moment is not drawn, reported apart: a drawing that
  // fails at every moment must not hide the states behind it.
  std::vector<std::string> differences;
  std::vector<std::string> undrawn;
  const auto at = [&](Line n) { return "after line " + std::to_string(n) + ": "; };
  for (Line n = 1; n <= run.lines; ++n) {
    const std::string moment = std::to_string(n);
    const ChildResult svg = Tool({"--at", moment, trace.path()});
    if (svg.exitStatus != 0 || svg.out.find("<svg") == std::string::npos ||
        !EndsWith(svg.out, "</svg>\n")) {
      undrawn.push_back(at(n) + "SVG: " + Outcome(svg));
    }
    const ChildResult dot = Tool({"--dot", "--at", moment, trace.path()});
    if (dot.exitStatus != 0 || dot.out.rfind("digraph", 0) != 0) {
      undrawn.push_back(at(n) + "DOT: " + Outcome(dot));
    }
    const ChildResult state = Tool({"--json", "--at", moment, trace.path()});
    if (state.exitStatus != 0 || !state.err.empty()) {
      differences.push_back(at(n) + "no state: " + Outcome(state));
      continue;
    }
    const ChildResult again = Tool({"--json", "--at", moment, utf8.path()});
    if (again.exitStatus != 0 || again.out != state.out) {
      differences.push_back(at(n) + "the UTF-8 trace reads otherwise: " + Outcome(again) + "\n" +
                            again.out + "\ninstead of\n" + state.out);
    }
    const bool checkpoint = std::find(run.truth.checkpoints.begin(), run.truth.checkpoints.end(),
                                      n) != run.truth.checkpoints.end();
    std::vector<std::string> found;
    try {
      Compare(run.truth, n, JsonValue::parse(state.out), checkpoint, found);
    } catch (const std::exception& error) {  // JSON that does not read, or a member of another type
      found.push_back(std::string("the JSON does not read: ") + error.what());
    }
    for (const std::string& difference : found) {
      differences.push_back(at(n) + difference);
    }
  }
  const ChildResult byDefault = Tool({"--json", trace.path()});
  try {
    Comparison(differences)
        .Same(JsonValue::parse(byDefault.out), "the default moment",
              {{"line", Json(DefaultMoment(run.truth, run.lines))}});
  } catch (const JsonValue::exception& error) {
    differences.push_back(std::string("the default moment's JSON: ") + error.what());
  }

  const auto report = [](const std::vector<std::string>& lines, std::size_t most) {
    std::string text;
    for (std::size_t i = 0; i < lines.size() && i < most; ++i) {
      text += lines[i] + "\n";
    }
    return text;
  };
  EXPECT_TRUE(differences.empty())
      << driver.name << ": " << differences.size() << " differences from the truth\n"
      << report(differences, 60) << "\nthe trace:\n"
      << run.trace;
  EXPECT_TRUE(undrawn.empty()) << driver.name << ": " << undrawn.size()
                               << " moments not drawn or not read, the first:\n"
                               << report(undrawn, 4);
}

INSTANTIATE_TEST_SUITE_P(Drivers, DiagramTruth, testing::ValuesIn(Drivers()),
                         [](const testing::TestParamInfo<Driver>& driver) {
                           return std::string(driver.param.name);
                         });

// ---------------------------------------------------------------------------------------------
// Traces the tool must refuse.

struct Refusal {
  const char* name;
  std::string input;
  std::vector<std::string> arguments;
  int status;
  std::string message;  // the start of standard error
};

const std::string kRow = "len1              0\nthis              55aa10    " + kConstructorBytes +
                         "1 arr1   :  55ab00\n";
const std::string kGridLine =
    "this2             7ffe00    " + kConstructorBytes + "2 arr2    : 55aa10  55aa20\n";

TEST(DiagramToolRefuses, TracesThatContradictThemselvesNamingTheLine) {
  const std::vector<Refusal> refusals = {
      {"AnObjectLineWithoutItsCountLine", kRow + kGridLine, {}, 1, "traced-grid-diagram: line 3: "},
      {"ASecondObjectLineAfterOneCountLine",
       kRow + "len2              1\n" + kGridLine + kGridLine,
       {},
       1,
       "traced-grid-diagram: line 5: "},
      {"AGridOfRowsDestroyedBeforeIt",
       kRow + kRowDestructorLine + "\nlen2              1\n" + kGridLine,
       {},
       1,
       "traced-grid-diagram: line 5: "},
      {"AMomentFarPastTheEnd",
       kRow,
       {"--at", "1000000000"},
       2,
       "traced-grid-diagram: --at 1000000000: the trace has only 2 lines\n"},
  };
  for (const Refusal& refusal : refusals) {
    for (const bool asJson : {false, true}) {
      SCOPED_TRACE(std::string(refusal.name) + (asJson ? " --json" : ""));
      std::vector<std::string> arguments = refusal.arguments;
      if (asJson) {
        arguments.insert(arguments.begin(), "--json");
      }
      const ChildResult tool = Tool(arguments, refusal.input);
      ASSERT_TRUE(tool.exited);
      EXPECT_EQ(tool.exitStatus, refusal.status);
      EXPECT_EQ(tool.out, "");
      EXPECT_EQ(tool.err.substr(0, refusal.message.size()), refusal.message) << tool.err;
    }
  }
}

TEST(DiagramToolRefuses, ADirectoryGivenAsTheTrace) {
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() /
      ("traced-grid-truth-directory-" + std::to_string(std::random_device()()));
  std::filesystem::create_directory(directory);
  for (const bool asJson : {false, true}) {
    SCOPED_TRACE(asJson ? "--json" : "SVG");
    std::vector<std::string> arguments = {directory.string()};
    if (asJson) {
      arguments.insert(arguments.begin(), "--json");
    }
    const ChildResult tool = Tool(arguments);
    ASSERT_TRUE(tool.exited);
    EXPECT_EQ(tool.exitStatus, 1);
    EXPECT_EQ(tool.out, "");
    EXPECT_EQ(tool.err.rfind("traced-grid-diagram: ", 0), 0U) << tool.err;
    EXPECT_NE(tool.err.find(directory.string()), std::string::npos) << tool.err;
    EXPECT_EQ(std::count(tool.err.begin(), tool.err.end(), '\n'), 1) << tool.err;
  }
  std::filesystem::remove(directory);
}

// The demonstration's own run, converted as the README tells a UTF-8 terminal's user to, reads
// the same at every moment.
TEST(DiagramToolReads, TheProgramsRunConvertedToUtf8AsTheOriginal) {
  const ChildResult run = RunProgram(TRACED_GRID_EXECUTABLE, Destination::Pipe);
  ASSERT_TRUE(run.exited && run.exitStatus == 0);
  const ChildResult converted =
      RunProgram(TRACED_GRID_ICONV, Destination::Pipe, {"-f", "EUC-KR", "-t", "UTF-8"}, run.out);
  ASSERT_EQ(converted.exitStatus, 0) << converted.err;
  ASSERT_NE(converted.out, run.out);
  const NamedFile original(run.out);
  const NamedFile utf8(converted.out);
  const auto lines = static_cast<Line>(SplitLines(run.out).size());
  for (Line n = 1; n <= lines; ++n) {
    const std::string moment = std::to_string(n);
    const ChildResult first = Tool({"--json", "--at", moment, original.path()});
    const ChildResult second = Tool({"--json", "--at", moment, utf8.path()});
    ASSERT_EQ(first.exitStatus, 0) << first.err;
    EXPECT_EQ(second.exitStatus, 0) << second.err;
    EXPECT_EQ(second.out, first.out) << "after line " << n;
  }
}

}  // namespace

// Random programs on the real classes of src/arrays.h, each run with its standard output caught,
// noting as it goes the truth of its objects: which row, grid and block each trace line is, the
// lengths, the lifetimes and the values. The model read from the trace is then compared with the
// truth after every line: it must read the trace, and every fact it does not mark as assumed must
// be the truth. RapidCheck makes the programs and shrinks a failing one to a smallest.
//
// A program that ends at an out-of-range stop runs in a child process (the stop ends the process);
// its truth is noted by the same program run here with the stop's lines noted, not run: the truth
// is in lines and numbers of objects, which do not depend on where the memory lies.
//
// RC_PARAMS="max_success=1000000" runs a million programs; TRACED_GRID_PROPERTY_KEEP=file keeps
// the last trace the model refused.
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "arrays.h"
#include "child_process.h"
#include "stdout_capture.h"
#include "trace_lines.h"
#include "trace_model.h"
#include "trace_text.h"

namespace {

using trace::Index;
using trace::LineKind;
using trace::LineNumber;
using trace::TraceModel;

constexpr LineNumber kNever = std::numeric_limits<LineNumber>::max();

// ---------------------------------------------------------------------------------------------
// The truth, in the model's own numbering: objects by the order they are made.

struct TBlock {
  int row = 0;
  int length = 0;
  LineNumber made = 0;
  LineNumber released = kNever;
  LineNumber firstAccess = kNever;  // the first line that shows its address by an access
  std::vector<std::tuple<LineNumber, int, int>> assigns;  // line, element, value
};

struct TRow {
  int grid = -1;
  int index = 0;
  LineNumber made = 0;
  LineNumber destroyed = kNever;
  std::vector<int> blocks;
};

struct TGrid {
  int rows = 0;
  int firstRow = 0;
  LineNumber made = 0;
  LineNumber destroyed = kNever;
  LineNumber arrayReleased = kNever;
};

// What one line is, as the model's LineMeaning says it.
struct TLine {
  LineKind kind = LineKind::Other;
  int object = -1;
  int block = -1;
  int other = -1;
  int element = 0;
};

struct Truth {
  std::vector<TBlock> blocks;
  std::vector<TRow> rows;
  std::vector<TGrid> grids;
  std::vector<TLine> lines;  // line n is lines[n - 1]
  LineNumber stopLine = 0;

  LineNumber Line(TLine line) {
    lines.push_back(line);
    return static_cast<LineNumber>(lines.size());
  }
  [[nodiscard]] LineNumber now() const { return static_cast<LineNumber>(lines.size()); }

  int NewBlock(int row, int length, LineNumber made) {
    blocks.push_back({row, length, made, kNever, kNever, {}});
    rows[static_cast<std::size_t>(row)].blocks.push_back(static_cast<int>(blocks.size()) - 1);
    return static_cast<int>(blocks.size()) - 1;
  }
  [[nodiscard]] int Current(int row) const {
    return rows[static_cast<std::size_t>(row)].blocks.back();
  }
  TBlock& BlockOf(int row) { return blocks[static_cast<std::size_t>(Current(row))]; }

  // The value of element `element` of block `block` after line `line`: fresh storage is zero.
  [[nodiscard]] int ValueAt(int block, int element, LineNumber line) const {
    int value = 0;
    for (const auto& [at, e, v] : blocks[static_cast<std::size_t>(block)].assigns) {
      if (at <= line && e == element) {
        value = v;
      }
    }
    return value;
  }
};

// ---------------------------------------------------------------------------------------------
// The programs: each step a number, read as an operation and its arguments. A step that names
// no object alive does nothing, so a shrunk program still runs.

enum class Op : std::uint8_t {
  MakeGrid,
  MakeRow,
  MakeRowArray,
  PushRow,
  EraseRow,
  DestroyGrid,
  DestroyRow,
  DeleteRowArray,
  ResizeRow,
  ResizeGridRow,
  KeepRef,
  WriteGrid,
  WriteRow,
  ReadGrid,
  ReadRow,
  OwnLine,
  Stop,
  Count
};

struct Step {
  Op op;
  unsigned a;
  unsigned b;
  unsigned c;
  unsigned d;
};

Step Decode(std::uint32_t code) {
  return {static_cast<Op>(code % static_cast<unsigned>(Op::Count)), (code >> 5U) & 0x1FU,
          (code >> 10U) & 0x1FU, (code >> 15U) & 0x1FU, (code >> 20U) & 0xFFU};
}

// A row a step can name: on its own (in a slot on the stack, on the heap, in the vector of rows
// or in an array made with new[]), or a grid's row through a reference kept from g[k].
struct OwnRow {
  Array1D* row = nullptr;
  int id = 0;
  enum class Where : std::uint8_t { Stack, Heap, Vector, Array } where = Where::Heap;
  int slot = -1;
  int array = -1;
};

struct GridHandle {
  Array2D* grid = nullptr;
  int id = 0;
  int slot = -1;  // on the stack, or on the heap when -1
};

// Runs a program against the real classes, noting the truth line by line. With `runStop` false,
// a stop's lines are noted and not run (the parent's copy of a program whose child stops).
class Program {
 public:
  Program(const std::vector<std::uint32_t>& steps, bool runStop, Truth& noted)
      : truth(noted), runStop_(runStop) {
    for (const std::uint32_t code : steps) {
      if (stopped_) {
        break;
      }
      Do(Decode(code));
    }
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program() {
    if (abandoned_) {
      return;  // the members go, unnoted
    }
    // Whatever is left goes, as a driver's scope ends: noted like any destruction.
    while (!grids_.empty()) {
      DestroyGrid(grids_.size() - 1);
    }
    while (!own_.empty()) {
      const OwnRow& last = own_.back();
      if (last.where == OwnRow::Where::Array) {
        DeleteRowArray(static_cast<std::size_t>(last.array));
      } else {
        DestroyOwn(own_.size() - 1);
      }
    }
  }

  Truth& truth;
  [[nodiscard]] bool stopped() const { return stopped_; }
  void Abandon() { abandoned_ = true; }

 private:
  void Do(const Step& s) {
    switch (s.op) {
      case Op::MakeGrid:
        MakeGrid(s.a % 2 == 0, static_cast<int>(s.b % 4), static_cast<int>(s.c % 4));
        break;
      case Op::MakeRow:
        MakeRow(s.a % 2 == 0 ? OwnRow::Where::Stack : OwnRow::Where::Heap,
                static_cast<int>(s.b % 5));
        break;
      case Op::MakeRowArray:
        MakeRowArray(1 + static_cast<int>(s.a % 3));
        break;
      case Op::PushRow:
        MakeRow(OwnRow::Where::Vector, static_cast<int>(s.a % 4));
        break;
      case Op::EraseRow:
        EraseRow(s.a);
        break;
      case Op::DestroyGrid:
        if (!grids_.empty()) {
          DestroyGrid(s.a % grids_.size());
        }
        break;
      case Op::DestroyRow:
        DestroyRow(s.a);
        break;
      case Op::DeleteRowArray:
        if (!arrays_.empty()) {
          std::size_t live = 0;
          for (const auto& array : arrays_) {
            live += array ? 1 : 0;
          }
          if (live > 0) {
            std::size_t which = s.a % live;
            for (std::size_t i = 0; i < arrays_.size(); ++i) {
              if (arrays_[i] && which-- == 0) {
                DeleteRowArray(i);
                break;
              }
            }
          }
        }
        break;
      case Op::ResizeRow:
        if (Reachable() > 0) {
          const auto [row, id] = RowAt(s.a);
          row->Setlen(static_cast<int>(s.b % 5));
          Resized(id, static_cast<int>(s.b % 5));
        }
        break;
      case Op::ResizeGridRow:
        if (GridRowThere(s.a, s.b)) {
          const GridHandle& g = grids_[s.a % grids_.size()];
          const int k = static_cast<int>(s.b % static_cast<unsigned>(GridRows(g)));
          Array1D& row = GridAccess(g, k);
          row.Setlen(static_cast<int>(s.c % 5));
          Resized(GridRowId(g, k), static_cast<int>(s.c % 5));
        }
        break;
      case Op::KeepRef:
        if (GridRowThere(s.a, s.b)) {
          const GridHandle& g = grids_[s.a % grids_.size()];
          const int k = static_cast<int>(s.b % static_cast<unsigned>(GridRows(g)));
          refs_.emplace_back(&GridAccess(g, k), GridRowId(g, k));
        }
        break;
      case Op::WriteGrid:
        if (GridRowThere(s.a, s.b)) {
          const GridHandle& g = grids_[s.a % grids_.size()];
          const int k = static_cast<int>(s.b % static_cast<unsigned>(GridRows(g)));
          const int length = truth.BlockOf(GridRowId(g, k)).length;
          if (length > 0) {
            Write(&g, k, static_cast<int>(s.c % static_cast<unsigned>(length)),
                  static_cast<int>(s.d), s.d % 3);
          }
        }
        break;
      case Op::WriteRow:
        if (Reachable() > 0) {
          const auto [row, id] = RowAt(s.a);
          const int length = truth.BlockOf(id).length;
          if (length > 0) {
            WriteOwn(row, id, static_cast<int>(s.b % static_cast<unsigned>(length)),
                     static_cast<int>(s.d), s.c % 3);
          }
        }
        break;
      case Op::ReadGrid:
        if (GridRowThere(s.a, s.b)) {
          const GridHandle& g = grids_[s.a % grids_.size()];
          const int k = static_cast<int>(s.b % static_cast<unsigned>(GridRows(g)));
          const int length = truth.BlockOf(GridRowId(g, k)).length;
          if (length > 0) {
            Read(&g, nullptr, GridRowId(g, k), k,
                 static_cast<int>(s.c % static_cast<unsigned>(length)), s.d % 5);
          }
        }
        break;
      case Op::ReadRow:
        if (Reachable() > 0) {
          const auto [row, id] = RowAt(s.a);
          const int length = truth.BlockOf(id).length;
          if (length > 0) {
            Read(nullptr, row, id, 0, static_cast<int>(s.b % static_cast<unsigned>(length)),
                 s.c % 5);
          }
        }
        break;
      case Op::OwnLine:
        if (s.a % 2 == 0) {
          std::printf("my own line %u\n", s.b);
        } else {
          std::printf("len1 %u\n",
                      s.b);  // nearly a trace line: counted apart, read as the driver's
        }
        truth.Line({});
        break;
      case Op::Stop:
        if (s.d % 6 == 0) {  // rarer than the others: each stop runs in a child
          Stop(s);
        }
        break;
      case Op::Count:
        break;
    }
  }

  // ---- objects

  void MakeGrid(bool onStack, int rows, int cols) {
    int slot = -1;
    if (onStack) {
      for (int i = 0; i < static_cast<int>(stackGrids_.size()); ++i) {
        if (!stackGrids_[static_cast<std::size_t>(i)]) {
          slot = i;
          break;
        }
      }
      if (slot < 0) {
        return;
      }
    }
    const int id = static_cast<int>(truth.grids.size());
    const int first = static_cast<int>(truth.rows.size());
    for (int j = 0; j < rows; ++j) {
      const LineNumber made = truth.now() + 1;
      truth.rows.push_back({id, j, made, kNever, {}});
      const int block = truth.NewBlock(first + j, 0, made);
      truth.Line({LineKind::RowCount, first + j, block, -1, 0});
      truth.Line({LineKind::RowObject, first + j, block, -1, 0});
    }
    truth.grids.push_back({rows, first, truth.now() + 1, kNever, kNever});
    truth.Line({LineKind::GridCount, id, -1, -1, 0});
    truth.Line({LineKind::GridObject, id, -1, -1, 0});
    for (int j = 0; j < rows; ++j) {
      Resized(first + j, cols);
    }
    Array2D* made = nullptr;
    if (onStack) {
      made = &stackGrids_[static_cast<std::size_t>(slot)].emplace(rows, cols);
    } else {
      heapGrids_.push_back(std::make_unique<Array2D>(rows, cols));
      made = heapGrids_.back().get();
    }
    grids_.push_back({made, id, slot});
  }

  // Notes a re-size of row `id` to `length`, which has just been printed (or is about to be).
  void Resized(int id, int length) {
    const int old = truth.Current(id);
    const LineNumber at = truth.now() + 1;
    const int block = truth.NewBlock(id, length, at);
    truth.blocks[static_cast<std::size_t>(old)].released = at;
    truth.Line({LineKind::RowCount, id, block, old, 0});
  }

  void MakeRow(OwnRow::Where where, int length) {
    int slot = -1;
    if (where == OwnRow::Where::Stack) {
      for (int i = 0; i < static_cast<int>(stackRows_.size()); ++i) {
        if (!stackRows_[static_cast<std::size_t>(i)]) {
          slot = i;
          break;
        }
      }
      if (slot < 0) {
        return;
      }
    }
    const int id = NoteRow(length);
    Array1D* row = nullptr;
    switch (where) {
      case OwnRow::Where::Stack:
        row = &stackRows_[static_cast<std::size_t>(slot)].emplace(length);
        break;
      case OwnRow::Where::Heap:
        heapRows_.push_back(std::make_unique<Array1D>(length));
        row = heapRows_.back().get();
        break;
      case OwnRow::Where::Vector:
        vector_.push_back(std::make_unique<Array1D>(length));
        row = vector_.back().get();
        break;
      case OwnRow::Where::Array:
        break;
    }
    own_.push_back({row, id, where, slot, -1});
  }

  int NoteRow(int length) {
    const int id = static_cast<int>(truth.rows.size());
    const LineNumber made = truth.now() + 1;
    truth.rows.push_back({-1, 0, made, kNever, {}});
    const int block = truth.NewBlock(id, length, made);
    truth.Line({LineKind::RowCount, id, block, -1, 0});
    truth.Line({LineKind::RowObject, id, block, -1, 0});
    return id;
  }

  void MakeRowArray(int count) {
    const int first = static_cast<int>(truth.rows.size());
    for (int k = 0; k < count; ++k) {
      NoteRow(0);
    }
    arrays_.emplace_back(new Array1D[static_cast<std::size_t>(count)]);
    arrayCounts_.push_back(count);
    const int array = static_cast<int>(arrays_.size()) - 1;
    for (int k = 0; k < count; ++k) {
      own_.push_back({&arrays_.back()[static_cast<std::size_t>(k)], first + k, OwnRow::Where::Array,
                      -1, array});
    }
  }

  void NoteRowGone(int id, int other = -1) {
    const int block = truth.Current(id);
    const LineNumber at = truth.Line({LineKind::RowDestroyed, id, block, other, 0});
    truth.rows[static_cast<std::size_t>(id)].destroyed = at;
    truth.blocks[static_cast<std::size_t>(block)].released = at;
    ForgetRefs(id);
  }

  void ForgetRefs(int id) {
    for (std::size_t i = refs_.size(); i-- > 0;) {
      if (refs_[i].second == id) {
        refs_.erase(refs_.begin() + static_cast<std::ptrdiff_t>(i));
      }
    }
  }

  void DestroyGrid(std::size_t which) {
    const GridHandle handle = grids_[which];
    TGrid& grid = truth.grids[static_cast<std::size_t>(handle.id)];
    grid.destroyed = truth.Line({LineKind::GridDestroyed, handle.id, -1, -1, 0});
    if (grid.rows == 0) {
      grid.arrayReleased = grid.destroyed;
    }
    for (int j = grid.rows - 1; j >= 0; --j) {
      NoteRowGone(grid.firstRow + j, j == 0 ? handle.id : -1);
      if (j == 0) {
        grid.arrayReleased = truth.now();
      }
    }
    if (handle.slot >= 0) {
      stackGrids_[static_cast<std::size_t>(handle.slot)].reset();
    } else {
      for (auto& heap : heapGrids_) {
        if (heap.get() == handle.grid) {
          heap.reset();
        }
      }
    }
    grids_.erase(grids_.begin() + static_cast<std::ptrdiff_t>(which));
  }

  void DestroyOwn(std::size_t which) {
    const OwnRow row = own_[which];
    NoteRowGone(row.id);
    switch (row.where) {
      case OwnRow::Where::Stack:
        stackRows_[static_cast<std::size_t>(row.slot)].reset();
        break;
      case OwnRow::Where::Heap:
        for (auto& heap : heapRows_) {
          if (heap.get() == row.row) {
            heap.reset();
          }
        }
        break;
      case OwnRow::Where::Vector:
        for (auto at = vector_.begin(); at != vector_.end(); ++at) {
          if (at->get() == row.row) {
            vector_.erase(at);  // the rows after it move down: their unique_ptrs, not the rows
            break;
          }
        }
        break;
      case OwnRow::Where::Array:
        break;
    }
    own_.erase(own_.begin() + static_cast<std::ptrdiff_t>(which));
  }

  // A row on its own that can go by itself: on the stack or the heap.
  void DestroyRow(unsigned pick) {
    std::vector<std::size_t> alone;
    for (std::size_t i = 0; i < own_.size(); ++i) {
      if (own_[i].where == OwnRow::Where::Stack || own_[i].where == OwnRow::Where::Heap) {
        alone.push_back(i);
      }
    }
    if (!alone.empty()) {
      DestroyOwn(alone[pick % alone.size()]);
    }
  }

  // vector.erase(begin() + k).
  void EraseRow(unsigned pick) {
    if (vector_.empty()) {
      return;
    }
    Array1D* row = vector_[pick % vector_.size()].get();
    for (std::size_t i = 0; i < own_.size(); ++i) {
      if (own_[i].row == row) {
        DestroyOwn(i);
        return;
      }
    }
  }

  // delete[]: the rows go last to first.
  void DeleteRowArray(std::size_t array) {
    const int count = arrayCounts_[array];
    for (int k = count - 1; k >= 0; --k) {
      Array1D* row = &arrays_[array][static_cast<std::size_t>(k)];
      for (std::size_t i = 0; i < own_.size(); ++i) {
        if (own_[i].row == row) {
          NoteRowGone(own_[i].id);
          own_.erase(own_.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        }
      }
    }
    arrays_[array].reset();
  }

  // ---- naming rows

  [[nodiscard]] std::size_t Reachable() const { return own_.size() + refs_.size(); }
  // Row `pick` among the rows on their own and the rows held by kept references.
  [[nodiscard]] std::pair<Array1D*, int> RowAt(unsigned pick) const {
    const std::size_t at = pick % Reachable();
    if (at < own_.size()) {
      return {own_[at].row, own_[at].id};
    }
    return refs_[at - own_.size()];
  }
  [[nodiscard]] int GridRows(const GridHandle& g) const {
    return truth.grids[static_cast<std::size_t>(g.id)].rows;
  }
  [[nodiscard]] int GridRowId(const GridHandle& g, int k) const {
    return truth.grids[static_cast<std::size_t>(g.id)].firstRow + k;
  }
  [[nodiscard]] bool GridRowThere(unsigned grid, unsigned /*row*/) const {
    return !grids_.empty() && GridRows(grids_[grid % grids_.size()]) > 0;
  }

  // g[k]: the grid's access line.
  Array1D& GridAccess(const GridHandle& g, int k) {
    truth.Line({LineKind::GridAccess, g.id, -1, GridRowId(g, k), k});
    return (*g.grid)[k];
  }

  // row[p] of row `id`: the row's access line.
  int& RowAccess(Array1D& row, int id, int p) {
    TBlock& block = truth.BlockOf(id);
    const LineNumber at = truth.Line({LineKind::RowAccess, id, truth.Current(id), -1, p});
    block.firstAccess = std::min(block.firstAccess, at);
    return row[p];
  }

  // An element, through the grid or through a row the driver holds.
  int& Element(const GridHandle* g, Array1D* row, int id, int k, int p) {
    if (g != nullptr) {
      return RowAccess(GridAccess(*g, k), id, p);
    }
    return RowAccess(*row, id, p);
  }

  // ---- values

  void Write(const GridHandle* g, int k, int p, int value, unsigned style) {
    const int id = GridRowId(*g, k);
    Store(g, nullptr, id, k, p, value, style);
  }
  void WriteOwn(Array1D* row, int id, int p, int value, unsigned style) {
    Store(nullptr, row, id, 0, p, value, style);
  }

  // Style 0: the demonstration's lines around it; 1: the same with other spacing; 2: none.
  void Store(const GridHandle* g, Array1D* row, int id, int k, int p, int value, unsigned style) {
    if (style == 0) {
      std::printf("-  k:%d   p:%d   cnt:%d\n", k, p, value);
      truth.Line({LineKind::DriverWrite});
    } else if (style == 1) {
      std::printf("- k:%d p:%d cnt:%d\n", k, p, value);
      truth.Line({LineKind::DriverWrite});
    }
    int& cell = Element(g, row, id, k, p);
    cell = value;
    const int block = truth.Current(id);
    truth.blocks[static_cast<std::size_t>(block)].assigns.emplace_back(truth.now(), p, value);
    if (style != 2) {
      std::printf("=\n");
      truth.Line({LineKind::DriverWritten, -1, block, -1, p});
    }
  }

  // Style 0: printf, its read made first; 1: cout, the read made first; 2: cout with the read
  // inside the << chain, so the label comes before the access lines and the value on a line of
  // its own; 3: printf with other spacing; 4: as 2, with more of the driver's output after the
  // value on its line.
  void Read(const GridHandle* g, Array1D* row, int id, int k, int p, unsigned style) {
    switch (style) {
      case 0:
        std::printf("printf   arr[%d][%d]   :  %d\n\n", k, p, Element(g, row, id, k, p));
        break;
      case 1: {
        const int value = Element(g, row, id, k, p);
        std::cout << "cout     arr[" << k << "][" << p << "]   :  " << value << std::endl;
        break;
      }
      case 2:
        std::cout << "cout     arr[" << k << "][" << p << "]   :  " << Element(g, row, id, k, p)
                  << std::endl;
        break;
      case 3:
        std::printf("printf arr[%d][%d] : %d\n\n", k, p, Element(g, row, id, k, p));
        break;
      default:
        std::cout << "cout     arr[" << k << "][" << p << "]   :  " << Element(g, row, id, k, p)
                  << " (read back)" << std::endl;
        break;
    }
    truth.Line({LineKind::DriverRead, -1, truth.Current(id), -1, p});
    if (style == 0 || style == 3) {
      truth.Line({LineKind::DriverReadBreak});
    }
  }

  // ---- the stop

  void Stop(const Step& s) {
    const bool inGrid = s.a % 2 == 0 && !grids_.empty();
    if (!inGrid && Reachable() == 0) {
      return;
    }
    stopped_ = true;
    if (inGrid) {
      const GridHandle& g = grids_[s.b % grids_.size()];
      const int rows = GridRows(g);
      if (s.c % 2 == 0 || rows == 0) {
        const int bad = (s.d / 6) % 2 == 0 ? rows : -1;
        truth.Line({LineKind::GridAccess, g.id, -1, -1, bad});
        truth.stopLine = truth.Line({LineKind::OutOfRange});
        if (runStop_) {
          (*g.grid)[bad][0] = 1;
        }
        return;
      }
      const int k = static_cast<int>((s.d / 24) % static_cast<unsigned>(rows));
      const int id = GridRowId(g, k);
      const int bad = (s.d / 12) % 2 == 0 ? truth.BlockOf(id).length : -1;
      truth.Line({LineKind::GridAccess, g.id, -1, id, k});
      truth.Line({LineKind::RowAccess, id, truth.Current(id), -1, bad});
      truth.stopLine = truth.Line({LineKind::OutOfRange});
      if (runStop_) {
        (*g.grid)[k][bad] = 1;
      }
      return;
    }
    const auto [row, id] = RowAt(s.b);
    const int bad = s.c % 2 == 0 ? truth.BlockOf(id).length : -1;
    truth.Line({LineKind::RowAccess, id, truth.Current(id), -1, bad});
    truth.stopLine = truth.Line({LineKind::OutOfRange});
    if (runStop_) {
      (*row)[bad] = 1;
    }
  }

  bool runStop_;
  bool stopped_ = false;
  bool abandoned_ = false;
  // Declared first, so destroyed last: the objects the steps make.
  std::array<std::optional<Array2D>, 3> stackGrids_;
  std::array<std::optional<Array1D>, 4> stackRows_;
  std::vector<std::unique_ptr<Array2D>> heapGrids_;
  std::vector<std::unique_ptr<Array1D>> heapRows_;
  std::vector<std::unique_ptr<Array1D>> vector_;
  std::vector<std::unique_ptr<Array1D[]>> arrays_;
  std::vector<int> arrayCounts_;
  // What the steps can name.
  std::vector<GridHandle> grids_;
  std::vector<OwnRow> own_;
  std::vector<std::pair<Array1D*, int>> refs_;
};

// ---------------------------------------------------------------------------------------------
// The child that runs a program ending at a stop: the program comes in the environment.

constexpr const char* kProgramVariable = "TRACED_GRID_PROPERTY_PROGRAM";

std::string Encode(const std::vector<std::uint32_t>& steps) {
  std::string text;
  for (const std::uint32_t step : steps) {
    text += std::to_string(step) + " ";
  }
  return text;
}

std::vector<std::uint32_t> DecodeSteps(const char* text) {
  std::vector<std::uint32_t> steps;
  std::istringstream in(text != nullptr ? text : "");
  std::uint32_t step = 0;
  while (in >> step) {
    steps.push_back(step);
  }
  return steps;
}

[[maybe_unused]] const bool kRegistered = RegisterChildBody("property.program", [] {
  Truth truth;
  const Program program(DecodeSteps(std::getenv(kProgramVariable)), true, truth);
});

// ---------------------------------------------------------------------------------------------
// The comparison.

struct Reading {
  explicit Reading(std::string trace) : text(std::move(trace)), source(text), input(source) {}
  std::string text;
  trace::TextSource source;
  trace::TraceInput input;
};

// Every fact of `model` after line `n` that it does not mark as assumed, against `truth`; the
// first difference, or nothing.
std::string Compare(const TraceModel& model, const trace::TraceInput& input, const Truth& truth,
                    LineNumber n) {
  std::ostringstream out;
  const auto differ = [&](const std::string& what) {
    out << "after line " << n << ": " << what;
    return out.str();
  };
  const auto made = [&](const auto& list) {
    std::size_t count = 0;
    for (const auto& item : list) {
      count += item.made <= n ? 1 : 0;
    }
    return count;
  };
  if (model.GridsMadeBy(n) != made(truth.grids)) {
    return differ("grids made: " + std::to_string(model.GridsMadeBy(n)));
  }
  if (model.RowsMadeBy(n) != made(truth.rows)) {
    return differ("rows made: " + std::to_string(model.RowsMadeBy(n)));
  }
  if (model.BlocksMadeBy(n) != made(truth.blocks)) {
    return differ("blocks made: " + std::to_string(model.BlocksMadeBy(n)));
  }
  for (Index g = 0; g < model.GridsMadeBy(n); ++g) {
    const trace::Grid& grid = model.grids()[g];
    const TGrid& real = truth.grids[g];
    const std::string name = "grid " + std::to_string(g);
    if (grid.rowCount != real.rows || static_cast<int>(grid.firstRowIndex) != real.firstRow) {
      return differ(name + ": its rows");
    }
    const bool open = !model.GridAssumptions(g).By(n).empty();
    if (!open && TraceModel::Gone(grid.destroyedAt, n) != (real.destroyed <= n)) {
      return differ(name + ": destroyed or not, not assumed");
    }
    if (!open && TraceModel::Gone(grid.rowArrayReleasedAt, n) != (real.arrayReleased <= n)) {
      return differ(name + ": its row array given back or not, not assumed");
    }
  }
  for (Index r = 0; r < model.RowsMadeBy(n); ++r) {
    const trace::Row& row = model.rows()[r];
    const TRow& real = truth.rows[r];
    const std::string name = "row " + std::to_string(r);
    const int grid = row.grid == trace::kNone || model.grids()[row.grid].madeAt > n
                         ? -1
                         : static_cast<int>(row.grid);
    const int realGrid =
        real.grid >= 0 && truth.grids[static_cast<std::size_t>(real.grid)].made <= n ? real.grid
                                                                                     : -1;
    if (grid != realGrid || (grid >= 0 && row.indexInGrid != real.index)) {
      return differ(name + ": its grid");
    }
    const bool open = !model.RowAssumptions(r).By(n).empty();
    if (!open && TraceModel::Gone(row.destroyedAt, n) != (real.destroyed <= n)) {
      return differ(name + ": destroyed or not, not assumed");
    }
    if (!open) {
      const Index current = model.BlockAt(r, n);
      int realCurrent = real.blocks.front();
      for (const int b : real.blocks) {
        if (truth.blocks[static_cast<std::size_t>(b)].made <= n) {
          realCurrent = b;
        }
      }
      if (model.BlockAssumptions(current).By(n).empty() &&
          static_cast<int>(current) != realCurrent) {
        return differ(name + ": holds block " + std::to_string(current) + ", truly block " +
                      std::to_string(realCurrent));
      }
    }
  }
  for (Index b = 0; b < model.BlocksMadeBy(n); ++b) {
    const trace::Block& block = model.blocks()[b];
    const TBlock& real = truth.blocks[b];
    const std::string name = "block " + std::to_string(b);
    if (block.length != real.length) {
      return differ(name + ": its length");
    }
    const bool open = !model.BlockAssumptions(b).By(n).empty();
    if (open) {
      continue;
    }
    if (static_cast<int>(block.row) != real.row) {
      return differ(name + ": held by row " + std::to_string(block.row) + ", truly by row " +
                    std::to_string(real.row));
    }
    if (TraceModel::Gone(block.releasedAt, n) != (real.released <= n)) {
      return differ(name + ": given back or not, not assumed");
    }
    if (model.AddressShown(b, n) && real.firstAccess != kNever &&
        block.addressShownAt != block.madeAt + 1) {
      const trace::TraceLine access = input.line(real.firstAccess);
      const trace::Address start =
          access.address[0] -
          static_cast<trace::Address>(static_cast<std::int64_t>(access.value[0])) * 4;
      if (*block.address != start) {
        return differ(name + ": at " + trace::Hex(*block.address) + ", truly at " +
                      trace::Hex(start));
      }
    }
    for (const trace::ValueSeen& seen : block.values) {
      if (seen.line > n) {
        break;
      }
      if (truth.ValueAt(static_cast<int>(b), seen.element, seen.line) != seen.value) {
        return differ(name + ": element " + std::to_string(seen.element) + " holds " +
                      std::to_string(seen.value) + " at line " + std::to_string(seen.line) +
                      ", truly " +
                      std::to_string(truth.ValueAt(static_cast<int>(b), seen.element, seen.line)));
      }
    }
  }
  return {};
}

// What each line meant, where it is not marked assumed.
std::string CompareMeanings(const TraceModel& model, const Truth& truth) {
  for (LineNumber n = 1; n <= model.lines(); ++n) {
    const trace::LineMeaning& meaning = model.meaning(n);
    const TLine& real = truth.lines[static_cast<std::size_t>(n - 1)];
    if (meaning.assumed) {
      continue;
    }
    const auto differ = [&](const char* what) {
      return "line " + std::to_string(n) + ": " + what + " (the model says object " +
             std::to_string(static_cast<int>(meaning.object)) + ", block " +
             std::to_string(static_cast<int>(meaning.block)) + "; truly " +
             std::to_string(real.object) + ", " + std::to_string(real.block) + ")";
    };
    const auto same = [](Index index, int truly) {
      return (index == trace::kNone ? -1 : static_cast<int>(index)) == truly;
    };
    switch (real.kind) {
      case LineKind::RowCount:
      case LineKind::RowObject:
        if (!same(meaning.object, real.object) || !same(meaning.block, real.block)) {
          return differ("another row or block");
        }
        break;
      case LineKind::RowAccess:
        if (!same(meaning.object, real.object) || !same(meaning.block, real.block)) {
          return differ("an access to another row");
        }
        break;
      case LineKind::GridAccess:
        if (!same(meaning.object, real.object) || !same(meaning.other, real.other)) {
          return differ("an access to another grid or row");
        }
        break;
      case LineKind::RowDestroyed:
        if (!same(meaning.object, real.object)) {
          return differ("another row destroyed");
        }
        if (meaning.block != trace::kNone && !model.blocks()[meaning.block].releaseAssumed &&
            !same(meaning.block, real.block)) {
          return differ("another block given back");
        }
        break;
      case LineKind::GridDestroyed:
        if (!same(meaning.object, real.object)) {
          return differ("another grid destroyed");
        }
        break;
      case LineKind::DriverWritten:
      case LineKind::DriverRead:
        if (!same(meaning.block, real.block) || meaning.element != real.element) {
          return differ("a value of another element");
        }
        break;
      default:
        break;
    }
  }
  return {};
}

// Writes a refused trace to the file TRACED_GRID_PROPERTY_KEEP names, when it names one: its
// addresses come from the heap of this run, so the program alone may not make it again. The last
// one written is the smallest that RapidCheck shrank to.
void KeepRefused(const std::string& trace) {
  if (const char* path = std::getenv("TRACED_GRID_PROPERTY_KEEP"); path != nullptr) {
    std::ofstream(path, std::ios::binary) << trace;
  }
}

// Runs the program, reads its trace and compares; the first failure, or nothing.
std::string Check(const std::vector<std::uint32_t>& steps) {
  Truth truth;
  bool stops = false;
  std::string trace = CaptureStdout([&] {
    Program program(steps, false, truth);
    stops = program.stopped();
    if (stops) {
      program.Abandon();  // a stopped process destroys nothing: what goes here is not noted
    }
  });
  if (stops) {
    setenv(kProgramVariable, Encode(steps).c_str(), 1);
    const ChildResult child = RunInChild(Destination::Pipe, "property.program");
    if (!child.exited || child.exitStatus != EXIT_FAILURE) {
      return "the program did not stop as noted: status " + std::to_string(child.exitStatus) +
             ", " + child.err;
    }
    trace = child.out;
  }
  const std::vector<std::string> printed = SplitLines(trace);
  if (printed.size() != truth.lines.size()) {
    return "the program printed " + std::to_string(printed.size()) + " lines, and noted " +
           std::to_string(truth.lines.size());
  }
  if (std::none_of(truth.lines.begin(), truth.lines.end(),
                   [](const TLine& line) { return line.kind != LineKind::Other; })) {
    return {};  // no trace line: nothing for the model to read
  }
  Reading reading(trace);
  std::optional<TraceModel> model;
  const auto started = std::chrono::steady_clock::now();
  try {
    model.emplace(TraceModel::Read(reading.input));
    if (std::getenv("TRACED_GRID_PROPERTY_SLOW") != nullptr &&
        std::chrono::steady_clock::now() - started > std::chrono::milliseconds(20)) {
      std::fprintf(stderr, "slow: %s\n", Encode(steps).c_str());
    }
  } catch (const trace::TraceError& error) {
    KeepRefused(trace);
    return std::string("the trace is refused: ") + error.what() + "\n" + trace;
  } catch (const std::exception& error) {
    return std::string("the reading threw: ") + error.what() + "\n" + trace;
  }
  if (model->lines() != static_cast<LineNumber>(printed.size())) {
    return "the model read " + std::to_string(model->lines()) + " lines";
  }
  for (LineNumber n = 1; n <= model->lines(); ++n) {
    if (std::string difference = Compare(*model, reading.input, truth, n); !difference.empty()) {
      difference += "\n";
      return difference + trace;
    }
  }
  if (std::string difference = CompareMeanings(*model, truth); !difference.empty()) {
    difference += "\n";
    return difference + trace;
  }
  const bool stopShown = model->stop().has_value();
  if (stopShown != (truth.stopLine != 0) ||
      (stopShown && model->stop()->stopLine != truth.stopLine)) {
    return "the stop is not where it is\n" + trace;
  }
  return {};
}

// A few thousand programs of up to 40 steps in every run, the same ones each time, unless RC_PARAMS
// says otherwise (RapidCheck reads it when the first property runs, after this). By hand:
// RC_PARAMS="max_success=1000000 max_size=60" for a million others, and longer ones.
[[maybe_unused]] const bool kCountSet = [] {
  setenv("RC_PARAMS", "max_success=3000 max_size=40 seed=1", 0);
  return true;
}();

// A step: an operation and its arguments, any of them.
rc::Gen<std::vector<std::uint32_t>> Programs() {
  return rc::gen::container<std::vector<std::uint32_t>>(
      rc::gen::inRange<std::uint32_t>(0, std::uint32_t{1} << 28U));
}

RC_GTEST_PROP(TraceModelProperty, EveryFactNotMarkedAssumedIsTheTruthAfterEveryLine, ()) {
  const std::vector<std::uint32_t> steps = *Programs();
  const std::string failure = Check(steps);
  RC_LOG() << failure << "\n";
  RC_ASSERT(failure.empty());
}

// One program given by hand, as a failing run prints it: TRACED_GRID_PROPERTY_STEPS="1 2 3".
TEST(TraceModelProperty, AProgramGivenByHand) {
  const char* steps = std::getenv("TRACED_GRID_PROPERTY_STEPS");
  if (steps == nullptr) {
    GTEST_SKIP() << "TRACED_GRID_PROPERTY_STEPS is not set";
  }
  EXPECT_EQ(Check(DecodeSteps(steps)), "");
}

// A few programs written out, so a change that breaks the harness itself shows plainly.
TEST(TraceModelProperty, TheHarnessRunsProgramsOfEveryKind) {
  for (unsigned op = 0; op < static_cast<unsigned>(Op::Count); ++op) {
    SCOPED_TRACE("op " + std::to_string(op));
    const auto step = [](unsigned which, unsigned a, unsigned b, unsigned c, unsigned d) {
      return which + (a << 5U) + (b << 10U) + (c << 15U) + (d << 20U);
    };
    const std::vector<std::uint32_t> steps = {
        step(0, 0, 2, 3, 0),  step(1, 1, 2, 0, 0),  step(3, 0, 1, 0, 0), step(10, 0, 1, 0, 0),
        step(op, 1, 1, 1, 6), step(12, 0, 0, 1, 7), step(14, 0, 1, 2, 2)};
    EXPECT_EQ(Check(steps), "");
  }
}

}  // namespace

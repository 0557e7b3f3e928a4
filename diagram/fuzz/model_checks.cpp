#include "model_checks.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "state_json.h"

namespace fuzz {
namespace {

using trace::Address;
using trace::Index;
using trace::kNone;
using trace::LineKind;
using trace::LineNumber;
using trace::TraceModel;

std::string Line(LineNumber line) { return "line " + std::to_string(line); }
std::string Block(Index block) { return "block " + std::to_string(block); }
std::string Row(Index row) { return "row " + std::to_string(row); }
std::string Grid(Index grid) { return "grid " + std::to_string(grid); }

// A check that, when it fails with a known finding, lets the checks after it go on.
void Require(bool holds, const std::string& what) {
  if (!holds && !Known(what)) {
    Fail(what);
  }
}

bool Within(LineNumber line, const TraceModel& model) { return line >= 1 && line <= model.lines(); }

// Whether the model being checked kept what each line did (TraceModel::Keep).
bool meaningsKept = true;

// Where element or row `index` of an array at `first` lies, wrapping as the traced classes do.
Address Offset(Address first, std::int64_t index, Address size) {
  return first + static_cast<Address>(index) * size;
}

// What an object made at `address` found there: an object given back there by line `by`.
void CheckEarlier(const TraceModel& model, const trace::Earlier& earlier, Address address,
                  LineNumber by, const std::string& name) {
  std::optional<Address> at;
  std::optional<LineNumber> ended;
  switch (earlier.kind) {
    case trace::ObjectKind::Block:
      Require(earlier.index < model.blocks().size(), name + ": reuses no block");
      at = model.blocks()[earlier.index].address;
      ended = model.blocks()[earlier.index].releasedAt;
      break;
    case trace::ObjectKind::Row:
      Require(earlier.index < model.rows().size(), name + ": reuses no row");
      at = model.rows()[earlier.index].address;
      ended = model.rows()[earlier.index].destroyedAt;
      break;
    case trace::ObjectKind::Grid:
      Require(earlier.index < model.grids().size(), name + ": reuses no grid");
      at = model.grids()[earlier.index].address;
      ended = model.grids()[earlier.index].destroyedAt;
      break;
    case trace::ObjectKind::RowArray:
      Require(earlier.index < model.grids().size(), name + ": reuses no row array");
      at = model.grids()[earlier.index].firstRow;
      ended = model.grids()[earlier.index].rowArrayReleasedAt;
      break;
  }
  Require(at == address, name + ": reuses an object at another address");
  Require(ended && *ended <= by, name + ": reuses an object not given back by " + Line(by));
}

// ---- the objects

void CheckGrids(const TraceModel& model, const trace::TraceInput& input) {
  const auto& grids = model.grids();
  const auto& rows = model.rows();
  for (Index g = 0; g < grids.size(); ++g) {
    const trace::Grid& grid = grids[g];
    const std::string name = Grid(g);
    Require(Within(grid.madeAt, model), name + ": made outside the lines read");
    Require(g == 0 || grids[g - 1].madeAt < grid.madeAt, name + ": not in making order");
    Require(input.kind(grid.madeAt) == LineKind::GridCount,
            name + ": made at a line that is not a grid's count line");
    Require(grid.rowCount >= 0, name + ": a negative row count");
    Require(std::uint64_t{grid.firstRowIndex} + static_cast<std::uint64_t>(grid.rowCount) <=
                rows.size(),
            name + ": its rows run past the last row");
    for (std::int32_t j = 0; j < grid.rowCount; ++j) {
      const Index r = grid.firstRowIndex + static_cast<Index>(j);
      const trace::Row& row = rows[r];
      const std::string which = name + ", " + Row(r) + " (its row " + std::to_string(j) + ")";
      Require(row.grid == g, which + ": does not point back to the grid");
      Require(row.indexInGrid == j, which + ": has another index in the grid");
      Require(row.madeAt < grid.madeAt, which + ": made after its grid");
      Require(row.address == Offset(grid.firstRow, j, grid.rowSize),
              which + ": not at its place in the row array");
      if (!grid.destroyedAt) {
        Require(!row.destroyedAt, which + ": destroyed while its grid is alive");
      } else if (row.destroyedAt) {
        Require(*row.destroyedAt >= *grid.destroyedAt, which + ": destroyed before its grid");
        Require(!grid.rowArrayReleasedAt || *row.destroyedAt <= *grid.rowArrayReleasedAt,
                which + ": destroyed after its row array was given back");
      }
      // The rows go last to first: a row still alive has only rows still alive before it.
      if (j > 0 && row.destroyedAt == std::nullopt) {
        Require(!rows[r - 1].destroyedAt, which + ": alive after the row before it was destroyed");
      }
    }
    if (grid.reuses) {
      CheckEarlier(model, *grid.reuses, grid.address, grid.madeAt, name);
    }
    if (grid.rowArrayReuses) {
      CheckEarlier(model, *grid.rowArrayReuses, grid.firstRow, grid.madeAt, name + "'s row array");
    }
    if (grid.unfinished) {
      Require(grid.destroyedAt.has_value(), name + ": unfinished but never destroyed");
    }
    if (grid.destroyedAt) {
      Require(*grid.destroyedAt > grid.madeAt && Within(*grid.destroyedAt, model),
              name + ": destroyed at " + Line(*grid.destroyedAt) + ", not after it was made");
      const LineKind kind = input.kind(*grid.destroyedAt);
      Require(kind == (grid.unfinished ? LineKind::RowDestroyed : LineKind::GridDestroyed),
              name + ": destroyed at a line of another kind");
    }
    if (grid.rowArrayReleasedAt) {
      Require(grid.destroyedAt && *grid.rowArrayReleasedAt >= *grid.destroyedAt,
              name + ": its row array given back before the grid was destroyed");
      Require(Within(*grid.rowArrayReleasedAt, model),
              name + ": its row array given back outside the lines read");
      const std::optional<LineNumber> last =
          grid.rowCount == 0 ? grid.destroyedAt : rows[grid.firstRowIndex].destroyedAt;
      Require(last == grid.rowArrayReleasedAt,
              name + ": its row array not given back with its last row");
    } else if (grid.destroyedAt && grid.rowCount > 0) {
      // Only a trace that ends among the grid's rows' lines leaves the array held.
      Require(!rows[grid.firstRowIndex].destroyedAt,
              name + ": all its rows are destroyed, but its row array is held");
    }
  }
}

void CheckRows(const TraceModel& model, const trace::TraceInput& input) {
  const auto& grids = model.grids();
  const auto& rows = model.rows();
  const auto& blocks = model.blocks();
  const std::set<Index> onTheirOwn(model.rowsOnTheirOwn().begin(), model.rowsOnTheirOwn().end());
  Require(onTheirOwn.size() == model.rowsOnTheirOwn().size() &&
              std::is_sorted(model.rowsOnTheirOwn().begin(), model.rowsOnTheirOwn().end()),
          "the rows on their own are not listed once each in making order");
  for (Index r = 0; r < rows.size(); ++r) {
    const trace::Row& row = rows[r];
    const std::string name = Row(r);
    Require(Within(row.madeAt, model), name + ": made outside the lines read");
    Require(r == 0 || rows[r - 1].madeAt < row.madeAt, name + ": not in making order");
    Require(input.kind(row.madeAt) == LineKind::RowCount,
            name + ": made at a line that is not a row's count line");
    Require(!meaningsKept || model.meaning(row.madeAt).object == r,
            name + ": its count line means another row");
    Require(row.grid == kNone || row.grid < grids.size(), name + ": its grid is no grid");
    Require((row.grid == kNone) == (onTheirOwn.count(r) == 1),
            name + ": listed among the rows on their own if and only if it is in no grid");
    Require(!row.blocks.empty(), name + ": holds no block");
    for (std::size_t i = 0; i < row.blocks.size(); ++i) {
      const Index b = row.blocks[i];
      const std::string which = name + ", " + Block(b);
      Require(b < blocks.size(), which + ": no such block");
      const trace::Block& block = blocks[b];
      Require(block.row == r, which + ": held by another row");
      if (i == 0) {
        Require(block.madeAt == row.madeAt, which + ": its first block is not made with it");
      } else {
        const trace::Block& before = blocks[row.blocks[i - 1]];
        Require(row.blocks[i - 1] < b && before.madeAt < block.madeAt,
                which + ": its blocks are not in making order");
        // A re-size takes the new block and gives the old one back at the same line.
        Require(before.releasedAt == block.madeAt,
                which + ": the block before it is not given back at the re-size that made it");
      }
    }
    if (row.reuses) {
      CheckEarlier(model, *row.reuses, row.address, row.madeAt, name);
    }
    const trace::Block& last = blocks[row.blocks.back()];
    Require(last.releasedAt == row.destroyedAt,
            name + ": its last block is not given back exactly when the row is destroyed");
    if (row.destroyedAt) {
      Require(*row.destroyedAt > row.madeAt && Within(*row.destroyedAt, model),
              name + ": destroyed at " + Line(*row.destroyedAt) + ", not after it was made");
      Require(input.kind(*row.destroyedAt) == LineKind::RowDestroyed,
              name + ": destroyed at a line that is not a row's destructor line");
      Require(!meaningsKept || model.meaning(*row.destroyedAt).object == r,
              name + ": its destructor line means another row");
    }
  }
}

void CheckBlocks(const TraceModel& model, const trace::TraceInput& input) {
  const auto& rows = model.rows();
  const auto& blocks = model.blocks();
  for (Index b = 0; b < blocks.size(); ++b) {
    const trace::Block& block = blocks[b];
    const std::string name = Block(b);
    Require(block.row < rows.size(), name + ": its row is no row");
    const std::vector<Index>& held = rows[block.row].blocks;
    Require(std::find(held.begin(), held.end(), b) != held.end(),
            name + ": not in its row's list of blocks");
    Require(Within(block.madeAt, model), name + ": made outside the lines read");
    Require(b == 0 || blocks[b - 1].madeAt <= block.madeAt, name + ": not in making order");
    Require(block.length >= 0, name + ": a negative length");
    if (block.releasedAt) {
      Require(*block.releasedAt > block.madeAt && Within(*block.releasedAt, model),
              name + ": given back at " + Line(*block.releasedAt) + ", not after it was made");
    }
    Require(block.address.has_value() == (block.addressShownAt != 0),
            name + ": an address without the line that shows it, or the other way round");
    if (block.address) {
      Require(block.addressShownAt >= block.madeAt && Within(block.addressShownAt, model),
              name + ": its address shown before it was made");
      Require(!block.releasedAt || block.addressShownAt < *block.releasedAt,
              name + ": its address shown after it was given back");
    }
    LineNumber previous = 0;
    for (const trace::ValueSeen& seen : block.values) {
      const std::string which = name + ", the value at " + Line(seen.line);
      Require(seen.line >= previous, which + ": values out of line order");
      previous = seen.line;
      // The line that shows a value may come after the block is given back: a driver may read
      // an element into a variable and print it once the row is gone.
      Require(seen.line > block.madeAt && Within(seen.line, model),
              which + ": seen before the block was made");
      Require(seen.element >= 0 && seen.element < block.length,
              which + ": an element outside the block");
      const LineKind kind = input.kind(seen.line);
      Require(kind == (seen.written ? LineKind::DriverWritten : LineKind::DriverRead),
              which + ": the line is not a store or a read");
      Require(!meaningsKept || (model.meaning(seen.line).block == b &&
                                model.meaning(seen.line).element == seen.element),
              which + ": the line's meaning names another element");
    }
    if (block.reuses) {
      Require(block.address.has_value(), name + ": reuses something at an address not shown");
      CheckEarlier(model, *block.reuses, *block.address, block.addressShownAt, name);
    }
  }
}

// Objects at one address must not live at the same time: for each address, the lifetimes
// [made, ended) of the objects there are disjoint.
void CheckNoSharedAddress(
    const std::string& what,
    std::vector<std::pair<Address, std::pair<LineNumber, LineNumber>>> lives) {
  std::sort(lives.begin(), lives.end());
  for (std::size_t i = 1; i < lives.size(); ++i) {
    if (lives[i].first == lives[i - 1].first) {
      Require(lives[i - 1].second.second <= lives[i].second.first,
              "two " + what + " alive at once at " + trace::Hex(lives[i].first) + ", made at " +
                  Line(lives[i - 1].second.first) + " and " + Line(lives[i].second.first));
    }
  }
}

void CheckAddresses(const TraceModel& model) {
  constexpr LineNumber kForever = trace::kMostLines + 1;
  std::vector<std::pair<Address, std::pair<LineNumber, LineNumber>>> lives;
  for (const trace::Block& block : model.blocks()) {
    if (block.address) {
      lives.push_back({*block.address, {block.madeAt, block.releasedAt.value_or(kForever)}});
    }
  }
  CheckNoSharedAddress("blocks", std::move(lives));
  lives.clear();
  for (const trace::Row& row : model.rows()) {
    lives.push_back({row.address, {row.madeAt, row.destroyedAt.value_or(kForever)}});
  }
  CheckNoSharedAddress("rows", std::move(lives));
  lives.clear();
  for (const trace::Grid& grid : model.grids()) {
    lives.push_back({grid.address, {grid.madeAt, grid.destroyedAt.value_or(kForever)}});
  }
  CheckNoSharedAddress("grids", std::move(lives));
}

// An object made where another of its kind was given back before is marked as reusing the
// address (what it reuses may be of another kind, given back later still). A grid's rows lie in
// its row array: only a row on its own leaves an address for a later row to reuse.
void CheckReuseMarks(const TraceModel& model) {
  const auto firstEnd = [](auto ends) {
    std::map<Address, LineNumber> first;
    for (const auto& [address, end] : ends) {
      const auto [at, added] = first.emplace(address, end);
      at->second = added ? end : std::min(at->second, end);
    }
    return first;
  };
  std::vector<std::pair<Address, LineNumber>> ends;
  for (const trace::Block& block : model.blocks()) {
    if (block.address && block.releasedAt) {
      ends.emplace_back(*block.address, *block.releasedAt);
    }
  }
  const std::map<Address, LineNumber> blockGone = firstEnd(ends);
  for (Index b = 0; b < model.blocks().size(); ++b) {
    const trace::Block& block = model.blocks()[b];
    if (block.address) {
      const auto gone = blockGone.find(*block.address);
      Require(gone == blockGone.end() || gone->second > block.madeAt || block.reuses,
              Block(b) + ": made at " + trace::Hex(*block.address) +
                  " after a block there was given back, but not marked as reusing it");
    }
  }
  ends.clear();
  // A grid's rows go with its row array, whose reuse is marked on the array.
  for (const trace::Row& row : model.rows()) {
    if (row.destroyedAt && row.grid == kNone) {
      ends.emplace_back(row.address, *row.destroyedAt);
    }
  }
  const std::map<Address, LineNumber> rowGone = firstEnd(ends);
  for (Index r = 0; r < model.rows().size(); ++r) {
    const trace::Row& row = model.rows()[r];
    const auto gone = rowGone.find(row.address);
    // Row 0 of a grid hands what it reuses on to the grid's row array, which starts there.
    const bool marked = row.reuses || (row.grid != kNone && row.indexInGrid == 0 &&
                                       model.grids()[row.grid].rowArrayReuses);
    Require(gone == rowGone.end() || gone->second > row.madeAt || marked,
            Row(r) + ": made at " + trace::Hex(row.address) +
                " after a row on its own there was destroyed, but not marked as reusing it");
  }
  ends.clear();
  for (const trace::Grid& grid : model.grids()) {
    if (grid.destroyedAt) {
      ends.emplace_back(grid.address, *grid.destroyedAt);
    }
  }
  const std::map<Address, LineNumber> gridGone = firstEnd(ends);
  for (Index g = 0; g < model.grids().size(); ++g) {
    const trace::Grid& grid = model.grids()[g];
    const auto gone = gridGone.find(grid.address);
    Require(gone == gridGone.end() || gone->second > grid.madeAt || grid.reuses,
            Grid(g) + ": made at " + trace::Hex(grid.address) +
                " after a grid there was destroyed, but not marked as reusing it");
  }
}

void CheckStop(const TraceModel& model, const trace::TraceInput& input) {
  const std::optional<trace::BadAccess>& stop = model.stop();
  for (LineNumber n = 1; n <= model.lines(); ++n) {
    if (input.kind(n) == LineKind::OutOfRange) {
      Require(stop && stop->stopLine == n, Line(n) + ": an out-of-range line that is not the stop");
    }
  }
  if (!stop) {
    return;
  }
  Require(Within(stop->stopLine, model) && stop->line >= 1 && stop->line < stop->stopLine,
          "the stop's access line is not before its out-of-range line");
  const LineKind kind = input.kind(stop->line);
  Require(kind == (stop->inGrid ? LineKind::GridAccess : LineKind::RowAccess),
          "the stop's access line is an access of another kind");
  Require(stop->object < (stop->inGrid ? model.grids().size() : model.rows().size()),
          "the stop names no object");
  Require(stop->index < 0 || stop->index >= stop->length, "the stop's index is inside");
  for (LineNumber n = stop->stopLine + 1; n <= model.lines(); ++n) {
    const LineKind after = input.kind(n);
    Require(after == LineKind::Other || after == LineKind::RowDestroyed ||
                after == LineKind::GridDestroyed,
            Line(n) + ": a trace line other than a destructor's after the stop");
  }
}

// Line `n` of an accepted trace, read: every line the model took in must read, or the trace
// should have been refused.
trace::TraceLine ReadBack(const trace::TraceInput& input, LineNumber n) {
  try {
    return input.line(n);
  } catch (const trace::TraceError& error) {
    Fail(Line(n) + ": the trace is accepted, but this line does not read: " + error.what());
  }
}

// Whether no trace line follows line `n` among the lines read.
bool LastTraceLine(const TraceModel& model, const trace::TraceInput& input, LineNumber n) {
  for (LineNumber next = n + 1; next <= model.lines(); ++next) {
    if (input.kind(next) != LineKind::Other) {
      return false;
    }
  }
  return true;
}

void CheckMeanings(const TraceModel& model, const trace::TraceInput& input) {
  const auto& grids = model.grids();
  const auto& rows = model.rows();
  const auto& blocks = model.blocks();
  const auto isRow = [&](Index i) { return i < rows.size(); };
  const auto isGrid = [&](Index i) { return i < grids.size(); };
  const auto isBlock = [&](Index i) { return i < blocks.size(); };
  for (LineNumber n = 1; n <= model.lines(); ++n) {
    const trace::TraceLine line = ReadBack(input, n);
    const trace::LineMeaning& meaning = model.meaning(n);
    const std::string name = Line(n);
    switch (line.kind) {
      case LineKind::Other:
      case LineKind::DriverRule:
      case LineKind::DriverReadBreak:
      case LineKind::OutOfRange:
        Require(meaning.object == kNone && meaning.block == kNone && meaning.other == kNone,
                name + ": a line that touches no object has a meaning");
        break;
      case LineKind::RowCount:
        if (meaning.object == kNone) {
          Require(LastTraceLine(model, input, n),
                  name + ": a row's count line with no meaning before other trace lines");
          break;
        }
        Require(isRow(meaning.object) && isBlock(meaning.block) &&
                    blocks[meaning.block].row == meaning.object &&
                    blocks[meaning.block].madeAt == n &&
                    blocks[meaning.block].length == line.value[0],
                name + ": a row's count line that does not mean its row's new block");
        Require(meaning.other == kNone ||
                    (isBlock(meaning.other) && blocks[meaning.other].row == meaning.object &&
                     blocks[meaning.other].releasedAt == n),
                name + ": a re-size that does not give back the row's block before");
        break;
      case LineKind::RowObject:
        Require(isRow(meaning.object) && rows[meaning.object].madeAt < n &&
                    rows[meaning.object].address == line.address[0] &&
                    rows[meaning.object].blocks.front() == meaning.block &&
                    blocks[meaning.block].address == line.address[1],
                name + ": a row's object line that does not mean that row and its first block");
        break;
      case LineKind::GridCount:
        if (meaning.object == kNone) {
          Require(LastTraceLine(model, input, n),
                  name + ": a grid's count line with no meaning before other trace lines");
          break;
        }
        Require(isGrid(meaning.object) && grids[meaning.object].madeAt == n &&
                    grids[meaning.object].rowCount == line.value[0],
                name + ": a grid's count line that does not mean the grid made there");
        break;
      case LineKind::GridObject:
        Require(isGrid(meaning.object) && grids[meaning.object].madeAt < n &&
                    grids[meaning.object].address == line.address[0] &&
                    grids[meaning.object].firstRow == line.address[1],
                name + ": a grid's object line that does not mean that grid");
        break;
      case LineKind::GridAccess: {
        Require(isGrid(meaning.object) && meaning.element == line.value[0],
                name + ": a grid's access line that does not mean a grid and the index");
        const trace::Grid& grid = grids[meaning.object];
        Require(TraceModel::Made(grid.madeAt, n) && !TraceModel::Gone(grid.destroyedAt, n),
                name + ": an access to a grid not alive");
        Require(Offset(grid.firstRow, line.value[0], grid.rowSize) == line.address[0],
                name + ": a grid's access line that does not lie in the grid's row array");
        const bool inside = line.value[0] >= 0 && line.value[0] < grid.rowCount;
        Require(inside ? meaning.other == grid.firstRowIndex + static_cast<Index>(line.value[0])
                       : meaning.other == kNone,
                name + ": a grid's access line that does not hand out the row at the index");
        break;
      }
      case LineKind::RowAccess: {
        Require(isRow(meaning.object) && isBlock(meaning.block) && meaning.element == line.value[0],
                name + ": a row's access line that does not mean a row, its block and the index");
        const trace::Row& row = rows[meaning.object];
        const trace::Block& block = blocks[meaning.block];
        Require(TraceModel::Made(row.madeAt, n) && !TraceModel::Gone(row.destroyedAt, n),
                name + ": an access to a row not alive");
        Require(model.BlockAt(meaning.object, n) == meaning.block,
                name + ": an access to a block the row does not hold then");
        Require(block.length == line.value[1], name + ": an access with another length");
        Require(model.AddressShown(meaning.block, n) &&
                    Offset(*block.address, line.value[0], trace::kElementSize) == line.address[0],
                name + ": an element address outside the block's storage");
        break;
      }
      case LineKind::RowDestroyed:
        Require(isRow(meaning.object) && rows[meaning.object].destroyedAt == n &&
                    meaning.block == rows[meaning.object].blocks.back(),
                name + ": a row's destructor line that does not mean the row and its last block");
        Require(meaning.other == kNone ||
                    (isGrid(meaning.other) && grids[meaning.other].rowArrayReleasedAt == n),
                name + ": a row's destructor line that names a grid whose array stays");
        break;
      case LineKind::GridDestroyed:
        Require(isGrid(meaning.object) && grids[meaning.object].destroyedAt == n,
                name + ": a grid's destructor line that does not mean the grid it destroys");
        break;
      case LineKind::DriverWrite:
      case LineKind::DriverWritten:
      case LineKind::DriverRead:
        Require(meaning.object == kNone && meaning.other == kNone,
                name + ": a driver's line that means an object");
        if (meaning.block != kNone) {
          Require(isBlock(meaning.block) && meaning.element >= 0 &&
                      meaning.element < blocks[meaning.block].length,
                  name + ": a driver's line that means an element outside its block");
        }
        break;
    }
  }
}

// ---- JSON

struct Json {
  enum class Type : std::uint8_t { Null, Bool, Number, String, Array, Object };
  Type type = Type::Null;
  bool boolean = false;
  std::string text;  // a string's value, or a number as written
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;

  bool operator==(const Json& other) const {
    return type == other.type && boolean == other.boolean && text == other.text &&
           items == other.items && members == other.members;
  }
};

// A strict reader of JSON (RFC 8259): anything else fails with its position.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text, std::string what = "the JSON state")
      : text_(text), what_(std::move(what)) {}

  Json Document() {
    Json value = Value(0);
    Space();
    if (at_ != text_.size()) {
      Error("text after the value");
    }
    return value;
  }

 private:
  static constexpr int kDeepest = 16;

  [[noreturn]] void Error(const std::string& what) const {
    Fail(what_ + " is not valid JSON at byte " + std::to_string(at_) + ": " + what);
  }

  void Space() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\n' || text_[at_] == '\r' || text_[at_] == '\t')) {
      ++at_;
    }
  }

  bool Take(char c) {
    Space();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }

  void Expect(char c) {
    if (!Take(c)) {
      Error(std::string("'") + c + "' expected");
    }
  }

  bool Word(std::string_view word) {
    if (text_.substr(at_, word.size()) == word) {
      at_ += word.size();
      return true;
    }
    return false;
  }

  Json Value(int depth) {
    if (depth > kDeepest) {
      Error("nested too deep");
    }
    Space();
    Json value;
    if (at_ == text_.size()) {
      Error("a value expected");
    }
    const char c = text_[at_];
    if (c == '{') {
      ++at_;
      value.type = Json::Type::Object;
      if (!Take('}')) {
        do {
          Space();
          std::string key = String();
          Expect(':');
          value.members.emplace_back(std::move(key), Value(depth + 1));
        } while (Take(','));
        Expect('}');
      }
    } else if (c == '[') {
      ++at_;
      value.type = Json::Type::Array;
      if (!Take(']')) {
        do {
          value.items.push_back(Value(depth + 1));
        } while (Take(','));
        Expect(']');
      }
    } else if (c == '"') {
      value.type = Json::Type::String;
      value.text = String();
    } else if (Word("null")) {
      value.type = Json::Type::Null;
    } else if (Word("true") || Word("false")) {
      value.type = Json::Type::Bool;
      value.boolean = text_[at_ - 1] == 'e' && text_[at_ - 2] == 'u';
    } else {
      value.type = Json::Type::Number;
      value.text = Number();
    }
    return value;
  }

  std::string String() {
    if (at_ >= text_.size() || text_[at_] != '"') {
      Error("a string expected");
    }
    ++at_;
    std::string value;
    for (;;) {
      if (at_ >= text_.size()) {
        Error("a string not closed");
      }
      const char c = text_[at_++];
      if (c == '"') {
        return value;
      }
      if (static_cast<unsigned char>(c) < 0x20) {
        Error("a control character in a string");
      }
      if (c != '\\') {
        value += c;
        continue;
      }
      if (at_ >= text_.size()) {
        Error("an escape not finished");
      }
      const char escape = text_[at_++];
      if (escape == 'u') {
        std::uint32_t code = Hex4();
        if (code >= 0xD800 && code <= 0xDBFF) {  // a pair of surrogates: one character
          if (!Word("\\u")) {
            Error("a high surrogate without its low one");
          }
          const std::uint32_t low = Hex4();
          if (low < 0xDC00 || low > 0xDFFF) {
            Error("a high surrogate without its low one");
          }
          code = 0x10000 + ((code - 0xD800) << 10U) + (low - 0xDC00);
        } else if (code >= 0xDC00 && code <= 0xDFFF) {
          Error("a low surrogate on its own");
        }
        AppendUtf8(value, code);
        continue;
      }
      constexpr std::string_view kEscapes = "\"\\/bfnrt";
      constexpr std::string_view kMeanings = "\"\\/\b\f\n\r\t";
      const std::size_t which = kEscapes.find(escape);
      if (which == std::string_view::npos) {
        Error("an unknown escape");
      }
      value += kMeanings[which];
    }
  }

  // The four hexadecimal digits of a \u escape.
  std::uint32_t Hex4() {
    if (at_ + 4 > text_.size() || text_.substr(at_, 4).find_first_not_of(
                                      "0123456789abcdefABCDEF") != std::string_view::npos) {
      Error("a \\u escape without four hexadecimal digits");
    }
    std::uint32_t code = 0;
    for (const char c : text_.substr(at_, 4)) {
      const int digit = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
      code = code * 16 + static_cast<std::uint32_t>(digit);
    }
    at_ += 4;
    return code;
  }

  static void AppendUtf8(std::string& into, std::uint32_t code) {
    const auto byte = [&](std::uint32_t bits) { into += static_cast<char>(bits); };
    if (code < 0x80) {
      byte(code);
    } else if (code < 0x800) {
      byte(0xC0U | (code >> 6U));
      byte(0x80U | (code & 0x3FU));
    } else if (code < 0x10000) {
      byte(0xE0U | (code >> 12U));
      byte(0x80U | ((code >> 6U) & 0x3FU));
      byte(0x80U | (code & 0x3FU));
    } else {
      byte(0xF0U | (code >> 18U));
      byte(0x80U | ((code >> 12U) & 0x3FU));
      byte(0x80U | ((code >> 6U) & 0x3FU));
      byte(0x80U | (code & 0x3FU));
    }
  }

  std::string Number() {
    const std::size_t from = at_;
    const auto digits = [&] {
      const std::size_t first = at_;
      while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
        ++at_;
      }
      return at_ - first;
    };
    if (at_ < text_.size() && text_[at_] == '-') {
      ++at_;
    }
    const std::size_t first = at_;
    const std::size_t whole = digits();
    if (whole == 0 || (whole > 1 && text_[first] == '0')) {
      Error("a value expected");
    }
    if (at_ < text_.size() && text_[at_] == '.') {
      ++at_;
      if (digits() == 0) {
        Error("digits expected after the decimal point");
      }
    }
    if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
      ++at_;
      if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) {
        ++at_;
      }
      if (digits() == 0) {
        Error("digits expected in the exponent");
      }
    }
    return std::string(text_.substr(from, at_ - from));
  }

  std::string_view text_;
  std::string what_;
  std::size_t at_ = 0;
};

// Checks of one JSON object of the state against the model.
class JsonShape {
 public:
  JsonShape(const Json& object, std::string name) : object_(object), name_(std::move(name)) {}

  // The object's member names, in order, must be exactly `names`; a name that starts with '?'
  // may be left out.
  void Members(std::initializer_list<std::string_view> names) const {
    Require(object_.type == Json::Type::Object, name_ + " is not an object");
    auto member = object_.members.begin();
    for (std::string_view name : names) {
      const bool optional = name.front() == '?';
      if (optional) {
        name.remove_prefix(1);
      }
      if (member != object_.members.end() && member->first == name) {
        ++member;
      } else {
        Require(optional, name_ + " has no \"" + std::string(name) + "\" where it should");
      }
    }
    Require(member == object_.members.end(),
            name_ + " has other members than it should, the first \"" +
                (member == object_.members.end() ? std::string() : member->first) + "\"");
  }

  [[nodiscard]] bool Has(std::string_view key) const {
    return std::any_of(object_.members.begin(), object_.members.end(),
                       [&](const auto& member) { return member.first == key; });
  }

  [[nodiscard]] const Json& Get(std::string_view key) const {
    for (const auto& [name, value] : object_.members) {
      if (name == key) {
        return value;
      }
    }
    Fail(name_ + " has no \"" + std::string(key) + "\"");
  }

  [[nodiscard]] std::int64_t Integer(std::string_view key) const {
    const Json& value = Get(key);
    Require(value.type == Json::Type::Number &&
                value.text.find_first_of(".eE") == std::string::npos && value.text.size() <= 19,
            name_ + ": \"" + std::string(key) + "\" is not an integer");
    return std::stoll(value.text);
  }

  void IsInteger(std::string_view key, std::int64_t expected) const {
    Require(Integer(key) == expected,
            name_ + ": \"" + std::string(key) + "\" should be " + std::to_string(expected));
  }

  // A line number or null: the line when it has come by `moment`, null otherwise.
  void IsLineOrNull(std::string_view key, const std::optional<LineNumber>& line,
                    LineNumber moment) const {
    if (line && *line <= moment) {
      IsInteger(key, *line);
    } else {
      Require(Get(key).type == Json::Type::Null,
              name_ + ": \"" + std::string(key) + "\" should be null");
    }
  }

  void IsString(std::string_view key, std::string_view expected) const {
    const Json& value = Get(key);
    Require(value.type == Json::Type::String && value.text == expected,
            name_ + ": \"" + std::string(key) + "\" should be \"" + std::string(expected) + "\"");
  }

  void IsAddressOrNull(std::string_view key, const std::optional<Address>& address) const {
    if (address) {
      IsString(key, trace::Hex(*address));
    } else {
      Require(Get(key).type == Json::Type::Null,
              name_ + ": \"" + std::string(key) + "\" should be null");
    }
  }

  void IsBool(std::string_view key, bool expected) const {
    const Json& value = Get(key);
    Require(value.type == Json::Type::Bool && value.boolean == expected,
            name_ + ": \"" + std::string(key) + "\" should be " + (expected ? "true" : "false"));
  }

  // A "reuses" member, where the writer gives one: what was given back at the address before,
  // as {"kind", "made", "gone"}, or null.
  void IsReuses(std::string_view key, const TraceModel& model,
                const std::optional<trace::Earlier>& earlier) const {
    if (!Has(key)) {
      return;
    }
    const std::string name = name_ + ": \"" + std::string(key) + "\"";
    const Json& value = Get(key);
    if (!earlier) {
      Require(value.type == Json::Type::Null, name + " should be null");
      return;
    }
    const JsonShape shown(value, name);
    shown.Members({"kind", "made", "gone"});
    std::string_view kind;
    LineNumber made = 0;
    std::optional<LineNumber> gone;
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
    shown.IsString("kind", kind);
    shown.IsInteger("made", made);
    Require(gone.has_value(), name + ": names an object that is never given back");
    shown.IsInteger("gone", *gone);
  }

  // An "assumed" member: any boolean, but true only for an object already gone.
  void IsAssumed(bool gone) const {
    const Json& value = Get("assumed");
    Require(value.type == Json::Type::Bool, name_ + ": \"assumed\" is not a boolean");
    Require(!value.boolean || gone, name_ + ": assumed to be destroyed, but still alive");
  }

  [[nodiscard]] const std::vector<Json>& List(std::string_view key, std::size_t size) const {
    const Json& value = Get(key);
    Require(value.type == Json::Type::Array && value.items.size() == size,
            name_ + ": \"" + std::string(key) + "\" should list " + std::to_string(size));
    return value.items;
  }

 private:
  const Json& object_;
  std::string name_;
};

void CheckJsonGrids(const JsonShape& state, const TraceModel& model, LineNumber moment) {
  const std::vector<Json>& grids = state.List("grids", model.GridsMadeBy(moment));
  for (Index g = 0; g < grids.size(); ++g) {
    const trace::Grid& grid = model.grids()[g];
    const JsonShape shown(grids[g], "the JSON of " + Grid(g) + " at " + Line(moment));
    shown.Members({"address", "rows", "row_array", "state", "row_array_state", "made", "destroyed",
                   "assumed", "?reuses", "?row_array_reuses"});
    shown.IsReuses("reuses", model, grid.reuses);
    shown.IsReuses("row_array_reuses", model, grid.rowArrayReuses);
    shown.IsString("address", trace::Hex(grid.address));
    shown.IsInteger("rows", grid.rowCount);
    shown.IsString("row_array", trace::Hex(grid.firstRow));
    const bool gone = TraceModel::Gone(grid.destroyedAt, moment);
    shown.IsString("state", gone ? "destroyed" : "alive");
    shown.IsString("row_array_state",
                   TraceModel::Gone(grid.rowArrayReleasedAt, moment) ? "given back" : "held");
    shown.IsInteger("made", grid.madeAt);
    shown.IsLineOrNull("destroyed", grid.destroyedAt, moment);
    shown.IsAssumed(gone);
  }
}

void CheckJsonRows(const JsonShape& state, const TraceModel& model, LineNumber moment) {
  const std::vector<Json>& rows = state.List("rows", model.RowsMadeBy(moment));
  for (Index r = 0; r < rows.size(); ++r) {
    const trace::Row& row = model.rows()[r];
    const JsonShape shown(rows[r], "the JSON of " + Row(r) + " at " + Line(moment));
    shown.Members({"address", "length", "grid", "index", "storage", "state", "made", "destroyed",
                   "assumed", "?reuses"});
    shown.IsReuses("reuses", model, row.reuses);
    shown.IsString("address", trace::Hex(row.address));
    const Index current = model.BlockAt(r, moment);
    shown.IsInteger("length", model.blocks()[current].length);
    // A row names its grid only once that grid is made, so the grid is listed too.
    const bool inGrid = row.grid != kNone && model.grids()[row.grid].madeAt <= moment;
    const Json& grid = shown.Get("grid");
    const Json& index = shown.Get("index");
    if (inGrid) {
      shown.IsString("grid", trace::Hex(model.grids()[row.grid].address));
      shown.IsInteger("index", row.indexInGrid);
    } else {
      Require(grid.type == Json::Type::Null && index.type == Json::Type::Null,
              "the JSON of " + Row(r) + " at " + Line(moment) +
                  ": names a grid that is not made by then");
    }
    shown.IsAddressOrNull("storage", model.AddressShown(current, moment)
                                         ? model.blocks()[current].address
                                         : std::nullopt);
    const bool gone = TraceModel::Gone(row.destroyedAt, moment);
    shown.IsString("state", gone ? "destroyed" : "alive");
    shown.IsInteger("made", row.madeAt);
    shown.IsLineOrNull("destroyed", row.destroyedAt, moment);
    shown.IsAssumed(gone);
  }
}

void CheckJsonBlocks(const JsonShape& state, const TraceModel& model, LineNumber moment) {
  const std::vector<Json>& blocks = state.List("blocks", model.BlocksMadeBy(moment));
  for (Index b = 0; b < blocks.size(); ++b) {
    const trace::Block& block = model.blocks()[b];
    const std::string name = "the JSON of " + Block(b) + " at " + Line(moment);
    const JsonShape shown(blocks[b], name);
    shown.Members({"address", "length", "row", "values", "state", "made", "given_back", "assumed",
                   "?reuses"});
    // What a block reuses shows once its address does.
    shown.IsReuses("reuses", model, model.AddressShown(b, moment) ? block.reuses : std::nullopt);
    shown.IsAddressOrNull("address", model.AddressShown(b, moment) ? block.address : std::nullopt);
    shown.IsInteger("length", block.length);
    shown.IsString("row", trace::Hex(model.rows()[block.row].address));
    const Json& values = shown.Get("values");
    const std::map<std::int32_t, std::int32_t> seen = model.ValuesAt(b, moment);
    Require(values.type == Json::Type::Object && values.members.size() == seen.size(),
            name + ": \"values\" should hold " + std::to_string(seen.size()));
    auto member = values.members.begin();
    for (const auto& [element, value] : seen) {
      Require(member->first == std::to_string(element) &&
                  member->second.type == Json::Type::Number &&
                  member->second.text == std::to_string(value),
              name + ": \"values\" do not hold the value of element " + std::to_string(element));
      ++member;
    }
    const bool gone = TraceModel::Gone(block.releasedAt, moment);
    shown.IsString("state", gone ? "given back" : "held");
    shown.IsInteger("made", block.madeAt);
    shown.IsLineOrNull("given_back", block.releasedAt, moment);
    Require(shown.Get("assumed").type == Json::Type::Bool, name + ": \"assumed\" is not a boolean");
  }
}

void CheckJsonStop(const JsonShape& state, const TraceModel& model, LineNumber moment) {
  const std::optional<trace::BadAccess> stop = model.StopAt(moment);
  const Json& shown = state.Get("stop");
  if (!stop) {
    Require(shown.type == Json::Type::Null, "the JSON stop at " + Line(moment) + " should be null");
    return;
  }
  const JsonShape object(shown, "the JSON stop at " + Line(moment));
  object.Members({"index", "address", "in", "kind", "line"});
  object.IsInteger("index", stop->index);
  object.IsString("address", trace::Hex(stop->address));
  object.IsString("in", trace::Hex(stop->inGrid ? model.grids()[stop->object].address
                                                : model.rows()[stop->object].address));
  object.IsString("kind", stop->inGrid ? "grid" : "row");
  object.IsInteger("line", stop->line);
}

// A value as JSON text, short, for messages.
std::string Text(const Json& value) {
  switch (value.type) {
    case Json::Type::Null:
      return "null";
    case Json::Type::Bool:
      return value.boolean ? "true" : "false";
    case Json::Type::Number:
      return value.text;
    case Json::Type::String:
      return "\"" + value.text + "\"";
    case Json::Type::Array:
      return "[" + std::to_string(value.items.size()) + " items]";
    case Json::Type::Object:
      break;
  }
  std::string text = "{";
  for (const auto& [name, member] : value.members) {
    text += (text.size() > 1 ? ", \"" : "\"") + name + "\": " + Text(member);
  }
  return text + "}";
}

// Where two values first differ, as a path such as rows[2].grid, or nothing when they are equal.
std::string FirstDifference(const Json& a, const Json& b, const std::string& path,
                            const std::string& member) {
  if (a == b) {
    return {};
  }
  const auto here = [&] {
    return "first in member \"" + member + "\" (" + path + "): " + Text(a) + " against " + Text(b);
  };
  if (a.type != b.type) {
    return here();
  }
  if (a.type == Json::Type::Array && a.items.size() == b.items.size()) {
    for (std::size_t i = 0; i < a.items.size(); ++i) {
      std::string difference =
          FirstDifference(a.items[i], b.items[i], path + "[" + std::to_string(i) + "]", member);
      if (!difference.empty()) {
        return difference;
      }
    }
  }
  if (a.type == Json::Type::Object && a.members.size() == b.members.size()) {
    for (std::size_t i = 0; i < a.members.size(); ++i) {
      if (a.members[i].first != b.members[i].first) {
        return here();
      }
      const std::string& name = a.members[i].first;
      std::string inner = path;
      inner += '.';
      inner += name;
      std::string difference =
          FirstDifference(a.members[i].second, b.members[i].second, inner, name);
      if (!difference.empty()) {
        return difference;
      }
    }
  }
  return here();
}

}  // namespace

bool Known(const std::string& what) {
  static const std::vector<std::string> known = [] {
    std::vector<std::string> texts;
    const char* list = std::getenv("TRACED_GRID_FUZZ_KNOWN");
    std::string_view rest = list != nullptr ? list : "";
    while (!rest.empty()) {
      const std::size_t end = std::min(rest.find('|'), rest.size());
      if (end > 0) {
        texts.emplace_back(rest.substr(0, end));
      }
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return texts;
  }();
  return std::any_of(known.begin(), known.end(),
                     [&](const std::string& text) { return what.find(text) != std::string::npos; });
}

void Fail(const std::string& what) {
  if (Known(what)) {
    throw KnownFinding{};
  }
  std::fprintf(stderr, "traced-grid fuzz check failed: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

void CheckInput(const trace::TraceInput& input, std::string_view bytes) {
  Require(input.ended(), "the input is not read to its end");
  std::size_t at = 0;
  LineNumber skipped = 0;
  LineNumber firstSkipped = 0;
  for (LineNumber n = 1; n <= input.lines(); ++n) {
    const std::string_view text = input.text(n);
    Require(bytes.substr(at, text.size()) == text, Line(n) + ": not the bytes of the input");
    at += text.size();
    if (at < bytes.size() && bytes[at] == '\r' &&
        (at + 1 == bytes.size() || bytes[at + 1] == '\n')) {
      ++at;
    }
    Require(at == bytes.size() || bytes[at] == '\n', Line(n) + ": does not end at a line end");
    ++at;
    // What the page and the sentences show of the line: always valid UTF-8, and the line itself
    // when it is valid UTF-8 already.
    const std::string shown = trace::ForDisplay(text);
    Require(ValidUtf8(shown), Line(n) + ": shown as text that is not valid UTF-8");
    Require(!ValidUtf8(text) || shown == text, Line(n) + ": valid UTF-8, but shown otherwise");
    // And as a JSON string: one that reads back as the same text.
    const Json quoted = JsonReader(json::Quoted(shown), Line(n) + " as a JSON string").Document();
    Require(quoted.type == Json::Type::String && quoted.text == shown,
            Line(n) + ": as a JSON string, reads back as other text");
    const LineKind kind = input.kind(n);
    if (kind == LineKind::Other) {
      ++skipped;
      firstSkipped = firstSkipped == 0 ? n : firstSkipped;
    }
    // The kind is told from the first bytes alone; reading the whole line either agrees or
    // refuses the line.
    try {
      Require(input.line(n).kind == kind, Line(n) + ": read as another kind than it was told");
    } catch (const trace::TraceError& error) {
      Require(kind != LineKind::Other && error.line() == n,
              Line(n) + ": a line refused as another line, or a skipped line refused");
    }
  }
  Require(at >= bytes.size(), "the lines do not cover the whole input");
  Require(input.skipped() == skipped && input.firstSkipped() == firstSkipped,
          "the count of skipped lines, or the first of them, is wrong");
}

void CheckModel(const TraceModel& model, const trace::TraceInput& input, TraceModel::Keep keep) {
  meaningsKept = keep == TraceModel::Keep::ObjectsAndMeanings;
  Require(model.lines() >= 1 && model.lines() <= input.lines(),
          "the model has read lines the input does not have");
  Require(!model.readToTheEnd() || (input.ended() && model.lines() == input.lines()),
          "the model says it read to the end, but lines are left");
  const LineNumber moment = model.DefaultMoment();
  Require(moment >= 1 && moment <= model.lines(),
          "the default moment " + std::to_string(moment) + " is not a line read");
  CheckGrids(model, input);
  CheckRows(model, input);
  CheckBlocks(model, input);
  CheckAddresses(model);
  CheckReuseMarks(model);
  CheckStop(model, input);
  if (meaningsKept) {
    CheckMeanings(model, input);
  } else {
    // The lines must read all the same.
    for (LineNumber n = 1; n <= model.lines(); ++n) {
      static_cast<void>(ReadBack(input, n));
    }
  }
}

void CheckMoment(const TraceModel& model, LineNumber moment) {
  const std::string at = " at " + Line(moment);
  const auto count = [&](const auto& list, auto madeAt) {
    return static_cast<std::size_t>(std::count_if(
        list.begin(), list.end(), [&](const auto& item) { return madeAt(item) <= moment; }));
  };
  Require(model.GridsMadeBy(moment) ==
              count(model.grids(), [](const trace::Grid& g) { return g.madeAt; }),
          "the count of grids made is wrong" + at);
  Require(
      model.RowsMadeBy(moment) == count(model.rows(), [](const trace::Row& r) { return r.madeAt; }),
      "the count of rows made is wrong" + at);
  Require(model.BlocksMadeBy(moment) ==
              count(model.blocks(), [](const trace::Block& b) { return b.madeAt; }),
          "the count of blocks made is wrong" + at);
  Require(model.RowsOnTheirOwnMadeBy(moment) ==
              count(model.rowsOnTheirOwn(), [&](Index r) { return model.rows()[r].madeAt; }),
          "the count of rows on their own made is wrong" + at);

  std::map<Address, Index> held;
  for (Index b = 0; b < model.BlocksMadeBy(moment); ++b) {
    const trace::Block& block = model.blocks()[b];
    if (!TraceModel::Gone(block.releasedAt, moment) && model.AddressShown(b, moment)) {
      const auto [other, added] = held.emplace(*block.address, b);
      Require(added, Block(other->second) + " and " + Block(b) + " are both held at " +
                         trace::Hex(*block.address) + at);
    }
    for (const auto& [element, value] : model.ValuesAt(b, moment)) {
      Require(element >= 0 && element < block.length,
              Block(b) + ": a value of an element outside it" + at);
    }
  }
  for (Index r = 0; r < model.RowsMadeBy(moment); ++r) {
    const trace::Row& row = model.rows()[r];
    const Index current = model.BlockAt(r, moment);
    const std::size_t before = model.BlocksMadeBy(r, moment);
    Require(before >= 1 && before <= row.blocks.size() && row.blocks[before - 1] == current,
            Row(r) + ": its block and its count of blocks disagree" + at);
    Require(TraceModel::Made(model.blocks()[current].madeAt, moment) &&
                (before == row.blocks.size() ||
                 !TraceModel::Made(model.blocks()[row.blocks[before]].madeAt, moment)),
            Row(r) + ": not the latest of its blocks" + at);
    Require(TraceModel::Gone(row.destroyedAt, moment) ==
                TraceModel::Gone(model.blocks()[current].releasedAt, moment),
            Row(r) + ": alive without its block, or destroyed with it" + at);
  }
  for (Index g = 0; g < model.GridsMadeBy(moment); ++g) {
    const trace::Grid& grid = model.grids()[g];
    if (!TraceModel::Gone(grid.destroyedAt, moment)) {
      Require(!TraceModel::Gone(grid.rowArrayReleasedAt, moment),
              Grid(g) + ": alive without its row array" + at);
    }
  }
  const std::optional<trace::BadAccess> stop = model.StopAt(moment);
  Require(stop.has_value() == (model.stop() && model.stop()->line <= moment),
          "the stop is shown at the wrong moment" + at);
}

void CheckJson(const std::string& json, const TraceModel& model, LineNumber moment) {
  Require(ValidUtf8(json), "the JSON state is not valid UTF-8 at " + Line(moment));
  Require(!json.empty() && json.back() == '\n', "the JSON state does not end its line");
  const Json document = JsonReader(json).Document();
  const JsonShape state(document, "the JSON state at " + Line(moment));
  // "source" is there for a recorded run only.
  state.Members({"line", "lines", "recorded", "?source", "grids", "rows", "blocks", "stop"});
  Require(state.Get("recorded").type == Json::Type::Bool &&
              state.Get("recorded").boolean == (model.recording() != nullptr) &&
              state.Has("source") == (model.recording() != nullptr),
          "the JSON state at " + Line(moment) + " says wrongly whether the run was recorded");
  state.IsInteger("line", moment);
  state.IsInteger("lines", model.lines());
  CheckJsonGrids(state, model, moment);
  CheckJsonRows(state, model, moment);
  CheckJsonBlocks(state, model, moment);
  CheckJsonStop(state, model, moment);
}

std::string StateDifference(const std::string& first, const std::string& second) {
  const Json a = JsonReader(first).Document();
  const Json b = JsonReader(second).Document();
  const JsonShape shapeA(a, "the first state");
  const JsonShape shapeB(b, "the second state");
  for (const char* key : {"line", "grids", "rows", "blocks", "stop"}) {
    std::string difference = FirstDifference(shapeA.Get(key), shapeB.Get(key), key, key);
    if (!difference.empty()) {
      return difference;
    }
  }
  return {};
}

bool ValidUtf8(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 1;
    std::uint32_t code = lead;
    std::uint32_t lowest = 0;
    if (lead < 0x80) {
      ++at;
      continue;
    }
    if (lead >= 0xC0 && lead < 0xE0) {
      length = 2;
      code = lead & 0x1FU;
      lowest = 0x80;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      length = 3;
      code = lead & 0x0FU;
      lowest = 0x800;
    } else if (lead >= 0xF0 && lead < 0xF8) {
      length = 4;
      code = lead & 0x07U;
      lowest = 0x10000;
    } else {
      return false;
    }
    if (at + length > text.size()) {
      return false;
    }
    for (std::size_t i = 1; i < length; ++i) {
      if ((byte(at + i) & 0xC0U) != 0x80U) {
        return false;
      }
      code = (code << 6U) | (byte(at + i) & 0x3FU);
    }
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    at += length;
  }
  return true;
}

}  // namespace fuzz

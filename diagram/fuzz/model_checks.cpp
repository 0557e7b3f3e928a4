#include "model_checks.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>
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

// These four names go into the failure texts, and Known searches those texts, so a change of
// wording here can stop a listed finding from being recognised.
std::string Line(LineNumber line) { return "line " + std::to_string(line); }
std::string Block(Index block) { return "block " + std::to_string(block); }
std::string Row(Index row) { return "row " + std::to_string(row); }
std::string Grid(Index grid) { return "grid " + std::to_string(grid); }

// A check that, when it fails with a known finding, lets the checks after it go on.
void Require(bool holds, const std::string& what) {
  // The list of known findings is consulted after a check has failed, so a check that holds costs
  // no search. The caller has built `what` by then in either case: whatever a message dereferences
  // must be valid even when the condition holds.
  if (!holds && !Known(what)) {
    Fail(what);
  }
}

// `text` read as JSON; text that is not JSON is a finding, named `what`.
nlohmann::ordered_json Parsed(const std::string& text, const std::string& what) {
  try {
    return nlohmann::ordered_json::parse(text);
  } catch (const nlohmann::ordered_json::parse_error& error) {
    // Nothing is returned after this: Fail leaves by a throw or an abort. That is why a text that
    // does not parse goes to Fail and not to Require, which could come back without a document to
    // hand on.
    Fail(what + " is not valid JSON: " + error.what());
  }
}

// Lines count from 1, which leaves 0 free to mean "no such line", as in a block's addressShownAt
// and in the result of Lines::Next.
bool Within(LineNumber line, const TraceModel& model) { return line >= 1 && line <= model.lines(); }

// Whether the model being checked kept what each line did (TraceModel::Keep).
bool meaningsKept = true;

// Where element or row `index` of an array at `first` lies, wrapping as the traced classes do.
Address Offset(Address first, std::int64_t index, Address size) {
  // The index is turned into an unsigned Address before it is multiplied, so a negative one wraps
  // and the sum lands below `first`. With `first` 0x1000, index -1 and size 4 the result is 0xffc.
  // The access checks need this, because an access out of range still prints an address.
  return first + static_cast<Address>(index) * size;
}

// What an object made at `address` found there: an object given back there by line `by`.
void CheckEarlier(const TraceModel& model, const trace::Earlier& earlier, Address address,
                  LineNumber by, const std::string& name) {
  // Both stay empty until the switch finds the earlier object, and an empty value fails the
  // comparisons after it: an object whose address was never shown, or which has not ended, cannot
  // be what is reused.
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
    // A row array has no list of its own in the model. It goes by its grid's index, with firstRow
    // as its address and rowArrayReleasedAt as its end, which differs from the end of the grid
    // itself.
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
  // Goes through the grids in making order and, inside each, through its rows, testing the link
  // from the row back to the grid as well. The lifetimes are compared afterwards, once the rows
  // have been tied to the grid.
  for (Index g = 0; g < grids.size(); ++g) {
    const trace::Grid& grid = grids[g];
    const std::string name = Grid(g);
    Require(Within(grid.madeAt, model), name + ": made outside the lines read");
    // Strictly earlier, because a grid is made at its own count line and so no two grids share
    // one.
    Require(g == 0 || grids[g - 1].madeAt < grid.madeAt, name + ": not in making order");
    Require(input.kind(grid.madeAt) == LineKind::GridCount,
            name + ": made at a line that is not a grid's count line");
    Require(grid.rowCount >= 0, name + ": a negative row count");
    // Both terms are widened to 64 bits before they are added, so the sum does not depend on the
    // width of Index. With 5 rows in all, a grid starting at row 3 may hold 2 of them (3 + 2 = 5)
    // but not 3. A grid without rows may start just past the last row. The loop below indexes
    // `rows` on the strength of this.
    Require(std::uint64_t{grid.firstRowIndex} + static_cast<std::uint64_t>(grid.rowCount) <=
                rows.size(),
            name + ": its rows run past the last row");
    for (std::int32_t j = 0; j < grid.rowCount; ++j) {
      const Index r = grid.firstRowIndex + static_cast<Index>(j);
      const trace::Row& row = rows[r];
      const std::string which = name + ", " + Row(r) + " (its row " + std::to_string(j) + ")";
      Require(row.grid == g, which + ": does not point back to the grid");
      Require(row.indexInGrid == j, which + ": has another index in the grid");
      // A grid's rows are made first and its count line comes after theirs, so a row made at the
      // grid's line or later belongs to something else.
      Require(row.madeAt < grid.madeAt, which + ": made after its grid");
      // The rows lie side by side in the array. With firstRow 0x2000 and a rowSize of 32, row 2
      // has to be at 0x2040.
      Require(row.address == Offset(grid.firstRow, j, grid.rowSize),
              which + ": not at its place in the row array");
      // A row in a grid goes no earlier than the grid and no later than the row array. Both bounds
      // include equality: an unfinished grid counts as destroyed at a row's destructor line, which
      // is that row's end too, and the array is given back at the line of the last row to go.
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
      // The grid's line of making is the latest line by which the earlier object may have ended.
      // The row array below gets the same bound, though its rows were made before that line.
      CheckEarlier(model, *grid.reuses, grid.address, grid.madeAt, name);
    }
    if (grid.rowArrayReuses) {
      CheckEarlier(model, *grid.rowArrayReuses, grid.firstRow, grid.madeAt, name + "'s row array");
    }
    // For an unfinished grid the end is taken from a row's destructor line and not from a grid's,
    // which is the distinction the kind check below makes. The flag therefore has no sense on a
    // grid without an end.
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

// Follows the links from row to block and from row to grid; CheckBlocks goes back from block to
// row and CheckGrids from grid to row. Together they show that each pair of objects agrees on who
// holds whom.
void CheckRows(const TraceModel& model, const trace::TraceInput& input) {
  const auto& grids = model.grids();
  const auto& rows = model.rows();
  const auto& blocks = model.blocks();
  // The set drops repeats, so comparing its size with the list's finds a row listed twice: 2, 2, 5
  // is sorted but leaves two members out of three. It also answers the membership test made for
  // each row below.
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
    // The left side has to come first: when the model was built without meanings, it keeps
    // model.meaning from being called at all. The same guard stands before the other uses of
    // meanings in this function and in CheckBlocks.
    Require(!meaningsKept || model.meaning(row.madeAt).object == r,
            name + ": its count line means another row");
    Require(row.grid == kNone || row.grid < grids.size(), name + ": its grid is no grid");
    // Compares two truths, so it fails both for a row in a grid that is listed as on its own and
    // for one in no grid that is missing from the list.
    Require((row.grid == kNone) == (onTheirOwn.count(r) == 1),
            name + ": listed among the rows on their own if and only if it is in no grid");
    // A row is made together with its first block, even when its length is 0. Taking the last
    // block further down, and the first and last in CheckMeanings, relies on the list not being
    // empty.
    Require(!row.blocks.empty(), name + ": holds no block");
    for (std::size_t i = 0; i < row.blocks.size(); ++i) {
      const Index b = row.blocks[i];
      const std::string which = name + ", " + Block(b);
      Require(b < blocks.size(), which + ": no such block");
      const trace::Block& block = blocks[b];
      Require(block.row == r, which + ": held by another row");
      // The first block shares the row's line of making. Each later one comes from a re-size and
      // is compared with the block before it instead.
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

// Covers what a block says of itself: its row, its span of life, when its address became known and
// the values seen in it. CheckRows has already tested the order of the blocks within a row.
void CheckBlocks(const TraceModel& model, const trace::TraceInput& input) {
  const auto& rows = model.rows();
  const auto& blocks = model.blocks();
  for (Index b = 0; b < blocks.size(); ++b) {
    const trace::Block& block = blocks[b];
    const std::string name = Block(b);
    Require(block.row < rows.size(), name + ": its row is no row");
    // CheckRows shows that each block in a row's list names that row. This is the other half: a
    // block that names a row is in its list, so no block is left over that no row holds.
    const trace::IndexList& held = rows[block.row].blocks;
    Require(std::find(held.begin(), held.end(), b) != held.end(),
            name + ": not in its row's list of blocks");
    Require(Within(block.madeAt, model), name + ": made outside the lines read");
    // Across different rows, equal lines are let through here; within one row CheckRows asks for
    // strictly rising lines.
    Require(b == 0 || blocks[b - 1].madeAt <= block.madeAt, name + ": not in making order");
    Require(block.length >= 0, name + ": a negative length");
    if (block.releasedAt) {
      Require(*block.releasedAt > block.madeAt && Within(*block.releasedAt, model),
              name + ": given back at " + Line(*block.releasedAt) + ", not after it was made");
    }
    // An addressShownAt of 0 means that no line has shown the address, and lines start at 1. A
    // block can therefore exist for a while, or to the end of the trace, with its address unknown.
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
      // Order matters beyond tidiness: CheckJsonBlocks takes the last value of an element in this
      // list as the current one. Two values seen at the same line are accepted.
      Require(seen.line >= previous, which + ": values out of line order");
      previous = seen.line;
      // The line that shows a value may come after the block is given back: a driver may read
      // an element into a variable and print it once the row is gone.
      Require(seen.line > block.madeAt && Within(seen.line, model),
              which + ": seen before the block was made");
      // A block of length 3 has elements 0, 1 and 2, and a block of length 0 can have no value
      // seen in it at all.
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
      // The bound is the line that showed the address, not the line that made the block. For a
      // block made at 10 whose address appears at 12, an earlier object that ended at 11 is
      // accepted.
      CheckEarlier(model, *block.reuses, *block.address, block.addressShownAt, name);
    }
  }
}

// Objects at one address must not live at the same time: for each address, the lifetimes
// [made, ended) of the objects there are disjoint.
void CheckNoSharedAddress(
    const std::string& what,
    std::vector<std::pair<Address, std::pair<LineNumber, LineNumber>>> lives) {
  // Sorting by address and then by line of making puts the lives at one address next to each
  // other, so it is enough to compare neighbours: if each ends before the next begins, no two of
  // them overlap.
  std::sort(lives.begin(), lives.end());
  for (std::size_t i = 1; i < lives.size(); ++i) {
    if (lives[i].first == lives[i - 1].first) {
      Require(lives[i - 1].second.second <= lives[i].second.first,
              "two " + what + " alive at once at " + trace::Hex(lives[i].first) + ", made at " +
                  Line(lives[i - 1].second.first) + " and " + Line(lives[i].second.first));
    }
  }
}

// Tests blocks, rows and grids each against their own kind. Different kinds are not compared,
// because they share addresses rightly: row 0 of a grid lies at the start of the grid's row array.
void CheckAddresses(const TraceModel& model) {
  // The end given to an object that has none yet. It lies past kMostLines, so any later object at
  // the same address counts as overlapping with one that is still alive.
  constexpr LineNumber kForever = trace::kMostLines + 1;
  std::vector<std::pair<Address, std::pair<LineNumber, LineNumber>>> lives;
  for (const trace::Block& block : model.blocks()) {
    // A block whose address was never shown cannot be placed and is left out; rows and grids go in
    // without such a test.
    if (block.address) {
      lives.push_back({*block.address, {block.madeAt, block.releasedAt.value_or(kForever)}});
    }
  }
  CheckNoSharedAddress("blocks", std::move(lives));
  // The vector has just been moved from, and its contents are unspecified until it is cleared.
  // After that it can be filled again for the next kind.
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
  // Gives, for each address, the earliest line at which an object there ended. The earliest is
  // enough to tell whether anything there had ended by a given line. Ends at 12 and 7 for one
  // address leave 7.
  const auto firstEnd = [](auto ends) {
    std::map<Address, LineNumber> first;
    for (const auto& [address, end] : ends) {
      // When the address is there already, emplace changes nothing and returns the entry it found,
      // so the line after it can lower that entry to the smaller end.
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
    // The same rule as for blocks, by the grid's own address; its row array does not enter into
    // it.
    Require(gone == gridGone.end() || gone->second > grid.madeAt || grid.reuses,
            Grid(g) + ": made at " + trace::Hex(grid.address) +
                " after a grid there was destroyed, but not marked as reusing it");
  }
}

// Tests the one access that ended the run, which has two lines: `line`, where the access was
// printed, and `stopLine`, where it was reported as out of range.
void CheckStop(const TraceModel& model, const trace::TraceInput& input) {
  const std::optional<trace::BadAccess>& stop = model.stop();
  for (LineNumber n = 1; n <= model.lines(); ++n) {
    if (input.kind(n) == LineKind::OutOfRange) {
      // This runs before the test for a missing stop, so an out-of-range line in a model that has
      // no stop fails. It also rules out a second such line, as that could not equal stopLine as
      // well.
      Require(stop && stop->stopLine == n, Line(n) + ": an out-of-range line that is not the stop");
    }
  }
  if (!stop) {
    return;
  }
  // The access is printed first and refused afterwards, so the two lines are never the same one.
  Require(Within(stop->stopLine, model) && stop->line >= 1 && stop->line < stop->stopLine,
          "the stop's access line is not before its out-of-range line");
  const LineKind kind = input.kind(stop->line);
  Require(kind == (stop->inGrid ? LineKind::GridAccess : LineKind::RowAccess),
          "the stop's access line is an access of another kind");
  Require(stop->object < (stop->inGrid ? model.grids().size() : model.rows().size()),
          "the stop names no object");
  // With a length of 4, the indexes -1 and 4 are accepted here and 3 is not.
  Require(stop->index < 0 || stop->index >= stop->length, "the stop's index is inside");
  // Once the access is refused, nothing more is made, read or written. Destructors may still run,
  // and lines that are no part of the trace may still be printed.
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
  // When `n` is the last line read, the loop has no turn and the answer is yes. Lines of kind
  // Other are passed over, so text printed after a count line does not count as a successor.
  for (LineNumber next = n + 1; next <= model.lines(); ++next) {
    if (input.kind(next) != LineKind::Other) {
      return false;
    }
  }
  return true;
}

// Compares what each line prints with the objects that its meaning names. It uses rows' block
// lists and the blocks' own fields without testing them again, so it comes after the object checks
// in CheckModel.
void CheckMeanings(const TraceModel& model, const trace::TraceInput& input) {
  const auto& grids = model.grids();
  const auto& rows = model.rows();
  const auto& blocks = model.blocks();
  // These stand first in the && chains below, so that an index taken from a meaning is known to be
  // in range before it is used.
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
        // A count line may stand without an object while no further trace line has been read. The
        // break is needed here, as the checks below would use the missing object as an index.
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
        // The object line comes after the count line and prints two addresses, the row's own and
        // its storage's. The block it means is the row's first, since it belongs to the making of
        // the row and not to a re-size.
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
        // This holds for an index out of range as well: the address is worked out before the range
        // is tested, so the line prints where the row would have been.
        Require(Offset(grid.firstRow, line.value[0], grid.rowSize) == line.address[0],
                name + ": a grid's access line that does not lie in the grid's row array");
        const bool inside = line.value[0] >= 0 && line.value[0] < grid.rowCount;
        // With firstRowIndex 10 and a rowCount of 3, index 2 hands out row 12, while indexes 3 and
        // -1 hand out none.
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
        // A row that has been re-sized holds different blocks at different lines. The block is
        // therefore looked up as of line `n`, not taken as the row's latest.
        Require(model.BlockAt(meaning.object, n) == meaning.block,
                name + ": an access to a block the row does not hold then");
        Require(block.length == line.value[1], name + ": an access with another length");
        // AddressShown comes first so that the address is known to be there before it is
        // dereferenced. The index may be out of range here too, in which case the address lies
        // outside the block by the same sum.
        Require(model.AddressShown(meaning.block, n) &&
                    Offset(*block.address, line.value[0], trace::kElementSize) == line.address[0],
                name + ": an element address outside the block's storage");
        break;
      }
      case LineKind::RowDestroyed:
        Require(isRow(meaning.object) && rows[meaning.object].destroyedAt == n &&
                    meaning.block == rows[meaning.object].blocks.back(),
                name + ": a row's destructor line that does not mean the row and its last block");
        // `other` is set when this row was the last of its grid to go, so that the grid's row
        // array is given back at the same line.
        Require(meaning.other == kNone ||
                    (isGrid(meaning.other) && grids[meaning.other].rowArrayReleasedAt == n),
                name + ": a row's destructor line that names a grid whose array stays");
        break;
      case LineKind::GridDestroyed:
        // A grid marked unfinished ends at a row's destructor line, so it does not come through
        // here.
        Require(isGrid(meaning.object) && grids[meaning.object].destroyedAt == n,
                name + ": a grid's destructor line that does not mean the grid it destroys");
        break;
      case LineKind::DriverWrite:
      case LineKind::DriverWritten:
      case LineKind::DriverRead:
        // A driver's line works on an element and so names a block at most. It may also mean
        // nothing, and then there is no element to test.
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
//
// The JSON state is checked against facts that hold of any run, taken from the model's objects
// and from the lines themselves, not against the model's queries that the writer calls: a query
// that answers wrongly then shows as a state that breaks one of these facts.

using Json = nlohmann::ordered_json;

// One entry of the state, with its name for messages.
class Entry {
 public:
  // Keeps a reference to the JSON and reads a member when it is asked for, so building an Entry
  // tests nothing by itself.
  Entry(const Json& object, std::string name) : object_(object), name_(std::move(name)) {}

  [[nodiscard]] const std::string& name() const { return name_; }

  // The entry's member names must be exactly `names`, in this order.
  void Members(std::initializer_list<std::string_view> names) const {
    Require(object_.is_object(), name_ + " is not an object");
    // ordered_json keeps members in the order in which they were parsed, so stepping along the
    // names and the members together tests the order as well as the presence of each.
    auto member = object_.begin();
    for (const std::string_view name : names) {
      Require(member != object_.end() && member.key() == name,
              name_ + " has no \"" + std::string(name) + "\" where it should");
      ++member;
    }
    Require(member == object_.end(), name_ + " has more members than it should");
  }

  [[nodiscard]] const Json& Get(std::string_view key) const {
    const auto member = object_.find(key);
    if (member == object_.end()) {
      // Calls Fail and not Require, because without the member there is nothing that the returned
      // reference could refer to.
      Fail(name_ + " has no \"" + std::string(key) + "\"");
    }
    return *member;
  }
  [[nodiscard]] bool IsNull(std::string_view key) const { return Get(key).is_null(); }

  [[nodiscard]] std::int64_t Integer(std::string_view key) const {
    const Json& value = Get(key);
    // A number written as 3.0 is read as a floating-point value and is refused here, even though
    // its value is whole.
    Require(value.is_number_integer(), name_ + ": \"" + std::string(key) + "\" is not an integer");
    return value.get<std::int64_t>();
  }
  [[nodiscard]] LineNumber Line(std::string_view key) const {
    const std::int64_t line = Integer(key);
    Require(line >= 0 && line <= std::numeric_limits<LineNumber>::max(),
            name_ + ": \"" + std::string(key) + "\" is no line number");
    return static_cast<LineNumber>(line);
  }
  [[nodiscard]] std::optional<LineNumber> LineOrNull(std::string_view key) const {
    return IsNull(key) ? std::nullopt : std::optional<LineNumber>(Line(key));
  }
  [[nodiscard]] std::string String(std::string_view key) const {
    const Json& value = Get(key);
    Require(value.is_string(), name_ + ": \"" + std::string(key) + "\" is not a string");
    return value.get<std::string>();
  }
  [[nodiscard]] std::optional<Address> AddressOrNull(std::string_view key) const {
    if (IsNull(key)) {
      return std::nullopt;
    }
    const std::string text = String(key);
    // Lower-case hexadecimal without a prefix or leading zeros: "0" and "1f" are accepted, "00ff",
    // "0x1f" and "1F" are not. The limit of 16 digits keeps the value within 64 bits, so the
    // conversion below cannot overflow.
    Require(!text.empty() && text.size() <= 16 &&
                text.find_first_not_of("0123456789abcdef") == std::string::npos &&
                (text == "0" || text[0] != '0'),
            name_ + ": \"" + std::string(key) + "\" is not an address in the trace's form");
    return static_cast<Address>(std::stoull(text, nullptr, 16));
  }
  [[nodiscard]] Address AddressOf(std::string_view key) const {
    const std::optional<Address> address = AddressOrNull(key);
    Require(address.has_value(), name_ + ": \"" + std::string(key) + "\" is null");
    // The 0 is a stopgap for a null address that is a known finding, where Require returns and the
    // caller still needs a value.
    return address.value_or(0);
  }
  [[nodiscard]] bool Bool(std::string_view key) const {
    const Json& value = Get(key);
    Require(value.is_boolean(), name_ + ": \"" + std::string(key) + "\" is not a boolean");
    return value.get<bool>();
  }
  // A member that names one of two states.
  [[nodiscard]] bool Either(std::string_view key, std::string_view first,
                            std::string_view second) const {
    const std::string text = String(key);
    Require(text == first || text == second, name_ + ": \"" + std::string(key) +
                                                 "\" is neither \"" + std::string(first) +
                                                 "\" nor \"" + std::string(second) + "\"");
    // True for the first word, so callers pass first the state they are asking about: "destroyed"
    // before "alive" gives `gone`.
    return text == first;
  }

 private:
  // Held by reference, so the document must outlive the Entry. The references that Get returns
  // point into that document and not into the Entry, and so they stay good after the Entry is
  // gone.
  const Json& object_;
  std::string name_;
};

// What the lines say, read from the input alone.
class Lines {
 public:
  // The moment limits ShowsStorage alone. Next searches all the lines of the input, so its callers
  // compare the line it finds with the moment themselves.
  Lines(const trace::TraceInput& input, LineNumber moment) : input_(input), moment_(moment) {}

  [[nodiscard]] LineKind Kind(LineNumber n) const {
    // A line number outside the input gives Other. A wrong "made" or "destroyed" taken from the
    // JSON thus ends as a mismatch of kinds with a message, not as a read out of range.
    return n >= 1 && n <= input_.lines() ? input_.kind(n) : LineKind::Other;
  }
  [[nodiscard]] trace::TraceLine At(LineNumber n) const { return ReadBack(input_, n); }

  // The first line of `kind` after line `after`, within the lines read; 0 when there is none.
  [[nodiscard]] LineNumber Next(LineKind kind, LineNumber after) const {
    for (LineNumber n = after + 1; n <= input_.lines(); ++n) {
      if (input_.kind(n) == kind) {
        return n;
      }
    }
    return 0;
  }

  // Whether a line from `from` to the moment prints `address` as the start of a row's storage:
  // a row's object line, or an element access (the element's address less its offset).
  [[nodiscard]] bool ShowsStorage(Address address, LineNumber from) const {
    // Stops at the moment: a state may not give an address that is first printed by a later line.
    for (LineNumber n = std::max<LineNumber>(from, 1); n <= moment_; ++n) {
      const LineKind kind = input_.kind(n);
      if (kind != LineKind::RowObject && kind != LineKind::RowAccess) {
        continue;
      }
      const trace::TraceLine line = At(n);
      // An object line prints the start of the storage as its second address. An access prints the
      // element's address, so the offset is taken off again: with elements of 4 bytes, index 3 at
      // 0x100c gives a start of 0x1000. The wrapping arithmetic does the same for a negative
      // index.
      const Address start = kind == LineKind::RowObject
                                ? line.address[1]
                                : line.address[0] - Offset(0, line.value[0], trace::kElementSize);
      if (start == address) {
        return true;
      }
    }
    return false;
  }

 private:
  const trace::TraceInput& input_;
  LineNumber moment_;
};

// An entry's lifetime: made by the moment, and, once it ends, ended by a line of the right kind
// that comes after it was made.
void CheckLifetime(const Entry& entry, const Lines& lines, LineNumber moment, std::string_view end,
                   bool ended, std::initializer_list<LineKind> endKinds) {
  const LineNumber made = entry.Line("made");
  Require(made >= 1 && made <= moment, entry.name() + ": made after the moment");
  const std::optional<LineNumber> endedAt = entry.LineOrNull(end);
  Require(endedAt.has_value() == ended,
          entry.name() + ": its state and \"" + std::string(end) + "\" disagree");
  if (endedAt) {
    Require(*endedAt > made && *endedAt <= moment,
            entry.name() + ": ended before it was made or after the moment");
    const LineKind kind = lines.Kind(*endedAt);
    Require(std::find(endKinds.begin(), endKinds.end(), kind) != endKinds.end(),
            entry.name() + ": ended by a line of another kind");
  }
}

// The entries of one list, which must hold exactly the objects made by the moment, in making
// order, each with its number in that order as its "id".
template <typename Object>
const Json& CheckedList(const Json& state, std::string_view key, const std::vector<Object>& objects,
                        LineNumber moment) {
  const std::string name = "the JSON \"" + std::string(key) + "\" at " + Line(moment);
  // The Entry is a temporary, but the list it returns belongs to `state`, so the reference lasts
  // as long as the document does.
  const Json& list = Entry(state, name).Get(key);
  Require(list.is_array(), name + " is not a list");
  const auto made = static_cast<std::size_t>(
      std::count_if(objects.begin(), objects.end(),
                    [&](const Object& object) { return object.madeAt <= moment; }));
  Require(list.size() == made,
          name + " does not list the " + std::to_string(made) + " objects made by then");
  // Entries and objects can be matched by position because CheckModel holds the objects to making
  // order, which puts those made by the moment at the front. From here on, callers use one number
  // for both the JSON entry and the model's object.
  for (std::size_t i = 0; i < list.size() && i < objects.size(); ++i) {
    Require(list[i].is_object() && list[i].contains("made") &&
                list[i]["made"].is_number_integer() &&
                list[i]["made"].get<LineNumber>() == objects[i].madeAt,
            name + ": entry " + std::to_string(i) + " is not the object made " + std::to_string(i) +
                "th");
    Require(list[i]["id"] == i, name + ": entry " + std::to_string(i) + " has another id");
  }
  return list;
}

// A "reuses" member: null, or an earlier object of the kind named, listed before with the same
// address and gone by the time this one was made or showed its address; null while the address
// is.
void CheckReuses(const Entry& entry, std::string_view key, const Json& state,
                 std::optional<Address> address, LineNumber by) {
  if (entry.IsNull(key)) {
    return;
  }
  const std::string name = entry.name() + ": \"" + std::string(key) + "\"";
  Require(address.has_value(), name + ": names what lived at an address not shown");
  const Entry earlier(entry.Get(key), name);
  earlier.Members({"kind", "made", "gone"});
  const std::string kind = earlier.String("kind");
  const LineNumber made = earlier.Line("made");
  const LineNumber gone = earlier.Line("gone");
  Require(made < gone && gone <= by, name + ": not gone before the address was taken again");
  // Where the earlier object is listed, and its members for its address and for when it went;
  // a row array's going has no line of its own in the state.
  const auto [list, addressKey, goneKey] =
      kind == "grid"        ? std::make_tuple("grids", "address", "destroyed")
      : kind == "row array" ? std::make_tuple("grids", "row_array", "")
      : kind == "row"       ? std::make_tuple("rows", "address", "destroyed")
                            : std::make_tuple("blocks", "address", "given_back");
  Require(kind == "grid" || kind == "row array" || kind == "row" || kind == "block",
          name + ": an unknown kind");
  bool found = false;
  for (const Json& other : state[list]) {
    if (other["made"] != made) {
      continue;
    }
    std::string otherName = name;
    otherName.append(", the earlier ").append(kind);
    const Entry earlierEntry(other, otherName);
    found = true;
    Require(earlierEntry.AddressOrNull(addressKey) == address,
            otherName + ": lived at another address");
    Require(std::string_view(goneKey).empty() || earlierEntry.LineOrNull(goneKey) == gone,
            otherName + ": went at another line");
  }
  Require(found, name + ": no earlier object of that kind made at " + Line(made));
}

// "assumed" is what the model leaves open of the object by the moment, and at least whatever the
// line that made or ended it left open (`mustBe`).
void CheckAssumed(const Entry& entry, const trace::Assumptions& assumptions, LineNumber moment,
                  bool mustBe) {
  const bool assumed = entry.Bool("assumed");
  // Tests both directions, as of the moment: an assumption that the model settles or adds at a
  // later line must not show yet.
  Require(assumed == !assumptions.By(moment).empty(),
          entry.name() + ": \"assumed\" is not what the model leaves open by now");
  // One direction only: an object may be assumed for other reasons than the line that made or
  // ended it.
  Require(assumed || !mustBe, entry.name() +
                                  ": not assumed, though the line that made or ended "
                                  "it is");
}

void CheckJsonGrids(const Json& state, const TraceModel& model, const Lines& lines,
                    LineNumber moment) {
  const Json& grids = CheckedList(state, "grids", model.grids(), moment);
  for (std::size_t g = 0; g < grids.size(); ++g) {
    const Entry grid(grids[g],
                     "the JSON of " + Grid(static_cast<Index>(g)) + " at " + Line(moment));
    grid.Members({"id", "address", "rows", "row_array", "state", "row_array_state", "made",
                  "destroyed", "assumed", "reuses", "row_array_reuses"});
    const bool gone = grid.Either("state", "destroyed", "alive");
    const bool arrayGone = grid.Either("row_array_state", "given back", "held");
    Require(!arrayGone || gone, grid.name() + ": its row array given back while it is alive");
    CheckLifetime(grid, lines, moment, "destroyed", gone,
                  {LineKind::GridDestroyed, LineKind::RowDestroyed});
    CheckAssumed(grid, model.GridAssumptions(static_cast<Index>(g)), moment,
                 gone && model.grids()[g].destructionAssumed);
    // Its count line gives its rows; its object line, the next one, its address and its row
    // array's, which are null until that line has come. Its row 0's object line, before its own
    // lines, shows its row array too.
    const LineNumber made = grid.Line("made");
    Require(lines.Kind(made) == LineKind::GridCount, grid.name() + ": made at another line");
    const std::int64_t rowCount = grid.Integer("rows");
    Require(rowCount == lines.At(made).value[0],
            grid.name() + ": not the row count its count line prints");
    const LineNumber object = lines.Next(LineKind::GridObject, made);
    const bool objectLineCame = object != 0 && object <= moment;
    const std::optional<Address> address = grid.AddressOrNull("address");
    const std::optional<Address> rowArray = grid.AddressOrNull("row_array");
    Require(address.has_value() == objectLineCame,
            grid.name() + ": its address given before its object line, or not once it came");
    Require(rowArray.has_value() == (objectLineCame || rowCount > 0),
            grid.name() + ": its row array given before a line shows it, or not once one does");
    if (objectLineCame) {
      const trace::TraceLine printed = lines.At(object);
      Require(address == printed.address[0] && rowArray == printed.address[1],
              grid.name() + ": not at the addresses its object line prints");
    }
    CheckReuses(grid, "reuses", state, address, made);
    CheckReuses(grid, "row_array_reuses", state, rowArray, made);
  }
}

void CheckJsonRows(const Json& state, const TraceModel& model, const Lines& lines,
                   LineNumber moment) {
  const Json& rows = CheckedList(state, "rows", model.rows(), moment);
  const Json& grids = state["grids"];
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const Entry row(rows[r], "the JSON of " + Row(static_cast<Index>(r)) + " at " + Line(moment));
    row.Members({"id", "address", "length", "grid", "index", "storage", "state", "made",
                 "destroyed", "assumed", "reuses"});
    const bool gone = row.Either("state", "destroyed", "alive");
    CheckLifetime(row, lines, moment, "destroyed", gone, {LineKind::RowDestroyed});
    CheckAssumed(row, model.RowAssumptions(static_cast<Index>(r)), moment,
                 gone && model.rows()[r].destructionAssumed);
    const LineNumber made = row.Line("made");
    Require(lines.Kind(made) == LineKind::RowCount, row.name() + ": made at another line");
    // Its address is null until its object line, the next one, has come, and then that line's.
    const LineNumber object = lines.Next(LineKind::RowObject, made);
    const std::optional<Address> address = row.AddressOrNull("address");
    Require(address.has_value() == (object != 0 && object <= moment),
            row.name() + ": its address given before its object line, or not once it came");
    if (address) {
      Require(*address == lines.At(object).address[0],
              row.name() + ": not at the address its object line prints");
    }
    // The grid it names by its id is listed, made after it, holding it at its index: row 0 at the
    // start of the row array.
    Require(row.IsNull("grid") == row.IsNull("index"), row.name() + ": a grid without an index");
    if (!row.IsNull("grid")) {
      const std::int64_t g = row.Integer("grid");
      const std::int64_t index = row.Integer("index");
      Require(g >= 0 && static_cast<std::size_t>(g) < grids.size(),
              row.name() + ": names a grid that is not listed");
      const Entry grid(grids[static_cast<std::size_t>(g)], row.name() + ", its grid");
      Require(grid.Integer("made") > made && index >= 0 && index < grid.Integer("rows"),
              row.name() + ": names a grid that is not listed as holding it");
      Require(!gone || grid.String("state") == "destroyed",
              row.name() + ": destroyed while its grid is alive");
      Require(index != 0 || grid.AddressOrNull("row_array") == address,
              row.name() + ": row 0, but not where its grid's row array is");
    }
    CheckReuses(row, "reuses", state, address, made);
  }
}

// The blocks of each row, against the row: a block is held if and only if its row is alive and it
// is the row's latest block; the row's length and storage are its latest block's.
void CheckJsonBlocks(const Json& state, const TraceModel& model, const Lines& lines,
                     LineNumber moment) {
  const Json& blocks = CheckedList(state, "blocks", model.blocks(), moment);
  const Json& rows = state["rows"];
  std::map<Index, std::size_t> latest;  // the row's latest block listed
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    latest[model.blocks()[b].row] = b;
  }
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    const trace::Block& facts = model.blocks()[b];
    const Entry block(blocks[b],
                      "the JSON of " + Block(static_cast<Index>(b)) + " at " + Line(moment));
    block.Members({"id", "address", "length", "row", "values", "state", "made", "given_back",
                   "assumed", "reuses"});
    const bool gone = block.Either("state", "given back", "held");
    CheckLifetime(block, lines, moment, "given_back", gone,
                  {LineKind::RowCount, LineKind::RowDestroyed});
    const LineNumber made = block.Line("made");
    Require(lines.Kind(made) == LineKind::RowCount, block.name() + ": made at another line");
    Require(block.Integer("length") == lines.At(made).value[0],
            block.name() + ": not the length its count line prints");

    Require(facts.row < rows.size(), block.name() + ": its row is not listed");
    const Entry row(rows[facts.row], block.name() + ", its row");
    Require(block.Integer("row") == facts.row, block.name() + ": names another row");
    const bool current = latest[facts.row] == b;
    const bool rowAlive = !row.Either("state", "destroyed", "alive");
    Require(gone != (current && rowAlive),
            block.name() + ": held, but not its living row's latest block, or the other way round");
    if (current) {
      Require(row.Integer("length") == block.Integer("length") &&
                  row.AddressOrNull("storage") == block.AddressOrNull("address"),
              block.name() + ": its row's length or storage is not its latest block's");
    }

    // An address appears from the line that shows it on, and that line prints it.
    const std::optional<Address> address = block.AddressOrNull("address");
    const bool shown = facts.addressShownAt != 0 && facts.addressShownAt <= moment;
    Require(address.has_value() == shown,
            block.name() + ": its address listed before the trace shows it, or not once it does");
    if (address) {
      Require(lines.ShowsStorage(*address, made),
              block.name() + ": at an address that no line by the moment prints for it");
    }
    CheckReuses(block, "reuses", state, address, std::min(facts.addressShownAt, moment));

    // The values: each the last one a driver's line by the moment shows at that element.
    std::map<std::string, std::int32_t> seen;
    for (const trace::ValueSeen& value : facts.values) {
      if (value.line <= moment) {
        seen[std::to_string(value.element)] = value.value;
      }
    }
    const Json& values = block.Get("values");
    Require(values.is_object() && values.size() == seen.size(),
            block.name() + ": \"values\" should hold " + std::to_string(seen.size()));
    for (const auto& [element, value] : values.items()) {
      const auto truly = seen.find(element);
      Require(truly != seen.end() && value.is_number_integer() && value == truly->second,
              block.name() + ": \"values\" do not hold what the trace shows at " + element);
    }
    CheckAssumed(block, model.BlockAssumptions(static_cast<Index>(b)), moment,
                 facts.rowAssumed || (gone && facts.releaseAssumed));
  }
}

// The stop, from its access line on: that line's index and address, refused by an object listed
// alive whose rows or elements the index misses.
void CheckJsonStop(const Json& state, const TraceModel& model, const Lines& lines,
                   LineNumber moment) {
  const Entry whole(state, "the JSON state at " + Line(moment));
  const bool due = model.stop() && model.stop()->line <= moment;
  Require(whole.IsNull("stop") != due,
          "the JSON stop at " + Line(moment) + (due ? " is missing" : " is there before its line"));
  if (!due) {
    return;
  }
  const Entry stop(whole.Get("stop"), "the JSON stop at " + Line(moment));
  stop.Members({"index", "address", "in", "kind", "line"});
  const LineNumber at = stop.Line("line");
  const bool inGrid = stop.Either("kind", "grid", "row");
  Require(lines.Kind(at) == (inGrid ? LineKind::GridAccess : LineKind::RowAccess),
          stop.name() + ": not at an access line of its kind");
  const trace::TraceLine line = lines.At(at);
  Require(stop.Integer("index") == line.value[0] && stop.AddressOf("address") == line.address[0],
          stop.name() + ": not the index and address its line prints");
  const std::int64_t in = stop.Integer("in");
  const Json& objects = state[inGrid ? "grids" : "rows"];
  Require(in >= 0 && static_cast<std::size_t>(in) < objects.size(),
          stop.name() + ": \"in\" names no object listed");
  const Entry object(objects[static_cast<std::size_t>(in)], stop.name() + ", its object");
  const std::int64_t length = object.Integer(inGrid ? "rows" : "length");
  // Alive at the access: a destructor line after the stop may have destroyed it since, as
  // std::exit destroys the static objects, the one the access was made on among them.
  const bool aliveThen = object.String("state") == "alive" ||
                         (!object.IsNull("destroyed") && object.Integer("destroyed") > at);
  Require(aliveThen && object.AddressOrNull("address").has_value() &&
              (line.value[0] < 0 || line.value[0] >= length),
          stop.name() + ": \"in\" names no object alive, shown, whose range the index misses");
}

// The latest line after which the most grids and rows of the model are alive, from their own
// lines.
LineNumber LatestWithTheMostAlive(const TraceModel& model) {
  std::vector<std::int64_t> change(static_cast<std::size_t>(model.lines()) + 2, 0);
  const auto count = [&](LineNumber made, const std::optional<LineNumber>& gone) {
    change.at(static_cast<std::size_t>(made)) += 1;
    if (gone) {
      change.at(static_cast<std::size_t>(*gone)) -= 1;
    }
  };
  for (const trace::Grid& grid : model.grids()) {
    count(grid.madeAt, grid.destroyedAt);
  }
  for (const trace::Row& row : model.rows()) {
    count(row.madeAt, row.destroyedAt);
  }
  std::int64_t alive = 0;
  std::int64_t most = -1;
  LineNumber moment = 1;
  for (LineNumber line = 1; line <= model.lines(); ++line) {
    alive += change[static_cast<std::size_t>(line)];
    if (alive >= most) {
      most = alive;
      moment = line;
    }
  }
  return moment;
}

// An input that drops the text keeps all else as one that keeps it.
void CheckWithoutText(const trace::TraceInput& input, std::string_view bytes) {
  trace::TextSource source(bytes);
  trace::TraceInput dropped(source, trace::Text::Dropped);
  dropped.ReadAll();
  Require(dropped.lines() == input.lines() && dropped.skipped() == input.skipped() &&
              dropped.firstSkipped() == input.firstSkipped() &&
              dropped.nearMisses() == input.nearMisses() &&
              dropped.firstNearMiss() == input.firstNearMiss() &&
              dropped.cutShort() == input.cutShort() &&
              dropped.splitReads().size() == input.splitReads().size(),
          "without the text, the input reads otherwise");
  for (LineNumber n = 1; n <= input.lines(); ++n) {
    const trace::TraceLine kept = input.line(n);
    const trace::TraceLine without = dropped.line(n);
    Require(
        kept.kind == without.kind && kept.address == without.address && kept.value == without.value,
        Line(n) + ": without the text, the line reads otherwise");
  }
  bool refused = false;
  try {
    static_cast<void>(dropped.text(1));
  } catch (const std::logic_error&) {
    refused = true;
  }
  Require(refused, "an input without the text gives a line's text");
}

}  // namespace

bool Known(const std::string& what) {
  // Read from the environment at the first call and kept for the life of the process, so a later
  // change to the variable has no effect.
  static const std::vector<std::string> known = [] {
    std::vector<std::string> texts;
    const char* list = std::getenv("TRACED_GRID_FUZZ_KNOWN");
    std::string_view rest = list != nullptr ? list : "";
    while (!rest.empty()) {
      // Without a further bar the search gives npos, which the minimum turns into the length of
      // what is left, so the last text needs no bar after it. "ab|cd" is cut at 2, then the rest
      // "cd" is cut at its end.
      const std::size_t end = std::min(rest.find('|'), rest.size());
      // Empty pieces, as between two bars in a row, are dropped: an empty text is found in any
      // message and would make each finding a known one.
      if (end > 0) {
        texts.emplace_back(rest.substr(0, end));
      }
      rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return texts;
  }();
  // A listed text need only occur somewhere in the message. One without an object's number covers
  // that finding for all objects, and one with "row 1" in it matches "row 12" too.
  return std::any_of(known.begin(), known.end(),
                     [&](const std::string& text) { return what.find(text) != std::string::npos; });
}

void Fail(const std::string& what) {
  if (Known(what)) {
    // Leaves the check under way by an exception, since code that calls Fail directly has no value
    // to go on with. Require tests Known first and so does not reach this throw.
    throw KnownFinding{};
  }
  std::fprintf(stderr, "traced-grid fuzz check failed: %s\n", what.c_str());
  // Flushed by hand because abort does not promise to write out what the streams still hold. The
  // abort itself is what libFuzzer records as a crash, keeping the input.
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
    const Json quoted = Parsed(json::Quoted(shown), Line(n) + " as a JSON string");
    Require(quoted.is_string() && quoted.get<std::string>() == shown,
            Line(n) + ": as a JSON string, reads back as other text");
    const LineKind kind = input.kind(n);
    // A trace line cut short at the very end of the input is left out, and said to be cut short
    // instead of skipped.
    if (kind == LineKind::Other && n != input.cutShort()) {
      ++skipped;
      firstSkipped = firstSkipped == 0 ? n : firstSkipped;
    }
    // The kind is told as the line is taken in; reading the whole line again agrees.
    Require(input.line(n).kind == kind, Line(n) + ": read as another kind than it was told");
  }
  Require(at >= bytes.size(), "the lines do not cover the whole input");
  Require(input.skipped() == skipped && input.firstSkipped() == firstSkipped,
          "the count of skipped lines, or the first of them, is wrong");
  CheckWithoutText(input, bytes);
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
  Require(moment == LatestWithTheMostAlive(model),
          "the default moment " + std::to_string(moment) +
              " is not the latest line after which the most of the model's objects are alive");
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

// Compares the model's answers for one moment with plain counts over its objects, and with one
// another. It needs objects that CheckModel has passed, since the queries are judged by them.
void CheckMoment(const TraceModel& model, LineNumber moment) {
  const std::string at = " at " + Line(moment);
  // Counts by looking at each item, without relying on the order of the list. `madeAt` is passed
  // in because the rows on their own are listed as indexes, whose line has to be looked up in the
  // rows.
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

  // Maps each address to the block held there at the moment. A second block at the same address is
  // not added, and that is how the clash is found.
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
    const std::size_t before = model.BlocksTakenBy(r, moment);
    Require(before >= 1 && before <= row.blocks.size() && row.blocks[before - 1] == current,
            Row(r) + ": its block and its count of blocks disagree" + at);
    Require(TraceModel::Made(model.blocks()[current].madeAt, moment) &&
                (before == row.blocks.size() ||
                 !TraceModel::Made(model.blocks()[row.blocks[before]].madeAt, moment)),
            Row(r) + ": not the latest of its blocks" + at);
    // A row and its current block go together. An older block given back at a re-size does not
    // disturb this, as it is no longer the current one.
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
  // Shown from the line of the access on, as in the JSON state, and not from the line that reports
  // it.
  Require(stop.has_value() == (model.stop() && model.stop()->line <= moment),
          "the stop is shown at the wrong moment" + at);
}

// Tests the text first, then the top level, then the lists. The parsed document has to stay alive
// throughout, since each Entry refers into it.
void CheckJson(const std::string& json, const TraceModel& model, const trace::TraceInput& input,
               LineNumber moment) {
  Require(ValidUtf8(json), "the JSON state is not valid UTF-8 at " + Line(moment));
  Require(!json.empty() && json.back() == '\n', "the JSON state does not end its line");
  const Json document = Parsed(json, "the JSON state at " + Line(moment));
  const Entry state(document, "the JSON state at " + Line(moment));
  // "source" is there for a recorded run only.
  const bool recorded = model.recording() != nullptr;
  if (recorded) {
    state.Members({"line", "lines", "recorded", "source", "grids", "rows", "blocks", "stop"});
  } else {
    state.Members({"line", "lines", "recorded", "grids", "rows", "blocks", "stop"});
  }
  Require(state.Bool("recorded") == recorded,
          state.name() + " says wrongly whether the run was recorded");
  Require(state.Integer("line") == moment && state.Integer("lines") == model.lines(),
          state.name() + ": another moment, or another count of lines read");
  const Lines lines(input, moment);
  // The order matters: the row check reads the list of grids, the block check the list of rows,
  // and the stop check either of them, each relying on the list having been tested before.
  CheckJsonGrids(document, model, lines, moment);
  CheckJsonRows(document, model, lines, moment);
  CheckJsonBlocks(document, model, lines, moment);
  CheckJsonStop(document, model, lines, moment);
}

std::string StateDifference(const std::string& first, const std::string& second) {
  Json a = Parsed(first, "the first state");
  Json b = Parsed(second, "the second state");
  // The count of lines read is taken out of both, as it may differ between two readings of a trace
  // while everything else at the moment should agree.
  a.erase("lines");
  b.erase("lines");
  // The result is a list of JSON Patch steps that would turn the first state into the second. An
  // empty list means no difference and gives an empty string; otherwise the first step, with its
  // path, is reported.
  const Json patch = Json::diff(a, b);
  if (patch.empty()) {
    return {};
  }
  return "first at " + patch.front().value("path", std::string()) + ": " + patch.front().dump();
}

// Well-formed UTF-8 as nlohmann-json's writer takes it: no overlong form, no surrogate, nothing
// past U+10FFFF, no sequence cut short.
bool ValidUtf8(std::string_view text) {
  try {
    // Called for its exception alone: by default the writer throws a type_error when a string is
    // not valid UTF-8, and the text it makes is thrown away.
    static_cast<void>(Json(std::string(text)).dump());
    return true;
  } catch (const Json::type_error&) {
    return false;
  }
}

}  // namespace fuzz

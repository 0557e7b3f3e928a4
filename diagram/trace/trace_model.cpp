#include "trace_model.h"

#include <algorithm>
#include <deque>
#include <iterator>
#include <limits>
#include <map>
#include <numeric>
#include <set>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>

#include "address_table.h"
#include "extent_list.h"
#include "sorted_set.h"
#include "touch_order.h"

namespace trace {
namespace {

// Where element or row `index` of an array at `first` lies, wrapping as the traced classes do.
Address Offset(Address first, std::int32_t index, Address size) {
  return first + static_cast<Address>(static_cast<std::int64_t>(index)) * size;
}

bool Inside(std::int32_t index, std::int32_t length) { return index >= 0 && index < length; }

std::string At(LineNumber line) { return "line " + std::to_string(line); }

constexpr LineNumber kNever = std::numeric_limits<LineNumber>::max();

// The least a row or a grid object takes: a pointer and an int.
constexpr Address kSmallestObject = 8;

// The top of the address space, where an extent that would wrap past it ends.
constexpr Address kMostAddress = std::numeric_limits<Address>::max();

// How many candidates of one line are looked at beyond the one taken, to tell whether another
// one could have been meant too (and to name them when one is).
constexpr std::size_t kMostLookedAt = 8;

// How many elements of a recorded run's fresh block are taken as known to hold 0: more than any
// view draws one by one (they draw long runs by their ends), and few enough that a block of
// millions of elements costs no more than a short one.
constexpr std::int32_t kMostRecordedElements = 1024;

// ---- what a line that names no object could mean

enum class ChoiceKind : std::uint8_t { Resize, RowDestroyed, GridDestroyed, Access };
inline constexpr std::size_t kChoiceKinds = static_cast<std::size_t>(ChoiceKind::Access) + 1;

// What a conflict says could mend it: a choice of `kind` taken before it that took `object`
// should take another (Avoid), or one that could have taken `object` should have (Force).
struct Suspect {
  enum class Mode : std::uint8_t { Avoid, Force };
  Mode mode = Mode::Avoid;
  ChoiceKind kind = ChoiceKind::Resize;
  Index object = kNone;
  LineNumber before = kNever;  // only a choice at a line before this one can mend it
  // A Force of a re-size that is to leave a block of this many elements: only a re-size line of
  // that length can; any other one taking the row only gives its storage back. -1: any re-size.
  std::int32_t length = -1;
};

// A choice taken on a pass, kept for the passes after it: the same lines before it are read the
// same way, so the choice is taken again, unless a conflict revised it.
// When backjumping: the earlier choices (by their place in the log) that the conflicts met
// after one choice's candidates named, and what those conflicts asked for. Once every candidate
// has failed, these are to blame.
struct Blame {
  std::vector<std::size_t> choices;
  std::vector<Suspect> asked;
};

// What the search has learnt of one choice.
struct Revisions {
  IndexList tried;  // taken before, and a later line did not fit
  Blame blame;
};

struct Decision {
  // Made when the choice first meets a conflict: most choices of a long trace never do, and a
  // log of one choice per line stays small without the lists.
  std::unique_ptr<Revisions> revisions;
  LineNumber line = 0;
  Index chosen = kNone;
  Index forced = kNone;  // take this one (a later line needs it)
  ChoiceKind kind = ChoiceKind::Resize;
  // Every candidate is alike for every later line: none is shown again, by its address or its
  // storage's. Taking another cannot mend a conflict, so the search does not try.
  bool alike = false;

  // The candidate chosen did not fit a later line: it is not taken again.
  void DropChosen() { Learnt().tried.push_back(chosen); }
  [[nodiscard]] bool Tried(Index object) const {
    return revisions && std::find(revisions->tried.begin(), revisions->tried.end(), object) !=
                            revisions->tried.end();
  }
  Blame& BlameOf() { return Learnt().blame; }
  [[nodiscard]] Blame* KeptBlame() const { return revisions ? &revisions->blame : nullptr; }

 private:
  Revisions& Learnt() {
    if (!revisions) {
      revisions = std::make_unique<Revisions>();
    }
    return *revisions;
  }
};

// When backjumping: a candidate of the choice at a line that failed, and the choices before it
// that its conflict blamed, as they were taken then. While those stand, the candidate fails again,
// however the choices between them and it go, so the search does not take it again.
struct Nogood {
  struct Taken {
    LineNumber line = 0;
    ChoiceKind kind = ChoiceKind::Resize;
    Index chosen = kNone;
    bool operator==(const Taken& other) const {
      return line == other.line && kind == other.kind && chosen == other.chosen;
    }
  };
  std::vector<Taken> because;
};

// A line that does not fit the choices taken so far.
struct Conflict {
  LineNumber line = 0;
  std::string what;
  std::vector<Suspect> suspects;
  bool anyEarlier = false;  // every candidate of a choice was tried: the choice before is to blame
  bool counted = false;     // only how many objects are alive is to blame, not which
};

// Lines taken to mean the object at an address, each the only object its line can mean: what a
// line is found to mean in every reading, when the model settles what its search left open.
using Pins = std::map<LineNumber, Address>;

// Whether some reading that counts has lines mean given objects: it reads, no reading does, or
// the search could not tell.
enum class Outcome : std::uint8_t { Reads, Refuted, Unknown };

// A line that contradicts what the trace itself says, whatever the choices.
TraceError Refused(LineNumber line, const std::string& what) { return {line, what}; }

// The latest of the first `lines` lines after which the most grids and rows are alive. How many
// are alive after a line does not hang on which objects the lines meant: a grid's count line
// makes a grid when the next trace line is the grid's object line, a row's count line makes a row
// when the next trace line is the row's object line (else it re-sizes one), and each destructor
// line destroys one; but the count lines right after a grid's object line re-size its rows, one
// each, and a row destructor line among them ends the grid too (a re-size failed, so the grid is
// never finished). So the moment is known from the kinds of the lines alone, before the objects
// are read (32 bits: there are fewer objects than lines).
LineNumber MomentWithTheMostAlive(const TraceInput& input, LineNumber lines) {
  const auto nextTraceLine = [&](LineNumber after) {
    LineNumber next = after + 1;
    while (next <= lines && input.kind(next) == LineKind::Other) {
      ++next;
    }
    return next <= lines ? input.kind(next) : LineKind::Other;
  };
  std::int32_t alive = 0;
  std::int32_t most = -1;
  LineNumber moment = 1;
  std::int64_t gridRows = 0;     // of the grid whose count line came last
  std::int64_t resizesLeft = 0;  // of that grid's rows, by its constructor
  for (LineNumber n = 1; n <= lines; ++n) {
    switch (input.kind(n)) {
      case LineKind::GridCount:
        gridRows = input.line(n).value[0];
        alive += nextTraceLine(n) == LineKind::GridObject ? 1 : 0;
        break;
      case LineKind::GridObject:
        resizesLeft = gridRows;
        break;
      case LineKind::RowCount:
        if (resizesLeft > 0) {
          --resizesLeft;
        } else {
          alive += nextTraceLine(n) == LineKind::RowObject ? 1 : 0;
        }
        break;
      case LineKind::RowDestroyed:
        if (resizesLeft > 0) {
          --alive;  // the grid being made
          resizesLeft = 0;
        }
        --alive;
        break;
      case LineKind::GridDestroyed:
        --alive;
        break;
      default:
        break;
    }
    if (alive >= most) {
      most = alive;
      moment = n;
    }
  }
  return moment;
}

// ---- the evidence: where later lines show objects in use, by address, built once from the
// whole input when a line first has more than one object it could mean.

class Evidence {
 public:
  explicit Evidence(const TraceInput& input) {
    Reserve(input);
    std::optional<Address> rowSize;
    std::vector<GridMade> gridsMadeAt;
    for (LineNumber n = 1; n <= input.lines(); ++n) {
      const LineKind kind = input.kind(n);
      if (kind != LineKind::RowCount && kind != LineKind::GridObject &&
          kind != LineKind::GridAccess && kind != LineKind::RowAccess &&
          kind != LineKind::RowObject && kind != LineKind::RowDestroyed &&
          kind != LineKind::GridDestroyed) {
        continue;
      }
      if (kind == LineKind::RowDestroyed) {
        rowDestroyed_.push_back(n);
        continue;
      }
      if (kind == LineKind::GridDestroyed) {
        gridDestroyed_.push_back(n);
        gridsDestroyedBefore_[RowDestructorLinesAfter(input, n)].push_back(n);
        continue;
      }
      TraceLine line;
      try {
        line = input.line(n);
      } catch (const TraceError&) {
        break;  // the pass refuses it when it gets there
      }
      const auto at = n;
      switch (line.kind) {
        case LineKind::RowCount:
          counts_.push_back(at);
          countsOfLength_[line.value[0]].push_back(at);
          if (n == input.lines() || input.kind(n + 1) != LineKind::RowObject) {
            resizes_.push_back(at);
            resizesOfLength_[line.value[0]].push_back(at);
          }
          break;
        case LineKind::RowObject:
          MadeAt(line, at);
          break;
        case LineKind::GridObject:
          rowSize = rowSize.value_or(line.address[2] - line.address[1]);
          gridsMade_.push_back({line.address[1], at});
          if (n > 1 && input.kind(n - 1) == LineKind::GridCount) {
            gridRowCounts_.emplace_back(at, input.line(n - 1).value[0]);
            gridsMadeAt.push_back(
                {at, gridRowCounts_.back().second, line.address[0], line.address[1]});
          }
          MadeAt(line, at);
          break;
        case LineKind::GridAccess:
          if (rowSize) {
            gridUses_.push_back({line.address[0] - Offset(0, line.value[0], *rowSize), at});
          }
          if (n < input.lines() && input.kind(n + 1) == LineKind::RowAccess) {
            handOuts_.push_back({line.address[0], at});
          }
          if (n + 1 < input.lines() && input.kind(n + 1) == LineKind::RowCount &&
              input.kind(n + 2) != LineKind::RowObject) {
            handOutsToResize_.push_back({line.address[0], at});
          }
          break;
        case LineKind::RowAccess:
          storageUses_.push_back({line.address[0] - Offset(0, line.value[0], kElementSize), at});
          accessesOfLength_[line.value[1]].push_back(at);
          if (n == 1 || input.kind(n - 1) != LineKind::GridAccess) {
            ownAccessesOfLength_[line.value[1]].push_back(at);
          }
          break;
        default:
          break;
      }
    }
    for (Lines* lines : {&gridsMade_, &gridUses_, &handOuts_, &handOutsToResize_, &storageUses_}) {
      std::sort(lines->begin(), lines->end());
      lines->shrink_to_fit();
    }
    madeByAddress_.resize(madeLines_.size());
    std::iota(madeByAddress_.begin(), madeByAddress_.end(), 0U);
    std::sort(madeByAddress_.begin(), madeByAddress_.end(),
              [&](std::uint32_t one, std::uint32_t other) { return Made(one) < Made(other); });
    FindStorageOverObjects(input);
    FindFirstShownBlocks(input);
    FindGridsThatCanWait(gridsMadeAt);
  }

  // The first count line after `after` (a line that makes a block), or kNever.
  [[nodiscard]] LineNumber NextMaking(LineNumber after) const {
    const auto next = std::upper_bound(counts_.begin(), counts_.end(), after);
    return next == counts_.end() ? kNever : *next;
  }

  // Whether the storage at `start` is accessed after line `after` and before the next count line:
  // no block can be made anywhere in between, so the block there is still held then.
  [[nodiscard]] bool StorageUsedSoon(Address start, LineNumber after) const {
    const LineNumber use = Next(storageUses_, start, after);
    return use != 0 && use < NextMaking(after);
  }

  // The first access after line `after` to the storage at `start`, or 0.
  [[nodiscard]] LineNumber NextStorageUse(Address start, LineNumber after) const {
    return Next(storageUses_, start, after);
  }

  // The first grid access after line `after` that hands out the row at `row` to a row access on
  // the line after it, which shows that row's block; 0 when none does.
  [[nodiscard]] LineNumber NextHandOut(Address row, LineNumber after) const {
    return Next(handOuts_, row, after);
  }

  // The first grid access after line `after` that hands out the row at `row` to a re-size line
  // right after it (g[1].Setlen(3)); 0 when none does.
  [[nodiscard]] LineNumber NextHandOutToResize(Address row, LineNumber after) const {
    return Next(handOutsToResize_, row, after);
  }

  // The last count line of `length` before line `before`, or 0.
  [[nodiscard]] LineNumber LastMakingOfLength(std::int32_t length, LineNumber before) const {
    const auto lines = countsOfLength_.find(length);
    if (lines == countsOfLength_.end()) {
      return 0;
    }
    const auto next = std::lower_bound(lines->second.begin(), lines->second.end(), before);
    return next == lines->second.begin() ? 0 : *std::prev(next);
  }

  // Whether a count line of `length` lies after line `after` and before line `before`: only then
  // can a block of that length be made in between.
  [[nodiscard]] bool MakingOfLengthBetween(std::int32_t length, LineNumber after,
                                           LineNumber before) const {
    const auto lines = countsOfLength_.find(length);
    if (lines == countsOfLength_.end()) {
      return false;
    }
    const auto next = std::upper_bound(lines->second.begin(), lines->second.end(), after);
    return next != lines->second.end() && *next < before;
  }

  // Whether the grid with its row array at `firstRow` is used after line `after`, before any
  // other grid is made there: then it is still alive after that line.
  [[nodiscard]] bool GridUsedAfter(Address firstRow, LineNumber after) const {
    const LineNumber use = Next(gridUses_, firstRow, after);
    const LineNumber made = Next(gridsMade_, firstRow, after);
    return use != 0 && (made == 0 || use < made);
  }

  // Whether any line after `after` shows `address`: an access to storage there, or an object
  // made there.
  [[nodiscard]] bool MentionedAfter(Address address, LineNumber after) const {
    return Next(storageUses_, address, after) != 0 || NextMade(address, after) != 0;
  }

  // The line before which whatever is at `address` after line `after` must be gone, for what a
  // later line shows there: a line that makes an object there, or the last count line that can
  // have made the block a later access reaches there; kNever - 1 for a later access there that no
  // count line explains, kNever when no later line shows the address.
  [[nodiscard]] LineNumber GoneByForLaterLines(Address address, LineNumber after) const {
    LineNumber by = kNever;
    if (const LineNumber made = NextMade(address, after); made != 0) {
      by = made;
    }
    for (auto at = std::lower_bound(storageOverObjectsByAddress_.begin(),
                                    storageOverObjectsByAddress_.end(), std::make_pair(address, 0));
         at != storageOverObjectsByAddress_.end() && at->first == address; ++at) {
      if (at->second > after) {
        by = std::min(by, at->second);
        break;
      }
    }
    return by == kNever && MentionedAfter(address, after) ? kNever - 1 : by;
  }

  // Whether any line after `after` shows an address in [start, end), or a little before it,
  // where an object or storage that reaches into it could start: storage accessed there, or an
  // object made there.
  [[nodiscard]] bool MentionedWithin(Address start, Address end, LineNumber after) const {
    constexpr Address kReach = 256;  // far more than a row or a grid object takes
    const Address from = start > kReach ? start - kReach : 0;
    for (auto at = std::lower_bound(storageUses_.begin(), storageUses_.end(),
                                    std::make_pair(from, LineNumber{0}));
         at != storageUses_.end() && at->first < end; ++at) {
      if (at->second > after) {
        return true;
      }
    }
    for (auto at = MadeAfter({from, 0}); at != madeByAddress_.end() && Made(*at).first < end;
         ++at) {
      if (Made(*at).second > after) {
        return true;
      }
    }
    return false;
  }

  // How many row destructor lines come from line `from` on, before line `before`.
  [[nodiscard]] std::size_t RowDestroyedBetween(LineNumber from, LineNumber before) const {
    const auto first = std::lower_bound(rowDestroyed_.begin(), rowDestroyed_.end(), from);
    const auto last = std::lower_bound(first, rowDestroyed_.end(), before);
    return static_cast<std::size_t>(last - first);
  }

  // Of those, how many can be a row on its own's, when every grid destroyed between has at least
  // `fewestRows` rows: that many row destructor lines right after a grid's are its rows'.
  [[nodiscard]] std::size_t OwnRowDestroyedBetween(LineNumber from, LineNumber before,
                                                   std::int64_t fewestRows) const {
    std::size_t lines = RowDestroyedBetween(from, before);
    for (auto grid = std::upper_bound(gridDestroyed_.begin(), gridDestroyed_.end(), from);
         grid != gridDestroyed_.end() && *grid < before && fewestRows > 0; ++grid) {
      const LineNumber rowsFrom = *grid + 1;
      if (!std::binary_search(rowDestroyed_.begin(), rowDestroyed_.end(), rowsFrom)) {
        continue;
      }
      const auto room =
          static_cast<LineNumber>(std::min<std::int64_t>(fewestRows, before - rowsFrom));
      const LineNumber rowsEnd = std::min(EndOfRowDestructorRun(rowsFrom), rowsFrom + room - 1);
      if (rowsEnd >= rowsFrom) {
        lines -= std::min(lines, static_cast<std::size_t>(rowsEnd - rowsFrom + 1));
      }
    }
    return lines;
  }

  // The fewest rows of a grid that lines after `after` and before `before` make; `most` when they
  // make none with fewer.
  [[nodiscard]] std::int64_t FewestRowsOfGridsMadeBetween(LineNumber after, LineNumber before,
                                                          std::int64_t most) const {
    const auto first =
        std::upper_bound(gridRowCounts_.begin(), gridRowCounts_.end(),
                         std::make_pair(after, std::numeric_limits<std::int32_t>::max()));
    for (auto at = first; at != gridRowCounts_.end() && at->first < before; ++at) {
      most = std::min<std::int64_t>(most, at->second);
    }
    return most;
  }

  // The last row destructor line before `before`, or 0.
  [[nodiscard]] LineNumber LastRowDestroyedBefore(LineNumber before) const {
    const auto next = std::lower_bound(rowDestroyed_.begin(), rowDestroyed_.end(), before);
    return next == rowDestroyed_.begin() ? 0 : *std::prev(next);
  }

  // The next row destructor line after `after`, or kNever.
  [[nodiscard]] LineNumber NextRowDestroyed(LineNumber after) const {
    const auto next = std::upper_bound(rowDestroyed_.begin(), rowDestroyed_.end(), after);
    return next == rowDestroyed_.end() ? kNever : *next;
  }

  // The last of the row destructor lines right after one another from the one at line `n`.
  [[nodiscard]] LineNumber EndOfRowDestructorRun(LineNumber n) const {
    if (runEnds_.empty() && !rowDestroyed_.empty()) {
      runEnds_.resize(rowDestroyed_.size());
      for (std::size_t i = rowDestroyed_.size(); i-- > 0;) {
        const bool runGoesOn =
            i + 1 < rowDestroyed_.size() && rowDestroyed_[i + 1] == rowDestroyed_[i] + 1;
        runEnds_[i] = runGoesOn ? runEnds_[i + 1] : rowDestroyed_[i];
      }
    }
    const auto at = std::lower_bound(rowDestroyed_.begin(), rowDestroyed_.end(), n);
    return at == rowDestroyed_.end() || *at != n
               ? n
               : runEnds_[static_cast<std::size_t>(at - rowDestroyed_.begin())];
  }

  // Whether a re-size line lies after line `after` and before line `before`: only then can a row
  // give its block back other than by its destructor line.
  [[nodiscard]] bool ResizeBetween(LineNumber after, LineNumber before) const {
    const auto next = std::upper_bound(resizes_.begin(), resizes_.end(), after);
    return next != resizes_.end() && *next < before;
  }

  // Whether an access line after `after` reaches a row of `length` elements: it may reach any
  // block of that length whose address no line has shown yet.
  [[nodiscard]] bool AccessedAfterWithLength(std::int32_t length, LineNumber after) const {
    return NextAccessOfLength(length, after) != kNever;
  }

  // The first access after line `after` that says its row has `length` elements, or kNever.
  [[nodiscard]] LineNumber NextAccessOfLength(std::int32_t length, LineNumber after) const {
    return NextOfLength(accessesOfLength_, length, after);
  }

  // Of those, the first that can reach a row on its own: not one right after a grid access,
  // which reaches the row the grid hands out.
  [[nodiscard]] LineNumber NextOwnAccessOfLength(std::int32_t length, LineNumber after) const {
    return NextOfLength(ownAccessesOfLength_, length, after);
  }

  // The first line after `after` that shows an object or a block made at `address`, or kNever:
  // whatever was there is gone by then.
  [[nodiscard]] LineNumber NextMadeAt(Address address, LineNumber after) const {
    const LineNumber made = NextMade(address, after);
    return made == 0 ? kNever : made;
  }

  // How many grid destructor lines come up to line `line`, that one included.
  [[nodiscard]] std::size_t GridDestroyedThrough(LineNumber line) const {
    return static_cast<std::size_t>(
        std::upper_bound(gridDestroyed_.begin(), gridDestroyed_.end(), line) -
        gridDestroyed_.begin());
  }

  // How many of `lines`, in order, come after line `after`.
  [[nodiscard]] static std::int64_t LinesAfter(const std::vector<LineNumber>& lines,
                                               LineNumber after) {
    return lines.end() - std::upper_bound(lines.begin(), lines.end(), after);
  }

  // How many grid destructor lines after `after` can destroy only a grid of at most `rows` rows
  // (no more row destructor lines come right after them, where the grid's rows' lines are), less
  // how many grids of at most `rows` rows lines after `after` make that no later line makes
  // another object over: more grids of at most `rows` rows alive than that are not all needed
  // later.
  [[nodiscard]] std::int64_t GridsOfAtMostNeededAfter(LineNumber after, std::int64_t rows) const {
    const auto later = [after, rows](const auto& byRows) {
      std::int64_t count = 0;
      for (auto each = byRows.begin(); each != byRows.end() && each->first <= rows; ++each) {
        count += LinesAfter(each->second, after);
      }
      return count;
    };
    return later(gridsDestroyedBefore_) - later(gridsMadeOf_);
  }

  // How many blocks of `length` later accesses show first, each at an address that no line before
  // it showed, after line `after`, less how many re-size lines after it make a block of that
  // length: the blocks of `length` alive then whose address no line has shown yet are each shown
  // later (none is given back unseen) while there are no more of them than that.
  [[nodiscard]] std::int64_t UnshownBlocksShownAfter(std::int32_t length, LineNumber after) const {
    const auto later = [&](const std::map<std::int32_t, std::vector<LineNumber>>& byLength) {
      const auto lines = byLength.find(length);
      return lines == byLength.end() ? std::int64_t{0} : LinesAfter(lines->second, after);
    };
    return later(firstShownOfLength_) - later(resizesOfLength_);
  }

  // The next grid destructor line after `after`, or kNever.
  [[nodiscard]] LineNumber NextGridDestroyed(LineNumber after) const {
    const auto next = std::upper_bound(gridDestroyed_.begin(), gridDestroyed_.end(), after);
    return next == gridDestroyed_.end() ? kNever : *next;
  }

  // The addresses at which a block that a later access shows lies where an object line showed
  // an object before, with the last line before that access that could have made the block: a
  // line after `after` and before `before`, in line order. Whatever was at that address went
  // before that line.
  template <typename Visit>
  void StorageOverObjectsMadeBetween(LineNumber after, LineNumber before, Visit visit) const {
    const auto first = std::upper_bound(storageOverObjects_.begin(), storageOverObjects_.end(),
                                        std::make_pair(after, kMostAddress));
    for (auto at = first; at != storageOverObjects_.end() && at->first < before; ++at) {
      visit(at->second, at->first);
    }
  }

  // The addresses at which lines after `after` and before `before` make an object (a row and
  // its first block, a grid and its row array), in line order, each with whether it is a row.
  template <typename Visit>
  void MadeBetween(LineNumber after, LineNumber before, Visit visit) const {
    const auto first = std::upper_bound(madeLines_.begin(), madeLines_.end(), after);
    for (auto at = first; at != madeLines_.end() && *at < before; ++at) {
      const auto made = static_cast<std::size_t>(at - madeLines_.begin());
      visit(madeAddresses_[made], *at, madeRows_[made]);
    }
  }

 private:
  // Lines by the address they show, sorted by address and then by line (32 bits: the input has
  // at most kMostLines lines).
  using Lines = std::vector<std::pair<Address, LineNumber>>;

  // Room for what every line of the input may add, so that nothing grows past what it holds.
  void Reserve(const TraceInput& input) {
    const auto count = [&](LineKind kind) { return static_cast<std::size_t>(input.count(kind)); };
    const std::size_t objects = count(LineKind::RowObject) + count(LineKind::GridObject);
    counts_.reserve(count(LineKind::RowCount));
    rowDestroyed_.reserve(count(LineKind::RowDestroyed));
    gridDestroyed_.reserve(count(LineKind::GridDestroyed));
    madeLines_.reserve(2 * objects);
    madeAddresses_.reserve(2 * objects);
    madeRows_.reserve(2 * objects);
    madeByAddress_.reserve(2 * objects);
    gridsMade_.reserve(count(LineKind::GridObject));
    gridUses_.reserve(count(LineKind::GridAccess));
    handOuts_.reserve(count(LineKind::GridAccess));
    handOutsToResize_.reserve(count(LineKind::GridAccess));
    storageUses_.reserve(count(LineKind::RowAccess));
  }

  // How many row destructor lines come right after line `n` (the driver's own lines between
  // them aside).
  static std::int64_t RowDestructorLinesAfter(const TraceInput& input, LineNumber n) {
    std::int64_t following = 0;
    for (LineNumber next = n + 1; next <= input.lines(); ++next) {
      const LineKind kind = input.kind(next);
      if (kind == LineKind::RowDestroyed) {
        ++following;
      } else if (kind != LineKind::Other) {
        break;
      }
    }
    return following;
  }

  // An object line: the object and its storage (a row and its first block, a grid and its row
  // array), made at line `at`.
  void MadeAt(const TraceLine& line, LineNumber at) {
    for (const Address address : {line.address[0], line.address[1]}) {
      madeLines_.push_back(at);
      madeAddresses_.push_back(address);
      madeRows_.push_back(line.kind == LineKind::RowObject && address == line.address[0]);
    }
  }

  // Each access to storage where an object line showed an object before it: the block it
  // reaches was made at the latest by the last count line of its length before it that can have
  // made a block there.
  void FindStorageOverObjects(const TraceInput& input) {
    for (const auto& [start, at] : storageUses_) {
      const auto made = MadeAfter({start, 0});
      if (made == madeByAddress_.end() || Made(*made).first != start || Made(*made).second >= at) {
        continue;
      }
      const std::int32_t length = input.line(at).value[1];
      if (const LineNumber latest = LastMakingThere(input, length, start, at);
          length > 0 && latest != 0) {
        storageOverObjects_.emplace_back(latest, start);
        storageOverObjectsByAddress_.emplace_back(start, latest);
      }
    }
    std::sort(storageOverObjects_.begin(), storageOverObjects_.end());
  }

  // A grid's object line: where, the grid's row count, and the grid's address and its row
  // array's.
  struct GridMade {
    LineNumber at = 0;
    std::int64_t rows = 0;
    Address address = 0;
    Address firstRow = 0;
  };

  // The grids that no later line makes another object over (at the grid's address or its row
  // array's), by their row counts: only they can be alive for any grid destructor line after
  // them.
  void FindGridsThatCanWait(const std::vector<GridMade>& grids) {
    for (const GridMade& grid : grids) {
      if (NextMade(grid.address, grid.at) == 0 && NextMade(grid.firstRow, grid.at) == 0) {
        gridsMadeOf_[grid.rows].push_back(grid.at);
      }
    }
  }

  // The accesses that show a block where no line before them showed anything, by the length
  // they say: the first access at each such address. Each shows a block that a re-size made, as
  // no other line gives the address of such a block.
  void FindFirstShownBlocks(const TraceInput& input) {
    for (auto at = storageUses_.begin(); at != storageUses_.end();) {
      const auto [start, first] = *at;  // by address, then by line
      const auto made = MadeAfter({start, 0});
      if (made == madeByAddress_.end() || Made(*made).first != start ||
          Made(*made).second > first) {
        firstShownOfLength_[input.line(first).value[1]].push_back(first);
      }
      while (at != storageUses_.end() && at->first == start) {
        ++at;
      }
    }
    for (auto& [length, lines] : firstShownOfLength_) {
      std::sort(lines.begin(), lines.end());
    }
  }

  // The last count line of `length` before line `at` that can have made a block at `start`: not
  // one that makes a row whose object line shows its block elsewhere. Past a few of those, the
  // last count line of that length, as if any could have (so that a line stays in proportion);
  // 0 when none can.
  [[nodiscard]] LineNumber LastMakingThere(const TraceInput& input, std::int32_t length,
                                           Address start, LineNumber at) const {
    const auto lines = countsOfLength_.find(length);
    if (lines == countsOfLength_.end()) {
      return 0;
    }
    const auto end = std::lower_bound(lines->second.begin(), lines->second.end(), at);
    std::size_t looked = 0;
    for (auto count = end; count != lines->second.begin();) {
      const LineNumber line = *--count;
      const bool rowMadeElsewhere = line < input.lines() &&
                                    input.kind(line + 1) == LineKind::RowObject &&
                                    input.line(line + 1).address[1] != start;
      if (!rowMadeElsewhere) {
        return line;
      }
      if (++looked > kMostLookedAt) {
        return *std::prev(end);
      }
    }
    return 0;
  }

  // The address and the line of the object at `place` in madeLines_ and madeAddresses_.
  [[nodiscard]] std::pair<Address, LineNumber> Made(std::uint32_t place) const {
    return {madeAddresses_[place], madeLines_[place]};
  }
  // The first of madeByAddress_ past (address, line) `key`.
  [[nodiscard]] std::vector<std::uint32_t>::const_iterator MadeAfter(
      std::pair<Address, LineNumber> key) const {
    return std::upper_bound(madeByAddress_.begin(), madeByAddress_.end(), key,
                            [&](const std::pair<Address, LineNumber>& at, std::uint32_t place) {
                              return at < Made(place);
                            });
  }
  // The first line after `after` that shows an object made at `key`, or 0.
  [[nodiscard]] LineNumber NextMade(Address key, LineNumber after) const {
    const auto next = MadeAfter({key, after});
    return next != madeByAddress_.end() && Made(*next).first == key ? Made(*next).second : 0;
  }

  // The first line of `length` in `byLength` after `after`, or kNever.
  static LineNumber NextOfLength(const std::map<std::int32_t, std::vector<LineNumber>>& byLength,
                                 std::int32_t length, LineNumber after) {
    const auto lines = byLength.find(length);
    if (lines == byLength.end()) {
      return kNever;
    }
    const auto next = std::upper_bound(lines->second.begin(), lines->second.end(), after);
    return next == lines->second.end() ? kNever : *next;
  }

  // The first line in `lines` at `key` after `after`, or 0.
  static LineNumber Next(const Lines& lines, Address key, LineNumber after) {
    const auto next = std::upper_bound(lines.begin(), lines.end(), std::make_pair(key, after));
    return next != lines.end() && next->first == key ? next->second : 0;
  }

  // Line numbers in 32 bits, as in Lines.
  std::vector<LineNumber> counts_;
  std::map<std::int32_t, std::vector<LineNumber>> countsOfLength_;  // by the length made
  std::vector<LineNumber> rowDestroyed_;
  mutable std::vector<LineNumber> runEnds_;  // per row destructor line, once asked for
  std::vector<LineNumber> resizes_;          // count lines that no object line follows
  std::vector<LineNumber> gridDestroyed_;
  // The grid destructor lines by how many row destructor lines come right after them; the object
  // lines of the grids that can wait (FindGridsThatCanWait) by the grid's rows.
  std::map<std::int64_t, std::vector<LineNumber>> gridsDestroyedBefore_;
  std::map<std::int64_t, std::vector<LineNumber>> gridsMadeOf_;
  std::vector<std::pair<LineNumber, std::int32_t>> gridRowCounts_;  // grid object lines, rows
  // The addresses that object lines show, in line order: madeAddresses_[i] at madeLines_[i].
  std::vector<LineNumber> madeLines_;
  std::vector<Address> madeAddresses_;
  std::vector<bool> madeRows_;  // whether the object is a row (else a block, a grid or a row array)
  std::map<std::int32_t, std::vector<LineNumber>> accessesOfLength_;     // by the length said
  std::map<std::int32_t, std::vector<LineNumber>> resizesOfLength_;      // by the length made
  std::map<std::int32_t, std::vector<LineNumber>> firstShownOfLength_;   // see FindFirstShownBlocks
  std::map<std::int32_t, std::vector<LineNumber>> ownAccessesOfLength_;  // none after a grid's
  Lines gridsMade_;
  Lines gridUses_;
  Lines handOuts_;          // the row each grid access hands out to the row access right after it
  Lines handOutsToResize_;  // and to the re-size line right after it
  Lines storageUses_;
  // The same objects by address, then by line: their places in madeLines_ and madeAddresses_
  // (four bytes each, rather than a copy of the address and the line).
  std::vector<std::uint32_t> madeByAddress_;
  std::vector<std::pair<LineNumber, Address>> storageOverObjects_;  // by line, then address
  // The same by address, then by the access.
  std::vector<std::pair<Address, LineNumber>> storageOverObjectsByAddress_;
};

// ---- the memory a pass sees: the extents of everything alive whose address is known

struct Extent {
  Address end = 0;
  ObjectKind kind = ObjectKind::Block;
  Index index = kNone;
};

class Space {
 public:
  // Adds [start, extent.end) unless it overlaps a live extent, which it gives back then.
  const std::pair<Address, Extent>* TryAdd(Address start, Extent extent) {
    if (const std::pair<Address, Extent>* there = Overlapping(start, extent.end)) {
      return there;
    }
    live_.Add(start, extent);
    return nullptr;
  }
  void Remove(Address start, ObjectKind kind, Index index) {
    live_.Remove(start,
                 [&](const Extent& there) { return there.kind == kind && there.index == index; });
  }
  // A live extent that [start, end) overlaps, or null.
  [[nodiscard]] const std::pair<Address, Extent>* Overlapping(Address start, Address end) const {
    const auto around = live_.Near(start);
    if (around.next != nullptr && around.next->first < end) {
      return around.next;
    }
    if (around.before != nullptr && around.before->second.end > start) {
      return around.before;
    }
    return nullptr;
  }

 private:
  ExtentList<Extent> live_;
};

// What is at each address the trace has shown, for finding objects by the address a line prints.
struct Occupants {
  Index liveRow = kNone;
  Index heldBlock = kNone;
  Index liveGrid = kNone;      // a grid object
  Index liveRowArray = kNone;  // a grid's row array
  Index goneRowArray = kNone;  // the last grid whose row array was here
  Earlier gone;                // the last object given back here; index kNone when none
  LineNumber goneAt = 0;       // when it was
};

}  // namespace

// Works out what every line meant. A pass goes through the lines once, taking the likeliest
// object wherever a line names none, among every object that line could mean (filtered by what
// later lines show of them); a line that then does not fit sends the resolver back to a choice
// that could be to blame, which takes another object, and the lines are gone through again. The
// passes together are bounded by the trace's length, and a conflict that no choice could mend
// refuses the trace at once.
// The elements the last few accesses reached, for a read whose label names one of them: a driver
// that reads into a variable or a kept reference prints the value lines after the access.
class RecentElements {
 public:
  struct Reached {
    Index block = kNone;
    std::int32_t element = 0;
    bool assumed = false;      // which block the access reached is not settled
    bool throughGrid = false;  // the row was handed out by the grid access right before: g[k][p]
    LineNumber line = 0;       // the access's line
  };
  static constexpr std::size_t kKept = 16;

  void Add(const Reached& reached) {
    kept_[next_] = reached;
    next_ = (next_ + 1) % kKept;
    count_ = std::min(count_ + 1, kKept);
  }
  // The newest that `names` accepts.
  template <typename Names>
  [[nodiscard]] std::optional<Reached> Latest(Names names) const {
    for (std::size_t back = 1; back <= count_; ++back) {
      const Reached& reached = kept_[(next_ + kKept - back) % kKept];
      if (names(reached)) {
        return reached;
      }
    }
    return std::nullopt;
  }

 private:
  std::array<Reached, kKept> kept_{};
  std::size_t next_ = 0;
  std::size_t count_ = 0;
};

// How a search goes back when a line does not fit: to the choices the conflict names (quick, but
// it may miss a reading); choice by choice, the latest first, which misses none; or between the
// two, backjumping: choice by choice, but from a choice that has run out of candidates to the
// latest choice that the conflicts its candidates met named, not simply to the one before it.
enum class Order : std::uint8_t { ByConflicts, Backjumping, ChoiceByChoice };

// The rules a reading keeps to, from the strictest: the readings that keep all of them are
// searched first, and only when none fits are rules let go, one at a time.
enum class Rules : std::uint8_t {
  Kept,          // every rule a driver keeps to (see READINGS)
  CutTrace,      // the trace may end among a grid's row destructor lines
  AnyRowReached  // and a grid's row may be reached without its grid's operator[] (by pointer
                 // arithmetic)
};

class Resolver {
 public:
  // `momentsLine`: the line whose meaning alone is kept, for Keep::ObjectsAndTheMomentsMeaning.
  Resolver(TraceInput& input, std::optional<LineNumber> through, TraceModel::Keep keep,
           const Recording* recording, const Pins* pins = nullptr, LineNumber momentsLine = 0)
      : input_(input),
        through_(through),
        keepMeanings_(keep == TraceModel::Keep::ObjectsAndMeanings),
        keepMomentsMeaning_(keep == TraceModel::Keep::ObjectsAndTheMomentsMeaning),
        meaningOf_(keepMomentsMeaning_ ? momentsLine : 0),
        recording_(recording),
        pins_(pins) {}

  // Whether a reading that counts, with the lines of `pins` meaning those objects, fits every
  // line: a search among the readings that count only, in a smaller budget, of which what it
  // takes is taken from `allowance`. Refuted only when the search finds no reading; Unknown when
  // it runs out of budget. The whole input is read: a reading that stopped at a moment would miss
  // the later lines that rule the pinned object out.
  static Outcome Check(TraceInput& input, const Pins& pins, std::int64_t& allowance) {
    Resolver resolver(input, std::nullopt, TraceModel::Keep::Objects, nullptr, &pins);
    resolver.checkLimit_ =
        std::max<std::int64_t>(1, std::min<std::int64_t>(8 * input.lines() + (1 << 14), allowance));
    const Outcome outcome = resolver.Checking();
    allowance -= resolver.spent_;
    return outcome;
  }

  // Whether Run found only a reading that breaks the rules a driver keeps to.
  [[nodiscard]] bool Relaxed() const { return relaxed_; }

  TraceModel Run() {
    input_.Reach(1);  // an empty input is refused here
    if (!through_) {
      input_.ReadAll();  // all of it is read anyway: the room for the objects is known at once
    }
    // The readings that count first, then (only when none fits) those that break the rules a
    // driver keeps to. Each way is searched by the conflicts first; a short trace that the
    // conflicts do not mend is searched by backjumping, keeping what its conflicts teach
    // (nogoods); then choice by choice, the latest first, which misses none; then by backjumping
    // without the nogoods. (Backjumping trusts each conflict to name every choice that could mend
    // it, and skips what lies between; the candidates a choice has at all depend on the choices
    // before it too, so it may skip a reading, and a nogood learnt from such a conflict rules out
    // more than it should: which is why backjumping goes again without them.)
    struct Way {
      Order order;
      bool learning;
      std::int64_t share;  // of the whole budget, for a short trace
    };
    constexpr std::array<Way, 4> kWays = {
        Way{Order::ByConflicts, false, 64}, Way{Order::Backjumping, true, 1},
        Way{Order::ChoiceByChoice, false, 2}, Way{Order::Backjumping, false, 1}};
    std::optional<TraceError> first;
    for (const Rules rules : {Rules::Kept, Rules::CutTrace, Rules::AnyRowReached}) {
      for (const Way& way : kWays) {
        if (way.order != Order::ByConflicts && input_.lines() > kLongestSearchedWhole) {
          continue;
        }
        try {
          learning_ = way.learning;
          share_ = input_.lines() <= kLongestSearchedWhole ? way.share : 1;
          TraceModel read = Search(rules, way.order);
          relaxed_ = rules != Rules::Kept;
          return read;
        } catch (const TraceError& error) {
          spentBefore_ += spent_;
          if (!first) {
            first = error;
          }
          if (refusedForGood_) {
            throw *first;
          }
        }
      }
      if (!needsRelaxing_) {
        break;
      }
    }
    throw *first;
  }

  // The longest trace whose every choice may be searched, the latest first, when the conflicts do
  // not say which to mend.
  static constexpr LineNumber kLongestSearchedWhole = 20000;

 private:
  // Everything one pass builds and keeps track of, made fresh for each pass.
  struct Pass {
    TraceModel model;
    std::size_t cursor = 0;      // the next decision of the log to take again
    bool cutTrace = false;       // a trace that ends among a grid's row destructor lines
    bool anyRowReached = false;  // a grid's row reached without its grid's operator[] too

    AddressTable<Occupants> book;
    Space space;
    SortedSet<Index> ownRowsAlive;  // rows on their own, by index: the last made is the last
    std::map<std::int32_t, std::set<Index>> gridsAlive;  // by row count
    // Grids a grid destructor line passed over for what a later line shows of the storage their
    // rows hold, each once, in the order they first were.
    std::vector<Index> gridsKeptByStorage;
    std::vector<bool> keptByStorage;  // by grid: whether it is in gridsKeptByStorage
    // How many rows on their own were alive at each grid destructor line, in line order: what a
    // choice there could have taken, once the pass has gone on.
    std::vector<std::pair<LineNumber, std::int64_t>> ownRowsAtGridDestroyed;
    TouchOrder recency;  // rows that can be re-sized, by the line that touched them last
    static_assert(std::is_same_v<TouchOrder::Row, Index>, "the order holds rows by their index");
    std::vector<LineNumber> reachedAt;  // per row: when a driver could first name it (0: not yet)
    std::unordered_map<std::int32_t, std::set<Index>> unknownBlocks;  // reachable, by length

    // What the trace leaves open about objects: whatever later lines say of these is as open.
    std::vector<bool> entangledRow;
    std::vector<Index> openRows;  // the rows marked in entangledRow, some of them gone by now
    // Whether any object of a kind is open: an object gone in this reading may be alive in
    // another, and be what a later line means there, so every later choice among that kind is
    // as open.
    bool anyOpenRow = false;
    bool anyOpenOwnRow = false;
    bool anyOpenGrid = false;
    std::vector<bool> entangledGrid;
    Index entangledOwnRowsBelow = 0;  // every row on its own made before this one
    Index entangledRowsBelow = 0;     // every row made before this one
    Index entangledGridsBelow = 0;
    // When each of those bounds rose, and to what: for each object's openFrom at the end.
    std::vector<std::pair<LineNumber, Index>> ownRowsOpened;
    std::vector<std::pair<LineNumber, Index>> rowsOpened;
    std::vector<std::pair<LineNumber, Index>> gridsOpened;

    std::optional<LineNumber> pendingRowCount;  // waits for the next line: made or re-sized?
    std::optional<LineNumber> pendingGridCount;
    Index resizingGrid = kNone;
    std::int32_t nextResized = 0;
    Index destroyingGrid = kNone;
    std::int32_t rowsLeft = 0;
    std::int64_t ownRowsToGo = 0;  // rows on their own that the grid destroyed leaves to go next
    Index handedOut = kNone;       // by the grid access on the line before
    Index countHandedOut = kNone;  // the row handed out right before the waiting count line
    std::optional<LineNumber> pendingWrite;
    std::optional<std::pair<Index, std::int32_t>> lastElement;  // block and index
    bool lastElementAssumed = false;
    RecentElements recentElements;  // for a read that does not come right after its access
    std::optional<BadAccess> lastBad;
    std::optional<Address> rowSize;
    bool stopped = false;
    LineKind lastKind = LineKind::Other;    // of the last trace line
    LineKind kindBefore = LineKind::Other;  // of the trace line before it
    std::size_t nextSplit = 0;              // in input.splitReads()
    Index freshRecorded = 0;                // blocks before this have their recorded zeros
    LineMeaning scratch;
    // The last re-size of a row a driver names none of, and the first line of the run of
    // re-sizes right after one another that it ends.
    LineNumber lastResizedAt = 0;
    LineNumber resizeRunFrom = 0;
    Index lastResized = kNone;
  };

  // ---- the search

  // A check searches choice by choice, the latest first, which misses no reading (the conflicts
  // alone may). Only that search's own end for want of a reading is an answer: any other error
  // may come of the pins.
  Outcome Checking() {
    try {
      static_cast<void>(Search(Rules::Kept, Order::ChoiceByChoice));
      return Outcome::Reads;
    } catch (const TraceError&) {
      return searchGaveUp_ && !unsure_ ? Outcome::Refuted : Outcome::Unknown;
    }
  }

  TraceModel Search(Rules rules, Order order) {
    decisions_.clear();
    nogoods_.clear();
    order_ = order;
    // A check's searches share one budget.
    std::int64_t& budget = spent_;
    if (checkLimit_ == 0) {
      budget = 0;
    }
    for (bool firstPass = true;; firstPass = false) {
      ++passNumber_;
      Pass pass;
      pass.cutTrace = rules != Rules::Kept;
      pass.anyRowReached = rules == Rules::AnyRowReached;
      std::optional<Conflict> conflict;
      try {
        Go(pass, budget);
        Finish(pass);
        return std::move(pass.model);
      } catch (const Conflict& found) {
        conflict = found;
      } catch (const TraceError& error) {
        if (pins_ == nullptr || recording_ != nullptr) {
          throw;
        }
        // With lines pinned, what contradicts the trace may come of a choice before a pin.
        conflict = Conflict{error.line(), error.what(), {}, true, false};
      }
      const bool noChoice = firstPass && pass.cursor == 0;
      unsure_ = unsure_ || budget > Budget();
      BlameWhatLeftOneRow(pass, *conflict);
      if (!Revise(pass, *conflict) || budget > Budget()) {
        // A conflict that no choice could mend stands however the search goes, unless a reading
        // that breaks the rules a driver keeps to (a cut trace, say) could mend it.
        refusedForGood_ = (conflict->counted || noChoice) && !needsRelaxing_;
        searchGaveUp_ = true;
        throw TraceError(conflict->line, conflict->what);
      }
    }
  }

  // A re-size line that had only one row to take was no choice, so a conflict that blames it
  // names nothing the search can revise. What left it that one row may be: a grid destructor line
  // before it that took a grid of other rows, which left fewer of the row destructor lines after
  // it to a grid, and so more to the rows on their own. (A row destructor line that took another
  // row would have had to take this one, which the re-size finds alive.) One look through the log
  // for the latest such re-size line, whatever the conflict names.
  void BlameWhatLeftOneRow(const Pass& failed, Conflict& conflict) const {
    const std::size_t taken = std::min(failed.cursor, decisions_.size());
    LineNumber latest = 0;
    for (const Suspect& suspect : conflict.suspects) {
      if (suspect.mode == Suspect::Mode::Avoid && suspect.kind == ChoiceKind::Resize &&
          suspect.object < failed.model.rows_.size()) {
        const LineNumber reSize = LastReSizeBefore(failed, suspect.object, suspect.before);
        if (reSize > latest && !ChoiceAt(taken, reSize, ChoiceKind::Resize)) {
          latest = reSize;
        }
      }
    }
    if (latest == 0) {
      return;
    }
    std::size_t blamed = 0;
    for (std::size_t d = FirstChoiceAt(taken, latest); d-- > 0 && blamed < kMostLookedAt;) {
      const Decision& decision = decisions_[d];
      if (decision.kind == ChoiceKind::GridDestroyed) {
        conflict.suspects.push_back(
            {Suspect::Mode::Avoid, ChoiceKind::GridDestroyed, decision.chosen, latest});
        ++blamed;
      }
    }
  }

  // The last re-size line before line `before` that took row `row`; 0 if none did.
  static LineNumber LastReSizeBefore(const Pass& pass, Index row, LineNumber before) {
    const IndexList& blocks = pass.model.rows_[row].blocks;
    if (blocks.size() < 2) {
      return 0;
    }
    // The first block is the constructor's; every one after it a re-size's, in the order made.
    const Index* const after = std::partition_point(
        blocks.begin() + 1, blocks.end(),
        [&](Index block) { return pass.model.blocks_[block].madeAt < before; });
    return after == blocks.begin() + 1 ? 0 : pass.model.blocks_[*(after - 1)].madeAt;
  }

  // The place in the log of the first of its first `taken` choices (in the order of their lines)
  // at line `n` or after.
  [[nodiscard]] std::size_t FirstChoiceAt(std::size_t taken, LineNumber n) const {
    const auto end = decisions_.begin() + static_cast<std::ptrdiff_t>(taken);
    return static_cast<std::size_t>(std::lower_bound(decisions_.begin(), end, n,
                                                     [](const Decision& decision, LineNumber line) {
                                                       return decision.line < line;
                                                     }) -
                                    decisions_.begin());
  }

  // Whether the first `taken` choices of the log hold one of `kind` at line `n`.
  [[nodiscard]] bool ChoiceAt(std::size_t taken, LineNumber n, ChoiceKind kind) const {
    for (std::size_t d = FirstChoiceAt(taken, n); d < taken && decisions_[d].line == n; ++d) {
      if (decisions_[d].kind == kind) {
        return true;
      }
    }
    return false;
  }

  // How many lines all passes together may go through: a few passes over the trace, however
  // long, and more for a short one. A short trace that the conflicts do not mend is searched in
  // the other ways next, which find what they miss in far fewer lines: the search by the
  // conflicts gets a sixty-fourth as many then, some eight thousand lines (it reads the traces it
  // reads in a few hundred lines, rarely a few thousand; a trace it cannot read no longer takes
  // the time of thirty thousand lines before another way reads it in a few hundred). Each way
  // finds readings that the others take far longer to: backjumping with nogoods gets the whole,
  // choice by choice half of it, and backjumping without nogoods what is left.
  //
  // All the searches of one reading share half as much again: the later ones (and the readings
  // that break the rules) get what is left. A short trace that no run could write, which every
  // search goes through to its end, is refused in the time of some 800,000 lines (under a
  // second).
  [[nodiscard]] std::int64_t Budget() const {
    if (checkLimit_ != 0) {
      return checkLimit_;
    }
    const std::int64_t whole = 8 * std::int64_t{input_.lines()} + (1 << 19);
    const std::int64_t left = std::max<std::int64_t>(1, whole + whole / 2 - spentBefore_);
    return std::min(whole / share_, left);
  }

  // Moves the latest choice that could be to blame on to another object. False when none could.
  bool Revise(const Pass& failed, const Conflict& conflict) {
    if (order_ == Order::Backjumping && !conflict.counted) {
      return Backjump(failed, conflict);
    }
    decisions_.resize(failed.cursor);  // only the choices this pass has taken
    if (order_ == Order::ChoiceByChoice && !conflict.counted) {
      // Choice by choice: the latest one takes its next candidate (the one the conflict asks
      // for, when it is one); when it has none left, the one before it, and so on.
      while (!decisions_.empty() && decisions_.back().alike) {
        decisions_.pop_back();
      }
      while (!decisions_.empty()) {
        Decision& latest = decisions_.back();
        latest.DropChosen();
        latest.forced = kNone;
        for (const Suspect& suspect : conflict.suspects) {
          if (suspect.mode == Suspect::Mode::Force && suspect.kind == latest.kind &&
              !latest.Tried(suspect.object) && LeavesLength(latest, suspect) &&
              CouldHaveMeant(failed, latest, suspect.object)) {
            latest.forced = suspect.object;
            break;
          }
        }
        return true;
      }
      return false;
    }
    if (conflict.anyEarlier) {
      if (decisions_.empty()) {
        return false;
      }
      Decision& latest = decisions_.back();
      latest.DropChosen();
      latest.forced = kNone;
      return true;
    }
    for (std::size_t d = decisions_.size(); d-- > 0;) {
      Decision& decision = decisions_[d];
      if (decision.alike) {
        continue;  // another candidate would read alike
      }
      for (const Suspect& suspect : conflict.suspects) {
        if (suspect.kind != decision.kind || decision.line >= suspect.before) {
          continue;
        }
        const bool tried = decision.Tried(suspect.object);
        if (suspect.mode == Suspect::Mode::Avoid && decision.chosen == suspect.object) {
          decision.DropChosen();
          decision.forced = kNone;
          decisions_.resize(d + 1);
          return true;
        }
        if (suspect.mode == Suspect::Mode::Force && decision.chosen != suspect.object && !tried &&
            LeavesLength(decision, suspect) && CouldHaveMeant(failed, decision, suspect.object)) {
          decision.DropChosen();
          decision.forced = suspect.object;
          decisions_.resize(d + 1);
          return true;
        }
      }
    }
    if (conflict.counted || decisions_.empty() || input_.lines() > kLongestSearchedWhole) {
      return false;  // a long trace is searched by its conflicts alone
    }
    // No choice is named: the latest one is tried otherwise, as far as the bound allows.
    while (!decisions_.empty() && decisions_.back().alike) {
      decisions_.pop_back();
    }
    if (decisions_.empty()) {
      return false;
    }
    Decision& latest = decisions_.back();
    latest.DropChosen();
    latest.forced = kNone;
    return true;
  }

  // Backjumping: the latest choice to blame takes its next candidate (the one a conflict asks
  // for, when it is one), and keeps what is blamed besides it, for when it runs out. To blame
  // for a line that does not fit are the choices taken before it that its conflict names; for a
  // choice whose every candidate failed, what the conflicts of those candidates named. A
  // conflict that names none of the choices taken leaves every one of them to blame.
  bool Backjump(const Pass& failed, const Conflict& conflict) {
    const std::size_t at = failed.cursor;  // the choices this pass has taken
    std::vector<std::size_t> blamed;
    std::vector<Suspect> asked;
    if (conflict.anyEarlier && at < decisions_.size()) {
      if (Blame* const kept = decisions_[at].KeptBlame()) {
        blamed = std::move(kept->choices);
        asked = std::move(kept->asked);
      }
    } else {
      blamed = Blamed(failed, conflict.suspects, at);
      asked = conflict.suspects;
    }
    decisions_.resize(at);
    if (blamed.empty()) {
      for (std::size_t d = 0; d < at; ++d) {
        blamed.push_back(d);
      }
    }
    std::size_t target = at;
    for (const std::size_t d : blamed) {
      if (!decisions_[d].alike && (target == at || d > target)) {
        target = d;
      }
    }
    if (target == at) {
      return false;
    }
    if (learning_) {
      Learn(target, blamed);
    }
    Decision& revised = decisions_[target];
    revised.DropChosen();
    revised.forced = kNone;
    for (const Suspect& suspect : asked) {
      if (suspect.mode == Suspect::Mode::Force && suspect.kind == revised.kind &&
          revised.line < suspect.before && !revised.Tried(suspect.object) &&
          LeavesLength(revised, suspect) && CouldHaveMeant(failed, revised, suspect.object)) {
        revised.forced = suspect.object;
        break;
      }
    }
    Blame& blame = revised.BlameOf();
    for (const std::size_t d : blamed) {
      if (d < target &&
          std::find(blame.choices.begin(), blame.choices.end(), d) == blame.choices.end()) {
        blame.choices.push_back(d);
      }
    }
    for (const Suspect& suspect : asked) {
      if (blame.asked.size() < kMostAsked && !Asked(blame, suspect)) {
        blame.asked.push_back(suspect);
      }
    }
    decisions_.resize(target + 1);
    return true;
  }

  // How many of the conflicts' requests a choice keeps for the choices before it.
  static constexpr std::size_t kMostAsked = 64;

  // Keeps what the choice at `target` took as a nogood, with the choices before it among
  // `blamed` as what it failed for. Once the search has gone back past the choices between, it
  // would otherwise take that candidate again with those choices as they are, and fail as before.
  void Learn(std::size_t target, const std::vector<std::size_t>& blamed) {
    const Decision& failed = decisions_[target];
    Nogood learnt;
    for (const std::size_t d : blamed) {
      if (d < target) {
        learnt.because.push_back({decisions_[d].line, decisions_[d].kind, decisions_[d].chosen});
      }
    }
    if (learnt.because.size() > kLongestNogood) {
      return;
    }
    std::vector<Nogood>& there = nogoods_[{failed.line, failed.kind, failed.chosen}];
    if (there.size() >= kMostNogoods) {
      return;
    }
    std::sort(learnt.because.begin(), learnt.because.end(),
              [](const Nogood::Taken& a, const Nogood::Taken& b) { return a.line < b.line; });
    if (std::none_of(there.begin(), there.end(),
                     [&](const Nogood& kept) { return kept.because == learnt.because; })) {
      there.push_back(std::move(learnt));
    }
  }

  // Nogoods that name many choices rarely stand again, and each costs a look at every choice it
  // names whenever its candidate comes up: the search keeps the short ones, a few for each.
  static constexpr std::size_t kLongestNogood = 64;
  static constexpr std::size_t kMostNogoods = 256;

  // What this pass has taken so far, by line and kind, for the nogoods to look up at once: each
  // entry holds for the pass whose number it carries.
  struct TakenNow {
    std::uint32_t pass = 0;
    Index chosen = kNone;
    std::size_t place = 0;  // in the log
  };
  [[nodiscard]] static std::size_t TakenKey(LineNumber line, ChoiceKind kind) {
    return static_cast<std::size_t>(line) * kChoiceKinds + static_cast<std::size_t>(kind);
  }
  void NoteTaken(std::size_t place) {
    if (!learning_) {
      return;
    }
    const Decision& decision = decisions_[place];
    const std::size_t key = TakenKey(decision.line, decision.kind);
    if (takenNow_.size() <= key) {
      takenNow_.resize(TakenKey(input_.lines() + 1, ChoiceKind::Resize));
    }
    takenNow_[key] = {passNumber_, decision.chosen, place};
  }

  // The place in the log of the choice this pass took at `line` of `kind`, when it took one.
  [[nodiscard]] std::optional<std::size_t> TakenAt(LineNumber line, ChoiceKind kind,
                                                   Index chosen) const {
    const std::size_t key = TakenKey(line, kind);
    if (key >= takenNow_.size() || takenNow_[key].pass != passNumber_ ||
        takenNow_[key].chosen != chosen) {
      return std::nullopt;
    }
    return takenNow_[key].place;
  }

  // Whether a nogood rules `candidate` out at the choice at `n`, the choices it failed for being
  // taken as they were then; their places in the log go to `because`, as what to blame once every
  // candidate has failed.
  bool RuledOut(LineNumber n, ChoiceKind kind, Index candidate,
                std::vector<std::size_t>& because) const {
    const auto learnt = nogoods_.find({n, kind, candidate});
    if (learnt == nogoods_.end()) {
      return false;
    }
    const auto stands = [&](const Nogood::Taken& taken) {
      return TakenAt(taken.line, taken.kind, taken.chosen).has_value();
    };
    for (const Nogood& nogood : learnt->second) {
      if (std::all_of(nogood.because.begin(), nogood.because.end(), stands)) {
        for (const Nogood::Taken& taken : nogood.because) {
          if (const auto at = TakenAt(taken.line, taken.kind, taken.chosen)) {
            because.push_back(*at);
          }
        }
        return true;
      }
    }
    return false;
  }

  [[nodiscard]] static bool Asked(const Blame& blame, const Suspect& suspect) {
    return std::any_of(blame.asked.begin(), blame.asked.end(), [&](const Suspect& kept) {
      return kept.mode == suspect.mode && kept.kind == suspect.kind &&
             kept.object == suspect.object && kept.before == suspect.before &&
             kept.length == suspect.length;
    });
  }

  // The choices, of the first `taken` of the log, that `suspects` name: one that took an object
  // to avoid, or one that could have taken an object to force and did not.
  [[nodiscard]] std::vector<std::size_t> Blamed(const Pass& failed,
                                                const std::vector<Suspect>& suspects,
                                                std::size_t taken) const {
    std::vector<std::size_t> blamed;
    for (std::size_t d = 0; d < taken; ++d) {
      const Decision& decision = decisions_[d];
      const bool named = std::any_of(suspects.begin(), suspects.end(), [&](const Suspect& suspect) {
        if (suspect.kind != decision.kind || decision.line >= suspect.before) {
          return false;
        }
        if (suspect.mode == Suspect::Mode::Avoid) {
          return decision.chosen == suspect.object;
        }
        return decision.chosen != suspect.object && LeavesLength(decision, suspect) &&
               CouldHaveMeant(failed, decision, suspect.object);
      });
      if (named) {
        blamed.push_back(d);
      }
    }
    return blamed;
  }

  // Whether taking the suspect at `decision` can leave the block of the length it asks for.
  [[nodiscard]] bool LeavesLength(const Decision& decision, const Suspect& suspect) const {
    return suspect.length < 0 || decision.kind != ChoiceKind::Resize ||
           input_.line(decision.line).value[0] == suspect.length;
  }

  // Whether `object` was among the candidates of `decision` on the pass that failed.
  [[nodiscard]] bool CouldHaveMeant(const Pass& failed, const Decision& decision,
                                    Index object) const {
    const TraceModel& model = failed.model;
    const LineNumber n = decision.line;
    const auto aliveThen = [&](LineNumber madeAt, const std::optional<LineNumber>& gone) {
      return madeAt < n && (!gone || *gone >= n);
    };
    switch (decision.kind) {
      case ChoiceKind::Resize:
      case ChoiceKind::RowDestroyed: {
        if (object >= model.rows_.size()) {
          return false;
        }
        const Row& row = model.rows_[object];
        if (!aliveThen(row.addressShownAt, row.destroyedAt) ||
            (row.destroyedAt && *row.destroyedAt == n && decision.kind == ChoiceKind::Resize)) {
          return false;
        }
        if (decision.kind == ChoiceKind::RowDestroyed && row.grid != kNone) {
          return false;
        }
        if (decision.kind == ChoiceKind::Resize && row.grid != kNone && !failed.anyRowReached &&
            (failed.reachedAt[object] == 0 || failed.reachedAt[object] > n)) {
          return false;
        }
        const Block& held = model.blocks_[model.BlockAt(object, n - 1)];
        return !(held.address && held.addressShownAt < n &&
                 evidence_->StorageUsedSoon(*held.address, n));
      }
      case ChoiceKind::GridDestroyed: {
        if (object >= model.grids_.size()) {
          return false;
        }
        const Grid& grid = model.grids_[object];
        return aliveThen(grid.addressShownAt, grid.destroyedAt) &&
               !evidence_->GridUsedAfter(grid.firstRow, n) && FitsDestruction(failed, grid, n);
      }
      case ChoiceKind::Access: {
        if (object >= model.blocks_.size()) {
          return false;
        }
        const Block& block = model.blocks_[object];
        const TraceLine line = input_.line(n);
        return block.length == line.value[1] && aliveThen(block.madeAt, block.releasedAt) &&
               (!block.address || block.addressShownAt >= n);
      }
    }
    return false;
  }

  // Goes through the lines, as far as needed.
  void Go(Pass& pass, std::int64_t& budget) {
    ReserveRoom(pass);
    for (LineNumber n = 1;; ++n) {
      if (!input_.Reach(n)) {
        pass.model.readToTheEnd_ = true;
        return;
      }
      if (SettledThrough(pass, n)) {
        LeaveOutTheWaitingCount(pass);
        return;  // everything up to the moment asked for is settled
      }
      ++budget;
      pass.model.lines_ = n;
      if (keepMeanings_) {
        pass.model.meanings_.emplace_back();
      }
      const LineKind kind = input_.kind(n);
      if (kind != LineKind::Other) {  // the driver's own output changes nothing
        Step(pass, n, input_.line(n));
        pass.kindBefore = pass.lastKind;
        pass.lastKind = kind;
      }
      Recorded(pass, n);
    }
  }

  // Whether the lines up to the moment asked for mean what they will mean whatever the lines from
  // `n` on say: no choice is open, and none of those lines waits for a later one (a count line for
  // the line that says whether it made a row, an access for its stop, a grid's destructor line for
  // its rows' lines, rows just made for a grid's count line that would make them its own).
  [[nodiscard]] bool SettledThrough(const Pass& pass, LineNumber n) const {
    if (!through_ || n <= *through_ || !decisions_.empty()) {
      return false;
    }
    const bool countWaits = pass.pendingRowCount && *pass.pendingRowCount <= *through_;
    return !countWaits && !pass.lastBad && !pass.pendingGridCount && pass.destroyingGrid == kNone &&
           !RowsMayBeAGrids(pass);
  }

  // A grid's rows are made one after another right before its count line, each with no elements
  // (Array1D(0)): the rows just made may be a grid's while the last trace line made a row of no
  // elements, or is a count line of no elements right after one, which may make the next.
  [[nodiscard]] bool RowsMayBeAGrids(const Pass& pass) const {
    const auto ofNoElements = [&] {
      const Row& last = pass.model.rows_.back();
      return pass.model.blocks_[last.blocks.front()].length == 0;
    };
    if (pass.lastKind == LineKind::RowObject) {
      return ofNoElements();
    }
    return pass.lastKind == LineKind::RowCount && pass.kindBefore == LineKind::RowObject &&
           pass.pendingRowCount && input_.line(*pass.pendingRowCount).value[0] == 0 &&
           ofNoElements();
  }

  // A count line after the moment asked for may still wait for the line that says whether it made
  // a row or re-sized one: reading stops before it, and leaves it out of what was read.
  void LeaveOutTheWaitingCount(Pass& pass) const {
    if (!pass.pendingRowCount) {
      return;
    }
    pass.model.lines_ = *pass.pendingRowCount - 1;
    if (keepMeanings_) {
      pass.model.meanings_.resize(static_cast<std::size_t>(pass.model.lines_));
    }
    pass.pendingRowCount.reset();
  }

  // Room for the objects, from the count of the lines that make them among the lines read so far
  // (the whole input, once a choice has needed the evidence): no more than is made.
  void ReserveRoom(Pass& pass) const {
    const auto count = [&](LineKind kind) { return static_cast<std::size_t>(input_.count(kind)); };
    pass.model.rows_.reserve(count(LineKind::RowObject));
    pass.recency.reserve(count(LineKind::RowObject));
    pass.reachedAt.reserve(count(LineKind::RowObject));
    pass.model.blocks_.reserve(count(LineKind::RowCount));
    pass.model.grids_.reserve(count(LineKind::GridObject));
    if (keepMeanings_) {
      pass.model.meanings_.reserve(static_cast<std::size_t>(input_.lines()));
    }
    if (keepMomentsMeaning_) {
      pass.model.meanings_.assign(1, LineMeaning{});
      pass.model.firstMeaning_ = meaningOf_;
    }
    if (input_.ended()) {
      pass.book.reserve(2 * (count(LineKind::RowObject) + count(LineKind::GridObject)));
    }
  }

  LineMeaning& Meaning(Pass& pass, LineNumber line) const {
    if (keepMeanings_) {
      return pass.model.meanings_[static_cast<std::size_t>(line - 1)];
    }
    if (line == meaningOf_) {
      return pass.model.meanings_.front();
    }
    return pass.scratch;  // written and never read
  }

  [[nodiscard]] const RecordedLine* RecordedAt(LineNumber n) const {
    return recording_ != nullptr ? recording_->At(n) : nullptr;
  }

  // ---- one line

  void Step(Pass& pass, LineNumber n, const TraceLine& line) {
    // A count line is a row being made when the row's object line follows it, a re-size otherwise.
    if (pass.pendingRowCount && line.kind != LineKind::RowObject) {
      const LineNumber count = *pass.pendingRowCount;
      pass.pendingRowCount.reset();
      Resize(pass, count, input_.line(count).value[0], pass.countHandedOut);
    }
    if (pass.pendingGridCount && line.kind != LineKind::GridObject) {
      throw Refused(*pass.pendingGridCount, "a grid's count line without its object line after it");
    }
    if (pass.stopped && line.kind != LineKind::RowDestroyed &&
        line.kind != LineKind::GridDestroyed) {
      // After the stop only static objects are destroyed, as the process exits.
      throw Refused(n, "a trace line after the out-of-range stop");
    }
    if (pass.destroyingGrid != kNone && line.kind != LineKind::RowDestroyed) {
      if (!pass.cutTrace) {
        needsRelaxing_ = true;
        const Index grid = pass.destroyingGrid;
        throw Conflict{n,
                       "the grid destroyed at " +
                           At(pass.model.grids_[grid].destroyedAt.value_or(0)) + " has " +
                           std::to_string(pass.rowsLeft) +
                           " rows left, whose destructor lines should come first",
                       {{Suspect::Mode::Avoid, ChoiceKind::GridDestroyed, grid}}};
      }
      throw Refused(n, "a grid's rows' destructor lines are cut short by another line");
    }
    if (pass.ownRowsToGo > 0 && line.kind != LineKind::RowDestroyed) {
      pass.ownRowsToGo = 0;
    }
    const Index handedOut = std::exchange(pass.handedOut, kNone);
    const std::optional<BadAccess> bad = std::exchange(pass.lastBad, std::nullopt);
    if (pass.resizingGrid != kNone && line.kind != LineKind::RowCount &&
        line.kind != LineKind::RowDestroyed) {
      throw Refused(n, "the rows of the grid made at " +
                           At(pass.model.grids_[pass.resizingGrid].madeAt) +
                           " should be re-sized first");
    }
    switch (line.kind) {
      case LineKind::RowCount:
        CountRow(pass, n, line, handedOut);
        break;
      case LineKind::RowObject:
        MakeRow(pass, n, line);
        break;
      case LineKind::GridCount:
        if (line.value[0] < 0) {
          throw Refused(n, "a grid cannot have a negative number of rows");
        }
        pass.pendingGridCount = n;
        break;
      case LineKind::GridObject:
        MakeGrid(pass, n, line);
        break;
      case LineKind::RowAccess:
        AccessRow(pass, n, line, handedOut);
        break;
      case LineKind::GridAccess:
        AccessGrid(pass, n, line);
        break;
      case LineKind::RowDestroyed:
        DestroyRow(pass, n);
        break;
      case LineKind::GridDestroyed:
        DestroyGrid(pass, n);
        break;
      case LineKind::OutOfRange:
        Stop(pass, n, bad);
        break;
      case LineKind::DriverWrite:
        pass.pendingWrite = n;
        pass.lastElement.reset();
        break;
      case LineKind::DriverWritten:
        Written(pass, n);
        break;
      case LineKind::DriverRead:
        ReadBack(pass, n, line);
        break;
      case LineKind::DriverRule:
      case LineKind::DriverReadBreak:
      case LineKind::Other:
        break;
    }
  }

  // ---- what the trace leaves open

  [[nodiscard]] static bool EntangledRow(const Pass& pass, Index row) {
    if (row < pass.entangledRowsBelow) {
      return true;
    }
    const Index grid = pass.model.rows_[row].grid;
    if (row < pass.entangledOwnRowsBelow && grid == kNone) {
      return true;
    }
    if (grid != kNone && EntangledGrid(pass, grid)) {
      return true;  // a grid's rows are open with it
    }
    return row < pass.entangledRow.size() && pass.entangledRow[row];
  }
  [[nodiscard]] static bool EntangledGrid(const Pass& pass, Index grid) {
    return grid < pass.entangledGridsBelow ||
           (grid < pass.entangledGrid.size() && pass.entangledGrid[grid]);
  }
  static void EntangleRow(Pass& pass, Index row, LineNumber n) {
    if (pass.entangledRow.size() <= row) {
      pass.entangledRow.resize(std::size_t{row} + 1);
    }
    if (!pass.entangledRow[row]) {
      pass.openRows.push_back(row);
    }
    pass.anyOpenRow = true;
    pass.anyOpenOwnRow = pass.anyOpenOwnRow || pass.model.rows_[row].grid == kNone;
    pass.entangledRow[row] = true;
    LineNumber& open = pass.model.rows_[row].openFrom;
    open = open == 0 ? n : std::min(open, n);
  }
  static void EntangleGrid(Pass& pass, Index grid, LineNumber n) {
    if (pass.entangledGrid.size() <= grid) {
      pass.entangledGrid.resize(std::size_t{grid} + 1);
    }
    pass.entangledGrid[grid] = true;
    pass.anyOpenGrid = true;
    pass.anyOpenRow = true;  // its rows live as long as it does
    LineNumber& open = pass.model.grids_[grid].openFrom;
    open = open == 0 ? n : std::min(open, n);
  }

  // Whether a row alive holds what it holds in this reading only: then which blocks of a length
  // are alive with their address not shown yet is as open.
  static bool OpenRowAlive(Pass& pass) {
    if (pass.entangledRowsBelow > 0) {
      return true;
    }
    if (pass.entangledOwnRowsBelow > 0 && !pass.ownRowsAlive.empty() &&
        *pass.ownRowsAlive.begin() < pass.entangledOwnRowsBelow) {
      return true;
    }
    while (!pass.openRows.empty() && pass.model.rows_[pass.openRows.back()].destroyedAt) {
      pass.openRows.pop_back();
    }
    return std::any_of(pass.openRows.begin(), pass.openRows.end(),
                       [&](Index row) { return !pass.model.rows_[row].destroyedAt; });
  }

  // The candidates of one line, as a pass finds them: the likeliest first.
  struct Found {
    std::vector<Index> passing;  // candidates no later line rules out (up to kMostLookedAt + 1)
    bool more = false;           // more of them than were looked at
    bool entangled = false;      // one of those looked at is open already
    bool alike = false;          // no later line shows any of them again
    // When backjumping: the rows among them that no later line shows again. Any two are
    // interchangeable (a reading with one is a reading with the other, the two swapped in every
    // later line), so once one has failed, the others are not tried.
    std::vector<Index> unseen;
  };

  // Takes the object for a line of `kind` from `found`, recording the choice so that later
  // passes take it again (or the one a revision asks for). Returns the object; `assumed` says
  // whether the trace leaves it open.
  Index Choose(Pass& pass, LineNumber n, ChoiceKind kind, Found& found, bool& assumed,
               std::string_view nothing) {
    // A choice taken on an earlier pass for this line: the lines before it were read alike.
    const bool logged = pass.cursor < decisions_.size() && decisions_[pass.cursor].line == n &&
                        decisions_[pass.cursor].kind == kind;
    // What the trace leaves open counts every candidate, those tried before too: that a later
    // line did not fit them after the choices taken then proves nothing of other choices. The
    // ones tried go last; the one a later line needs goes first.
    // When backjumping, the candidates a nogood rules out go last too, and the choices they failed
    // for are to blame should every candidate fail. Only at a choice being taken anew, or at the
    // one backjumping revises (the last of the log): the choices before it are taken again as
    // they were, whatever was learnt since.
    std::vector<Index> ruledOut;
    std::vector<std::size_t> blamedForRuledOut;
    if (learning_ && !nogoods_.empty() && (!logged || pass.cursor + 1 == decisions_.size())) {
      for (const Index c : found.passing) {
        if (RuledOut(n, kind, c, blamedForRuledOut)) {
          ruledOut.push_back(c);
        }
      }
    }
    const auto isRuledOut = [&](Index c) {
      return std::find(ruledOut.begin(), ruledOut.end(), c) != ruledOut.end();
    };
    std::size_t untried = found.passing.size();
    if (logged) {
      const Decision& decision = decisions_[pass.cursor];
      const auto isTried = [&](Index c) { return isRuledOut(c) || decision.Tried(c); };
      if (decision.forced != kNone && std::find(found.passing.begin(), found.passing.end(),
                                                decision.forced) == found.passing.end()) {
        found.passing.push_back(decision.forced);
      }
      const auto isUnseen = [&](Index c) {
        return std::find(found.unseen.begin(), found.unseen.end(), c) != found.unseen.end();
      };
      // One of the rows no later line shows again has failed: so would any other.
      const bool unseenTried = std::any_of(found.passing.begin(), found.passing.end(),
                                           [&](Index c) { return isTried(c) && isUnseen(c); });
      const auto firstTried = std::stable_partition(
          found.passing.begin(), found.passing.end(),
          [&](Index c) { return !isTried(c) && !(unseenTried && isUnseen(c)); });
      untried = static_cast<std::size_t>(firstTried - found.passing.begin());
      if (decision.forced != kNone) {
        const auto forced = std::find(found.passing.begin(), firstTried, decision.forced);
        if (forced != firstTried) {
          std::rotate(found.passing.begin(), forced, forced + 1);
        }
      }
    } else if (!ruledOut.empty()) {
      untried =
          static_cast<std::size_t>(std::stable_partition(found.passing.begin(), found.passing.end(),
                                                         [&](Index c) { return !isRuledOut(c); }) -
                                   found.passing.begin());
    }
    if (!ruledOut.empty()) {
      // Logged, so that the choices the nogoods failed for are blamed with the rest.
      if (!logged) {
        decisions_.resize(pass.cursor);
        decisions_.push_back({nullptr, n, kNone, kNone, kind, false});
      }
      std::vector<std::size_t>& blamed = decisions_[pass.cursor].BlameOf().choices;
      for (const std::size_t d : blamedForRuledOut) {
        if (std::find(blamed.begin(), blamed.end(), d) == blamed.end()) {
          blamed.push_back(d);
        }
      }
    }
    if (untried == 0) {
      throw Conflict{n, std::string(nothing), {}, logged || !ruledOut.empty()};
    }
    const Index chosen = found.passing.front();
    assumed = found.passing.size() > 1 || found.more || found.entangled;
    // Candidates left unlooked at: a search that finds no reading may have missed one.
    unsure_ = unsure_ || found.more;
    if (!logged && ruledOut.empty() && found.passing.size() == 1 && !found.more) {
      return chosen;  // no choice: nothing to take again or to revise
    }
    if (logged || !ruledOut.empty()) {
      decisions_[pass.cursor].chosen = chosen;
      decisions_[pass.cursor].alike =
          decisions_[pass.cursor].alike || (!logged && found.alike && pins_ == nullptr);
    } else {
      decisions_.resize(pass.cursor);  // a choice the passes before did not have
      // A pin names an object by its address, which tells objects apart that no line shows.
      decisions_.push_back({nullptr, n, chosen, kNone, kind, found.alike && pins_ == nullptr});
    }
    NoteTaken(pass.cursor);
    ++pass.cursor;
    return chosen;
  }

  // Whether the evidence is needed: more than one object is alive that the line could mean.
  void NeedEvidence() {
    if (!evidence_) {
      input_.ReadAll();
      evidence_.emplace(input_);
    }
  }

  // Whether no line after `n` shows row `row` again: a row on its own, its address and its
  // block's never printed again (its block's address known, so no later access can be to it
  // unawares).
  [[nodiscard]] bool NeverShownAgain(const Pass& pass, Index row, LineNumber n) const {
    const Row& candidate = pass.model.rows_[row];
    const Block& held = pass.model.blocks_[candidate.blocks.back()];
    if (candidate.grid != kNone || !held.address) {
      return false;
    }
    const Address rowEnd = candidate.address + pass.rowSize.value_or(kSmallestObject);
    const Address blockEnd =
        *held.address +
        std::max<Address>(static_cast<Address>(held.length) * kElementSize, Address{1});
    return rowEnd > candidate.address && blockEnd > *held.address &&
           !evidence_->MentionedWithin(candidate.address, rowEnd, n) &&
           !evidence_->MentionedWithin(*held.address, blockEnd, n);
  }

  // Which of the rows `found` holds no line after `n` shows again: all of them makes the choice
  // alike; when backjumping, each such row stands for all of them.
  void NoteRowsNeverShownAgain(const Pass& pass, Found& found, LineNumber n) const {
    if (!evidence_ || found.passing.size() <= 1 || found.more) {
      return;
    }
    const auto unseen = [&](Index row) { return NeverShownAgain(pass, row, n); };
    if (order_ != Order::Backjumping || pins_ != nullptr) {
      // (A pin tells rows apart by their addresses.)
      found.alike = std::all_of(found.passing.begin(), found.passing.end(), unseen);
      return;
    }
    std::copy_if(found.passing.begin(), found.passing.end(), std::back_inserter(found.unseen),
                 unseen);
    found.alike = found.unseen.size() == found.passing.size();
  }

  // Whether later lines show the row still holding the storage it holds now: its storage is
  // accessed before any line could make another block there (one of the length the access
  // shows), so the block there is still the row's.
  [[nodiscard]] bool StorageStillInUse(const Pass& pass, Index row, LineNumber after) const {
    const Block& current = pass.model.blocks_[pass.model.rows_[row].blocks.back()];
    if (!current.address) {
      return false;
    }
    if (evidence_->StorageUsedSoon(*current.address, after)) {
      return true;
    }
    const LineNumber use = evidence_->NextStorageUse(*current.address, after);
    return use != 0 && !evidence_->MakingOfLengthBetween(input_.line(use).value[1], after, use);
  }

  // A grid row a driver can name from now on: handed out by a grid access line.
  static void Reach(Pass& pass, Index row, LineNumber n) {
    if (pass.reachedAt[row] != 0) {
      return;
    }
    pass.reachedAt[row] = n;
    const Block& current = pass.model.blocks_[pass.model.rows_[row].blocks.back()];
    if (!current.address && !current.releasedAt) {
      pass.unknownBlocks[current.length].insert(pass.model.rows_[row].blocks.back());
    }
  }
  [[nodiscard]] static bool Reachable(const Pass& pass, Index row) {
    return pass.model.rows_[row].grid == kNone || pass.reachedAt[row] != 0 || pass.anyRowReached;
  }

  // The live object at `address` that a recorder names, of the field's kind.
  [[nodiscard]] static Index Named(const Pass& pass, Address address, Index Occupants::*field) {
    const auto found = pass.book.find(address);
    return found == pass.book.end() ? kNone : found->second.*field;
  }

  // What a recorder must find at the address it names for a line: a live object of the field's
  // kind that the line can mean, and how a refusal says so when there is none.
  struct RecorderNames {
    Index Occupants::*field;
    std::string_view object;   // "a row"
    std::string_view line;     // "this re-size"
    std::string_view missing;  // "no row is alive there"
  };

  // The object a recorder names for line `n`, when it names one: that object is the only one the
  // line can mean, so when none at its address passes `fits`, no reading is left to try and the
  // trace is refused with that fact.
  template <typename Fits>
  [[nodiscard]] std::optional<Index> RecorderNamed(const Pass& pass, LineNumber n,
                                                   const RecorderNames& names, Fits fits) const {
    const std::optional<Address> address = NamedAddress(n);
    if (!address) {
      return std::nullopt;
    }
    const Index named = Named(pass, *address, names.field);
    if (named == kNone || !fits(named)) {
      throw Refused(n, "the recorder names " + std::string(names.object) + " at " + Hex(*address) +
                           " for " + std::string(names.line) + ", but " +
                           std::string(names.missing));
    }
    return named;
  }
  [[nodiscard]] std::optional<Index> RecorderNamed(const Pass& pass, LineNumber n,
                                                   const RecorderNames& names) const {
    return RecorderNamed(pass, n, names, [](Index /*named*/) { return true; });
  }
  // The address of the object that line `n` is known to mean: the recorder's, or a pin's.
  [[nodiscard]] std::optional<Address> NamedAddress(LineNumber n) const {
    if (const RecordedLine* recorded = RecordedAt(n); recorded != nullptr && recorded->object) {
      return recorded->object;
    }
    if (pins_ != nullptr) {
      if (const auto pin = pins_->find(n); pin != pins_->end()) {
        return pin->second;
      }
    }
    return std::nullopt;
  }

  // ---- rows

  void CountRow(Pass& pass, LineNumber n, const TraceLine& line, Index handedOut) {
    if (line.value[0] < 0) {
      throw Refused(n, "a row cannot have a negative length");
    }
    if (pass.resizingGrid != kNone) {
      Resize(pass, n, line.value[0], kNone);
    } else {
      pass.pendingRowCount = n;
      pass.countHandedOut = handedOut;
    }
  }

  void MakeRow(Pass& pass, LineNumber n, const TraceLine& line) {
    if (!pass.pendingRowCount) {
      throw Refused(n, "a row's object line without its count line before it");
    }
    const LineNumber count = *pass.pendingRowCount;
    pass.pendingRowCount.reset();
    const Address address = line.address[0];
    const auto row = static_cast<Index>(pass.model.rows_.size());
    Row made;
    made.address = address;
    made.madeAt = count;
    made.addressShownAt = n;
    made.reuses = GoneAt(pass, address);
    pass.model.rows_.push_back(made);
    pass.reachedAt.push_back(0);
    // The row object itself, then its first block.
    Occupy(pass, n, address, pass.rowSize.value_or(kSmallestObject), {ObjectKind::Row, row},
           "the row");
    const Index block = NewBlock(pass, row, input_.line(count).value[0], count, false, false);
    LearnAddress(pass, block, line.address[1], n, false);
    pass.ownRowsAlive.insert(row);  // the last made goes last
    pass.book[address].liveRow = row;
    pass.recency.MarkTouched(row, n);
    Meaning(pass, count) = {row, block, kNone, 0, false};
    Meaning(pass, n) = {row, block, kNone, 0, false};
  }

  // What could have had `row` gone before line `before`: its destructor line, which for a grid's
  // row is its grid's.
  static void ForceGone(const Pass& pass, Index row, LineNumber before,
                        std::vector<Suspect>& suspects) {
    suspects.push_back({Suspect::Mode::Force, ChoiceKind::RowDestroyed, row, before});
    if (const Index grid = pass.model.rows_[row].grid; grid != kNone) {
      suspects.push_back({Suspect::Mode::Force, ChoiceKind::GridDestroyed, grid, before});
    } else {
      // The row destructor lines before that line may be a grid's rows in this reading, and
      // lines for rows on their own in one where a grid destroyed before had fewer rows.
      BlameGridsDestroyedBefore(pass, before, suspects);
    }
  }

  // Marks [address, address + size) as taken by `what`, refusing a wrap past the top and an
  // overlap with anything alive.
  static void Occupy(Pass& pass, LineNumber n, Address address, Address size, Earlier what,
                     const std::string& name, std::vector<Suspect> mend = {},
                     LineNumber madeAt = kNever) {
    // What is in the way should have gone before `what` was made.
    const LineNumber before = std::min(madeAt, n);
    const Address end = address + size;
    if (end < address || (end == 0 && size > 0)) {
      throw Refused(n, name + " at " + Hex(address) + " would run past the top of memory");
    }
    if (const auto* other = pass.space.TryAdd(address, {end, what.kind, what.index})) {
      std::string otherName;
      std::vector<Suspect> suspects = std::move(mend);
      const Extent& extent = other->second;
      switch (extent.kind) {
        case ObjectKind::Block: {
          const Index row = pass.model.blocks_[extent.index].row;
          otherName = "the block of " + std::to_string(pass.model.blocks_[extent.index].length) +
                      " elements made at " + At(pass.model.blocks_[extent.index].madeAt);
          suspects.push_back({Suspect::Mode::Force, ChoiceKind::Resize, row, before});
          ForceGone(pass, row, before, suspects);
          suspects.push_back({Suspect::Mode::Avoid, ChoiceKind::Access, extent.index});
          if (pass.model.rows_[row].blocks.front() != extent.index) {
            // Another row's re-size may have taken that block.
            suspects.push_back({Suspect::Mode::Avoid, ChoiceKind::Resize, row});
          }
          break;
        }
        case ObjectKind::Row:
          otherName = "the row made at " + At(pass.model.rows_[extent.index].madeAt);
          ForceGone(pass, extent.index, before, suspects);
          break;
        case ObjectKind::Grid:
        case ObjectKind::RowArray:
          otherName = std::string(extent.kind == ObjectKind::Grid ? "the grid" : "the row array") +
                      (extent.index < pass.model.grids_.size()
                           ? " of the grid made at " + At(pass.model.grids_[extent.index].madeAt)
                           : std::string(" of the same grid"));
          suspects.push_back(
              {Suspect::Mode::Force, ChoiceKind::GridDestroyed, extent.index, before});
          if (extent.index < pass.model.grids_.size()) {
            // Its destructor line passes a grid over while a later line shows storage that its
            // rows are taken to hold: the re-sizes that took them may have been another row's.
            // So may the accesses that showed that storage, which may have reached blocks that
            // were given back where they looked, had those been kept.
            const Grid& grid = pass.model.grids_[extent.index];
            for (std::int32_t j = 0; j < grid.rowCount; ++j) {
              suspects.push_back({Suspect::Mode::Avoid, ChoiceKind::Resize,
                                  grid.firstRowIndex + static_cast<Index>(j), before});
            }
            LineNumber gridsBefore = 0;
            BlameShowingRowsStorage(pass, extent.index, before, suspects, gridsBefore);
            BlameGridsDestroyedBefore(pass, gridsBefore, suspects);
          }
          break;
      }
      throw Conflict{n,
                     name + " at " + Hex(address) + " overlaps " + otherName + " at " +
                         Hex(other->first) + ", which is still alive",
                     std::move(suspects)};
    }
  }

  void Resize(Pass& pass, LineNumber n, std::int32_t length, Index handedOut) {
    Index row = kNone;
    bool assumed = false;
    if (pass.resizingGrid != kNone) {
      // While a grid is made, its rows are re-sized in order.
      const Grid& grid = pass.model.grids_[pass.resizingGrid];
      row = grid.firstRowIndex + static_cast<Index>(pass.nextResized++);
      if (pass.nextResized == grid.rowCount) {
        pass.resizingGrid = kNone;
      }
    } else {
      row = ChooseResized(pass, n, handedOut, assumed);
      if (pass.lastResizedAt == 0 || pass.lastResizedAt + 1 != n) {
        pass.resizeRunFrom = n;
      }
      pass.lastResizedAt = n;
      pass.lastResized = row;
    }
    assumed = assumed || EntangledRow(pass, row);
    Row& resized = pass.model.rows_[row];
    const Index old = resized.blocks.back();
    if (const RecordedLine* recorded = RecordedAt(n);
        recorded != nullptr && recorded->storage && pass.model.blocks_[old].address &&
        *recorded->storage == *pass.model.blocks_[old].address) {
      throw Refused(n, "the recorded new block is where the old one is");
    }
    Release(pass, old, n, assumed);
    const Index block = NewBlock(pass, row, length, n, assumed);
    if (const RecordedLine* recorded = RecordedAt(n); recorded != nullptr && recorded->storage) {
      LearnAddress(pass, block, *recorded->storage, n, false);
    }
    if (pass.model.rows_[row].grid == kNone || pass.reachedAt[row] != 0) {
      pass.recency.MarkTouched(row, n);
    }
    Meaning(pass, n) = {row, block, old, 0, assumed};
  }

  // The row a re-size line names none of: the row the grid just handed out (g[2].Setlen(6)),
  // unless a grid hands it to another re-size first (see ReSizedAgainBeforeShown), then the rows
  // touched last, among every row alive that a driver can name.
  Index ChooseResized(Pass& pass, LineNumber n, Index handedOut, bool& assumed) {
    Found found;
    if (const auto named = RecorderNamed(
            pass, n, {&Occupants::liveRow, "a row", "this re-size", "no row is alive there"})) {
      // A pinned row is one a driver can name here, as a re-size that names none takes.
      if (recording_ == nullptr && *named != handedOut && pass.recency.TouchedAt(*named) == 0) {
        throw Refused(n, "the pinned row cannot be re-sized here");
      }
      found.passing.push_back(*named);
    } else {
      const bool many =
          pass.recency.size() > 1 ||
          (pass.recency.size() == 1 && handedOut != kNone && pass.recency.Oldest() != handedOut);
      if (many) {
        NeedEvidence();
      }
      const auto consider = [&](Index row) {
        if (std::find(found.passing.begin(), found.passing.end(), row) != found.passing.end()) {
          return true;
        }
        if (many && StorageStillInUse(pass, row, n)) {
          found.entangled = found.entangled || EntangledRow(pass, row);
          return true;
        }
        if (found.passing.size() > kMostLookedAt) {
          found.more = true;
          return false;
        }
        found.passing.push_back(row);
        found.entangled = found.entangled || EntangledRow(pass, row);
        return true;
      };
      if (handedOut != kNone && !pass.model.rows_[handedOut].destroyedAt &&
          !(many && ReSizedAgainBeforeShown(pass, handedOut, n))) {
        consider(handedOut);
      }
      if (many) {
        for (const Index row : LikeliestReSized(pass, n)) {
          consider(row);
        }
      }
      for (auto at = pass.recency.rbegin(); at != pass.recency.rend(); ++at) {
        if (!consider(at->row)) {
          break;
        }
      }
    }
    if (found.passing.empty() && pass.recency.empty()) {
      // However the choices before went, as many rows are alive now.
      Conflict none{n, "a re-size line with no row alive to re-size", {}};
      none.counted = !AnyGridDestroyed(pass);
      BlameEveryGridDestroyed(pass, none.suspects);
      throw none;
    }
    NoteRowsNeverShownAgain(pass, found, n);
    found.entangled = found.entangled || pass.anyOpenRow;
    const Index row = Choose(pass, n, ChoiceKind::Resize, found, assumed,
                             pass.recency.empty() ? "a re-size line with no row alive to re-size"
                                                  : "a re-size line, but every row alive is "
                                                    "shown holding its storage after it");
    if (assumed) {
      Entangle(pass, found, ChoiceKind::Resize, n);
    }
    return row;
  }

  // How many of the rows touched last a re-size looks at for the storage later lines show.
  static constexpr std::size_t kMostLookedAtForStorage = 32;

  // Of the rows touched last, and the rows made next after the one the re-size before took
  // however long ago they were touched, in the order a re-size is likeliest to take them; an
  // order to try them in, never a filter. Likeliest is a row whose storage a later access shows
  // holding a block of the length of the next re-size, not the length it has now: an allocator
  // hands the storage given back last to the next block of its size, so the next re-size's block
  // is where this one's old block was (unless the next block is a new row's, and the row's own
  // line shows it elsewhere; a block shown at the length the row has is likelier its own). Then a
  // row whose storage a later access shows holding a block of another length (it is re-sized by
  // then). In a run of re-sizes, a driver goes through its rows (a vector of rows, re-sized in a
  // loop): then each row once, the row made next after the one the re-size before took first;
  // otherwise the rows as they were made. The rest keep the order they were touched, but for a row
  // whose block a later access shows at the length it has now, or whose block no line has shown
  // when later accesses show every such block of its length (EveryUnshownBlockShownLater): it
  // likely keeps that block till then, and goes after them. Last comes a row that a later object is
  // made in place of before the next access that shows a block of this re-size's length (for a row
  // on its own, before the last access to the block that access shows, see HeldTill), or that a
  // grid hands to another re-size before that access: it would give the block back too soon. (When
  // no later access shows one, every row would.) A row whose block no line shows at its address is
  // ranked alike by the access that a grid access hands it to, and first when that access shows it
  // at this re-size's length.
  [[nodiscard]] std::vector<Index> LikeliestReSized(const Pass& pass, LineNumber n) const {
    const LineNumber next = evidence_->NextMaking(n);
    const std::int32_t nextLength = next == kNever ? -1 : input_.line(next).value[0];
    const std::optional<Address> nextAt = next == kNever ? std::nullopt : ShownByItsOwnLine(next);
    const bool inRun = pass.lastResizedAt != 0 && pass.lastResizedAt + 1 == n;
    const std::int32_t resizedTo = input_.line(n).value[0];
    const LineNumber nextShown = evidence_->NextAccessOfLength(resizedTo, n);
    const LineNumber heldTill = HeldTill(resizedTo, n);
    const auto rows = static_cast<Index>(pass.model.rows_.size());
    const Index after = inRun ? pass.lastResized : rows - 1;
    // From the likeliest down.
    enum class Likelihood : std::uint8_t {
      ShownAtThisLength,
      NextBlockWhereItsWas,
      ReSizedBeforeAnAccess,
      NotYetInRun,
      Touched,
      HoldsItsBlockLater,
      GoesUnseen
    };
    struct Ranked {
      Likelihood likelihood;
      Index key;
      Index row;
    };
    std::vector<Ranked> ranked;
    const auto rank = [&](Index row, LineNumber touched) {
      const Block& held = pass.model.blocks_[pass.model.rows_[row].blocks.back()];
      // What a later line shows of its block: the next access to its storage; for a block whose
      // address no line has shown, the access that a grid access hands the row to.
      const LineNumber use = held.address ? NextUseOfItsBlock(*held.address, n) : 0;
      const LineNumber handed = use == 0 ? NextHandOutOf(pass.model.rows_[row].address, n) : 0;
      const LineNumber seen = use != 0 ? use : (handed != 0 ? handed + 1 : 0);
      const std::int32_t shown = seen == 0 ? -1 : input_.line(seen).value[1];
      // Whether it would give this re-size's block back before a line could show it: a grid
      // hands it to another re-size first, or (when nothing shows its block) it is gone first.
      const LineNumber shows = pass.model.rows_[row].grid == kNone ? heldTill : nextShown;
      const bool goesUnseen =
          ReSizedAgainBeforeShown(pass, row, n) ||
          (seen == 0 && shows != kNever && GoneBefore(pass.model.rows_[row].address, n) < shows);
      Likelihood likelihood = Likelihood::Touched;
      if (goesUnseen) {
        likelihood = Likelihood::GoesUnseen;
      } else if (use != 0 && shown == nextLength && shown != held.length &&
                 (!nextAt || *nextAt == *held.address)) {
        likelihood = Likelihood::NextBlockWhereItsWas;
      } else if (handed != 0 && shown == resizedTo && shown != held.length &&
                 !evidence_->MakingOfLengthBetween(resizedTo, n, handed)) {
        likelihood = Likelihood::ShownAtThisLength;
      } else if (seen != 0 && shown != held.length) {
        likelihood = Likelihood::ReSizedBeforeAnAccess;
      } else if (seen != 0 || (!held.address && held.length != resizedTo &&
                               EveryUnshownBlockShownLater(pass, held.length, n))) {
        likelihood = Likelihood::HoldsItsBlockLater;
      } else if (inRun && touched < pass.resizeRunFrom) {
        likelihood = Likelihood::NotYetInRun;
      }
      // The rows after the one the re-size before took, in the order they were made; the rows
      // touched, in the order they were.
      const bool byTouch = likelihood >= Likelihood::Touched;
      const Index key =
          byTouch ? static_cast<Index>(ranked.size()) : (row + rows - after - 1) % rows;
      ranked.push_back({likelihood, key, row});
    };
    for (auto at = pass.recency.rbegin();
         at != pass.recency.rend() && ranked.size() < kMostLookedAtForStorage; ++at) {
      rank(at->row, at->line);
    }
    // A row not ranked yet, if a driver can name it.
    const auto rankOnce = [&](Index row) {
      const LineNumber touched = pass.recency.TouchedAt(row);
      if (touched != 0 && std::none_of(ranked.begin(), ranked.end(),
                                       [&](const Ranked& each) { return each.row == row; })) {
        rank(row, touched);
      }
    };
    // The rows on their own made next after the one the re-size before took (out of a run, the
    // first made), however long ago they were touched: a loop over more rows than that. After the
    // last made, a loop starts again at the first.
    const auto madeNext = pass.ownRowsAlive.lower_bound(inRun ? after + 1 : 0);
    std::size_t inOrder = 0;
    for (auto at = madeNext; at != pass.ownRowsAlive.end() && inOrder < kMostLookedAt; ++at) {
      rankOnce(*at);
      ++inOrder;
    }
    for (auto at = pass.ownRowsAlive.begin(); at != madeNext && inOrder < kMostLookedAt; ++at) {
      rankOnce(*at);
      ++inOrder;
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked& a, const Ranked& b) {
      return a.likelihood != b.likelihood ? a.likelihood < b.likelihood : a.key < b.key;
    });
    std::vector<Index> order;
    order.reserve(ranked.size());
    for (const Ranked& each : ranked) {
      order.push_back(each.row);
    }
    return order;
  }

  // The first access after line `n` to the storage at `address`, while the block there now may
  // still be: not one after a line that shows another object or block made there, which is
  // another block's (0 then, as when no access comes).
  [[nodiscard]] LineNumber NextUseOfItsBlock(Address address, LineNumber n) const {
    return StillThere(address, n, evidence_->NextStorageUse(address, n));
  }

  // Line `later`, a line after `n` that shows what is at `address` (0: none), while what is there
  // after line `n` may still be: 0 when a line before it makes another object or block there.
  [[nodiscard]] LineNumber StillThere(Address address, LineNumber n, LineNumber later) const {
    return later != 0 && evidence_->NextMadeAt(address, n) < later ? 0 : later;
  }

  // The line by which the row at `address` after line `n` is gone for certain, when a later line
  // makes an object there: the last row destructor line before that one; kNever when none does.
  [[nodiscard]] LineNumber GoneBefore(Address address, LineNumber n) const {
    const LineNumber madeOver = evidence_->NextMadeAt(address, n);
    if (madeOver == kNever) {
      return kNever;
    }
    const LineNumber destroyed = evidence_->LastRowDestroyedBefore(madeOver);
    return destroyed > n ? destroyed : madeOver;
  }

  // Whether row `row`, were re-size line `n` its, is handed out by a grid access to another
  // re-size line (while it is still there) before the next access that shows a block of the
  // length line `n` gives: that re-size would give the block back before any line shows it
  // (unless that re-size is likely another row's, see ShownAtAnotherLengthNext).
  [[nodiscard]] bool ReSizedAgainBeforeShown(const Pass& pass, Index row, LineNumber n) const {
    const LineNumber shown = evidence_->NextAccessOfLength(input_.line(n).value[0], n);
    const Address address = pass.model.rows_[row].address;
    const LineNumber handed = StillThere(address, n, evidence_->NextHandOutToResize(address, n));
    return shown != kNever && handed != 0 && handed < shown &&
           !ShownAtAnotherLengthNext(pass, row, handed + 1);
  }

  // Whether row `row`, were re-size line `n` its, is next handed out by a grid access to an access
  // that shows a block at another length, with no count line of that length in between: the row
  // likely holds another block then, and the re-size was another's (one through a reference kept
  // from that grid access).
  [[nodiscard]] bool ShownAtAnotherLengthNext(const Pass& pass, Index row, LineNumber n) const {
    const LineNumber handed = NextHandOutOf(pass.model.rows_[row].address, n);
    if (handed == 0) {
      return false;
    }
    const std::int32_t shown = input_.line(handed + 1).value[1];
    return shown != input_.line(n).value[0] && !evidence_->MakingOfLengthBetween(shown, n, handed);
  }

  // Till when a row on its own that re-size line `n` to `length` takes holds the new block: the
  // next access of that length that can reach a row on its own shows it, when no other line makes
  // a block of that length before it, and each later access to that storage till another block is
  // made there reads it too. kNever when no access shows a block of that length.
  [[nodiscard]] LineNumber HeldTill(std::int32_t length, LineNumber n) const {
    const LineNumber shown = evidence_->NextOwnAccessOfLength(length, n);
    if (shown == kNever || evidence_->MakingOfLengthBetween(length, n, shown)) {
      return shown;
    }
    const TraceLine access = input_.line(shown);
    const Address start = access.address[0] - Offset(0, access.value[0], kElementSize);
    LineNumber last = shown;
    for (std::size_t looked = 0; looked < kMostLookedAt; ++looked) {
      const LineNumber next = NextUseOfItsBlock(start, last);
      if (next == 0) {
        break;
      }
      last = next;
    }
    return last;
  }

  // The first grid access after line `n` that hands out the row at `address` to a row access,
  // while the row there now may still be: 0 past a line that makes another object there.
  [[nodiscard]] LineNumber NextHandOutOf(Address address, LineNumber n) const {
    return StillThere(address, n, evidence_->NextHandOut(address, n));
  }

  // Where the block that count line `count` makes lies, when the line after shows it: a row
  // made, not re-sized.
  [[nodiscard]] std::optional<Address> ShownByItsOwnLine(LineNumber count) const {
    if (count >= input_.lines() || input_.kind(count + 1) != LineKind::RowObject) {
      return std::nullopt;
    }
    return input_.line(count + 1).address[1];
  }

  // Blames the destructor line of every grid destroyed so far: one that took another grid may
  // have left other numbers of the row destructor lines after it to the rows.
  static void BlameEveryGridDestroyed(const Pass& pass, std::vector<Suspect>& suspects) {
    for (Index g = 0; g < pass.model.grids_.size(); ++g) {
      if (pass.model.grids_[g].destroyedAt) {
        suspects.push_back({Suspect::Mode::Avoid, ChoiceKind::GridDestroyed, g});
      }
    }
  }

  [[nodiscard]] static bool AnyGridDestroyed(const Pass& pass) {
    return std::any_of(pass.model.grids_.begin(), pass.model.grids_.end(),
                       [](const Grid& grid) { return grid.destroyedAt.has_value(); });
  }

  // Marks every candidate of an open choice, so that later lines about any of them are marked.
  // Every row made by line `n` is open from it: a line open because of something already open
  // could have meant any of them in another reading.
  static void OpenEveryRow(Pass& pass, LineNumber n) {
    RaiseBound(pass.rowsOpened, pass.entangledRowsBelow, pass.model.rows_.size(), n);
    pass.anyOpenOwnRow = true;
    pass.anyOpenRow = true;
  }

  // The rows holding storage of `length` elements whose address no line has shown yet, and that
  // an access can reach, are open from line `n` (every row, when there are many of them).
  static void OpenRowsWithUnshownStorage(Pass& pass, std::int32_t length, LineNumber n) {
    const auto bucket = pass.unknownBlocks.find(length);
    if (bucket == pass.unknownBlocks.end()) {
      return;
    }
    if (bucket->second.size() > kMostLookedAt) {
      OpenEveryRow(pass, n);
      return;
    }
    for (const Index unshown : bucket->second) {
      EntangleRow(pass, pass.model.blocks_[unshown].row, n);
    }
  }

  // Opens every object below index `below` from line `n`: `bound` rises to it, and `opened` notes
  // when. A bound that is already there is not noted again (a long run of destructor lines,
  // each open, would note it once a line).
  static void RaiseBound(std::vector<std::pair<LineNumber, Index>>& opened, Index& bound,
                         std::size_t below, LineNumber n) {
    const auto to = static_cast<Index>(below);
    if (bound < to) {
      bound = to;
      opened.emplace_back(n, to);
    }
  }

  static void Entangle(Pass& pass, const Found& found, ChoiceKind kind, LineNumber n) {
    // Open because of something already open: the candidates ruled out by it may be the one in
    // another reading, so every object of the kind is as open.
    if (found.more || found.entangled) {
      if (kind == ChoiceKind::GridDestroyed) {
        RaiseBound(pass.gridsOpened, pass.entangledGridsBelow, pass.model.grids_.size(), n);
        pass.anyOpenGrid = true;
        pass.anyOpenRow = true;
      } else if (kind == ChoiceKind::RowDestroyed) {
        RaiseBound(pass.ownRowsOpened, pass.entangledOwnRowsBelow, pass.model.rows_.size(), n);
        pass.anyOpenOwnRow = true;
        pass.anyOpenRow = true;
      } else {
        OpenEveryRow(pass, n);
      }
    }
    for (const Index object : found.passing) {
      if (kind == ChoiceKind::GridDestroyed) {
        EntangleGrid(pass, object, n);
      } else if (kind == ChoiceKind::Access) {
        EntangleRow(pass, pass.model.blocks_[object].row, n);
      } else {
        EntangleRow(pass, object, n);
      }
    }
  }

  void AccessRow(Pass& pass, LineNumber n, const TraceLine& line, Index handedOut) {
    const Address address = line.address[0];
    const std::int32_t index = line.value[0];
    const std::int32_t length = line.value[1];
    const Address start = address - Offset(0, index, kElementSize);
    bool assumed = false;
    Index block = kNone;
    if (const auto recordedRow = RecorderNamed(
            pass, n, {&Occupants::liveRow, "a row", "this access", "no row is alive there"})) {
      block = pass.model.rows_[*recordedRow].blocks.back();
      if (pass.model.blocks_[block].length != length) {
        throw Refused(n, "the recorded row has " +
                             std::to_string(pass.model.blocks_[block].length) + " elements");
      }
      if (recording_ == nullptr && !PinnedBlockFits(pass, block, start, length, handedOut)) {
        throw Refused(n, "the pinned row's storage cannot be at " + Hex(start));
      }
    } else if (const Index held = Named(pass, start, &Occupants::heldBlock); held != kNone) {
      block = held;
      if (pass.model.blocks_[held].length != length) {
        // The block there should have gone: its row re-sized or destroyed, a grid's row with its
        // grid; or an access before should not have shown it there.
        const Index row = pass.model.blocks_[held].row;
        const LineNumber before = GoneForAMakingOfLength(length, n);
        std::vector<Suspect> suspects = {{Suspect::Mode::Force, ChoiceKind::Resize, row, before},
                                         {Suspect::Mode::Avoid, ChoiceKind::Access, held}};
        ForceGone(pass, row, before, suspects);
        throw NoBlockFits(pass, n, length, start,
                          "the access says the row has " + std::to_string(length) +
                              " elements, but the storage at " + Hex(start) + " has " +
                              std::to_string(pass.model.blocks_[held].length),
                          std::move(suspects));
      }
    } else {
      block = ChooseAccessed(pass, n, start, length, handedOut, assumed);
    }
    const Index row = pass.model.blocks_[block].row;
    const bool throughOpenRow = EntangledRow(pass, row) || pass.model.blocks_[block].rowAssumed;
    if (throughOpenRow && pass.model.blocks_[block].address) {
      // The storage shown at this address is the open row's in this reading only: in another, the
      // access may have reached a block of another row whose address is not shown yet.
      OpenRowsWithUnshownStorage(pass, length, n);
    }
    assumed = assumed || throughOpenRow;
    if (!pass.model.blocks_[block].address) {
      LearnAddress(pass, block, start, n, assumed, MadeBy(pass, block, n));
    } else if (*pass.model.blocks_[block].address != start) {
      throw Refused(n, "the element address does not lie in the recorded row's storage");
    }
    if (pass.model.rows_[row].grid != kNone) {
      Reach(pass, row, n);
    }
    pass.recency.MarkTouched(row, n);
    Meaning(pass, n) = {row, block, kNone, index, assumed};
    pass.lastElement.reset();
    if (Inside(index, length)) {
      pass.lastElement.emplace(block, index);
      pass.lastElementAssumed = assumed;
      pass.recentElements.Add({block, index, assumed, row == handedOut, n});
    } else {
      pass.lastBad = BadAccess{false, row, address, index, length, n, 0};
    }
  }

  // The line by which a block in the way of an access to a block of `length` elements must have
  // gone: the last line before `n` that can make a block of that length, whatever the reading,
  // since the block the access reaches is made after what was there is given back.
  [[nodiscard]] LineNumber GoneForAMakingOfLength(std::int32_t length, LineNumber n) const {
    if (!evidence_) {
      return kNever;
    }
    const LineNumber latest = evidence_->LastMakingOfLength(length, n);
    return latest != 0 ? latest : kNever;
  }

  // Whether a pinned access can reach `block` at `start` as an access that names no row can: a
  // block already there, or one of the blocks it could be whose address is not shown yet.
  [[nodiscard]] static bool PinnedBlockFits(const Pass& pass, Index block, Address start,
                                            std::int32_t length, Index handedOut) {
    const Index held = Named(pass, start, &Occupants::heldBlock);
    if (held != kNone || pass.model.blocks_[block].address) {
      return held == block;
    }
    const auto bucket = pass.unknownBlocks.find(length);
    const bool reachable =
        (bucket != pass.unknownBlocks.end() && bucket->second.count(block) > 0) ||
        (handedOut != kNone && pass.model.rows_[handedOut].blocks.back() == block);
    return reachable && FitsHistory(pass, block, start);
  }

  // The block an access reaches when the trace has shown none at its address: one of the blocks
  // of that length whose address is not shown yet, the handed-out row's first.
  Index ChooseAccessed(Pass& pass, LineNumber n, Address start, std::int32_t length,
                       Index handedOut, bool& assumed) {
    Found found;
    const auto bucket = pass.unknownBlocks.find(length);
    const std::size_t available = bucket == pass.unknownBlocks.end() ? 0 : bucket->second.size();
    if (available > 1) {
      NeedEvidence();
    }
    const auto consider = [&](Index block) {
      if (std::find(found.passing.begin(), found.passing.end(), block) != found.passing.end()) {
        return true;
      }
      if (!FitsHistory(pass, block, start)) {
        return true;
      }
      if (found.passing.size() > kMostLookedAt) {
        found.more = true;
        return false;
      }
      found.passing.push_back(block);
      found.entangled = found.entangled || EntangledRow(pass, pass.model.blocks_[block].row);
      return true;
    };
    if (handedOut != kNone && !pass.model.rows_[handedOut].destroyedAt) {
      const Index current = pass.model.rows_[handedOut].blocks.back();
      const Block& held = pass.model.blocks_[current];
      if (!held.address && held.length == length) {
        consider(current);
      }
    }
    if (bucket != pass.unknownBlocks.end()) {
      if (const Index next = FirstMadeAfterGivenBack(pass, bucket->second, start); next != kNone) {
        consider(next);
      }
      for (auto at = bucket->second.rbegin(); at != bucket->second.rend(); ++at) {
        if (!consider(*at)) {
          break;
        }
      }
    }
    found.entangled = found.entangled || pass.anyOpenRow;
    if (found.passing.empty()) {
      std::string nothing = "no row alive fits this access: no block of " + std::to_string(length) +
                            " elements is alive whose address is not shown yet";
      std::vector<Suspect> suspects;
      LineNumber gridsBefore = 0;  // the grid destructor lines before it are to blame too
      if (const Index gone = BlameGivingBack(pass, start, n, suspects, gridsBefore);
          gone != kNone) {
        nothing += "; the block at " + Hex(start) + " was given back at " +
                   At(pass.model.blocks_[gone].releasedAt.value_or(0));
        if (ShownByAnAccess(pass, gone)) {
          // An access showed that block there, and may have reached another block of its
          // length, one that is still held.
          suspects.push_back({Suspect::Mode::Avoid, ChoiceKind::Access, gone});
        }
      }
      // Another row's re-size could have left a block of this length.
      for (const Index row : pass.ownRowsAlive) {
        if (suspects.size() > kMostLookedAt) {
          break;
        }
        suspects.push_back({Suspect::Mode::Force, ChoiceKind::Resize, row, kNever, length});
      }
      if (handedOut != kNone) {
        suspects.push_back({Suspect::Mode::Force, ChoiceKind::Resize, handedOut, kNever, length});
      }
      const LineNumber resized = LastResizeTo(n, length);
      // A block at this address was made after what was here went: a row here that went only
      // after the last re-size to this length, or is here still, should have gone before it.
      if (const auto there = pass.book.find(start); there != pass.book.end() && resized != 0) {
        const Occupants& here = there->second;
        if (here.liveRow != kNone) {
          ForceGone(pass, here.liveRow, resized, suspects);
        } else if (here.gone.kind == ObjectKind::Row && here.gone.index != kNone &&
                   here.goneAt >= resized) {
          ForceGone(pass, here.gone.index, resized, suspects);
        }
      }
      // A row that a destructor line took before the last re-size to this length that names no
      // row may have lived on, and that re-size been its.
      if (const LineNumber nameless = LastResizeTo(n, length, Resizes::NamingNoRow);
          nameless != 0) {
        std::size_t destroyed = 0;
        for (auto r = static_cast<Index>(pass.model.rows_.size());
             r-- > 0 && destroyed < kMostLookedAt;) {
          const Row& row = pass.model.rows_[r];
          if (row.grid == kNone && row.destroyedAt && *row.destroyedAt < nameless) {
            suspects.push_back({Suspect::Mode::Avoid, ChoiceKind::RowDestroyed, r, nameless});
            ++destroyed;
          }
        }
      }
      // A block of this length whose address no line showed may have been given back too early,
      // by a re-size or a destruction that could have taken another row; so may a block of this
      // length that was at this address before the last one there, and one whose address only
      // an access showed, which may have reached another block. A block held by a grid's row
      // that went with its grid before this line in every reading was given back by then,
      // unless the re-size that made it was another row's.
      std::size_t given = 0;
      for (auto b = static_cast<Index>(pass.model.blocks_.size()); b-- > 0 && given < 64;) {
        const Block& other = pass.model.blocks_[b];
        if (other.length != length || !other.releasedAt ||
            (other.address && *other.address != start && !ShownByAnAccessOnItsOwn(pass, b))) {
          continue;
        }
        if (!GoneWithItsGridBefore(pass, other.row, n)) {
          BlameGiving(pass, b, n, suspects, gridsBefore);
        } else if (!HeldByItsRowInEveryReading(pass, b)) {
          suspects.push_back(
              {Suspect::Mode::Avoid, ChoiceKind::Resize, other.row, other.madeAt + 1});
        }
        ++given;
      }
      // An access before may have taken the block that this one needs, for want of the block
      // given back at its address before it.
      for (auto b = static_cast<Index>(pass.model.blocks_.size()); b-- > 0;) {
        const Block& other = pass.model.blocks_[b];
        if (other.length == length && other.address && !other.releasedAt &&
            ShownByAnAccess(pass, b)) {
          BlameShowing(pass, b, n, suspects, gridsBefore);
          if (suspects.size() > 2 * kMostLookedAt) {
            break;
          }
        }
      }
      BlameGridsDestroyedBefore(pass, gridsBefore, suspects);
      if (!pass.anyRowReached) {
        needsRelaxing_ = true;
      }
      throw NoBlockFits(pass, n, length, start, std::move(nothing), std::move(suspects));
    }
    // Blocks whose rows no later line shows are alike only while no later access can reach one
    // of them: which one this access took decides which are left for it, and the history of the
    // address it shows (a block made before something there was given back cannot be there)
    // tells them apart.
    if (evidence_ && found.passing.size() > 1 && !found.more &&
        !evidence_->AccessedAfterWithLength(length, n)) {
      found.alike = std::all_of(found.passing.begin(), found.passing.end(), [&](Index b) {
        const Row& holder = pass.model.rows_[pass.model.blocks_[b].row];
        const Address end = holder.address + pass.rowSize.value_or(kSmallestObject);
        return holder.grid == kNone && end > holder.address &&
               !evidence_->MentionedWithin(holder.address, end, n);
      });
    }
    const Index block = Choose(pass, n, ChoiceKind::Access, found, assumed,
                               "no row alive fits this access: every block it could reach was "
                               "tried");
    if (assumed) {
      Entangle(pass, found, ChoiceKind::Access, n);
      pass.model.blocks_[block].addressAssumed = true;
    }
    return block;
  }

  // Whether block `block`'s address was shown by an access that could have reached another block
  // of its length: not one right after the grid access that handed out the block's row, which
  // reached that row's block.
  [[nodiscard]] bool ShownByAnAccessOnItsOwn(const Pass& pass, Index block) const {
    if (!ShownByAnAccess(pass, block)) {
      return false;
    }
    const Block& shown = pass.model.blocks_[block];
    const LineNumber before = shown.addressShownAt - 1;
    return before < 1 || input_.kind(before) != LineKind::GridAccess ||
           input_.line(before).address[0] != pass.model.rows_[shown.row].address;
  }

  // Whether row `row` is a grid's row that went before line `n` in every reading: every grid made
  // before its grid's destructor line went by that line (as many grid destructor lines come up
  // to it as grids were made before it, each taking one of them), and so did its rows, each at
  // one of the row destructor lines right after its grid's.
  [[nodiscard]] bool GoneWithItsGridBefore(const Pass& pass, Index row, LineNumber n) const {
    const Row& gone = pass.model.rows_[row];
    if (gone.grid == kNone || !gone.destroyedAt || *gone.destroyedAt >= n || !evidence_) {
      return false;
    }
    const auto& grids = pass.model.grids_;
    const std::optional<LineNumber> gridGone = grids[gone.grid].destroyedAt;
    if (!gridGone) {
      return false;
    }
    const auto madeBefore = std::partition_point(
        grids.begin(), grids.end(), [&](const Grid& grid) { return grid.madeAt < *gridGone; });
    return evidence_->GridDestroyedThrough(*gridGone) ==
           static_cast<std::size_t>(madeBefore - grids.begin());
  }

  // Whether the address of block `block` was shown by an access rather than by its row's object
  // line: a row's first block is shown with the row, a re-size's only by an access that reaches
  // it, which may have reached another block of its length.
  [[nodiscard]] static bool ShownByAnAccess(const Pass& pass, Index block) {
    const Block& shown = pass.model.blocks_[block];
    return shown.address && pass.model.rows_[shown.row].blocks.front() != block;
  }

  // Whether block `block` is its row's in every reading: the row's first block, shown with the
  // row, or one that a grid's constructor made for its own row. Any other re-size line names no
  // row, and may have been another row's.
  [[nodiscard]] bool HeldByItsRowInEveryReading(const Pass& pass, Index block) const {
    const Block& held = pass.model.blocks_[block];
    return pass.model.rows_[held.row].blocks.front() == block || ByAGridsConstructor(held.madeAt);
  }

  // Blames the accesses that showed the storage that the rows of grid `grid` are taken to hold
  // (as BlameShowing does), for a grid kept alive, or from a destructor line, by what a later
  // line shows of that storage. The first rows' only, as many as a choice looks at.
  static void BlameShowingRowsStorage(const Pass& pass, Index grid, LineNumber n,
                                      std::vector<Suspect>& suspects, LineNumber& gridsBefore) {
    const Grid& kept = pass.model.grids_[grid];
    std::size_t shown = 0;
    for (std::int32_t j = 0; j < kept.rowCount && shown < kMostLookedAt; ++j) {
      const Index held = pass.model.rows_[kept.firstRowIndex + static_cast<Index>(j)].blocks.back();
      if (ShownByAnAccess(pass, held)) {
        BlameShowing(pass, held, n, suspects, gridsBefore);
        ++shown;
      }
    }
  }

  // A grid may have been passed over, at this grid destructor line or one before, for the storage
  // that accesses showed its rows holding: they may have reached other blocks, and the re-sizes
  // that made those blocks may have been other rows'. Those are blamed, for the grids first passed
  // over last, as many as a choice looks at.
  void BlameWhatKeptGridsByStorage(const Pass& pass, LineNumber n,
                                   std::vector<Suspect>& suspects) const {
    LineNumber gridsBefore = 0;
    std::size_t blamed = 0;
    for (auto grid = pass.gridsKeptByStorage.rbegin();
         grid != pass.gridsKeptByStorage.rend() && blamed < kMostLookedAt; ++grid, ++blamed) {
      BlameShowingRowsStorage(pass, *grid, n, suspects, gridsBefore);
      BlameReSizesOfRows(pass, *grid, suspects);
    }
    BlameGridsDestroyedBefore(pass, gridsBefore, suspects);
  }

  // Blames the re-sizes that made the blocks the rows of grid `grid` hold, where each may have
  // been another row's. The first rows' only, as many as a choice looks at.
  void BlameReSizesOfRows(const Pass& pass, Index grid, std::vector<Suspect>& suspects) const {
    const Grid& resized = pass.model.grids_[grid];
    std::size_t blamed = 0;
    for (std::int32_t j = 0; j < resized.rowCount && blamed < kMostLookedAt; ++j) {
      const Index row = resized.firstRowIndex + static_cast<Index>(j);
      const Index held = pass.model.rows_[row].blocks.back();
      if (!HeldByItsRowInEveryReading(pass, held)) {
        suspects.push_back(
            {Suspect::Mode::Avoid, ChoiceKind::Resize, row, pass.model.blocks_[held].madeAt + 1});
        ++blamed;
      }
    }
  }

  // How many of the blocks made last BlameShowing looks through for blocks given back.
  static constexpr Index kMostLookedAtForGivingBack = 1024;

  // Blames the access that showed block `block` where it is (it may have reached another block
  // of its length), and what was given back there before it (which may have been kept for it).
  static void BlameShowing(const Pass& pass, Index block, LineNumber n,
                           std::vector<Suspect>& suspects, LineNumber& gridsBefore) {
    suspects.push_back({Suspect::Mode::Avoid, ChoiceKind::Access, block});
    const Block& shown = pass.model.blocks_[block];
    if (shown.address) {
      BlameGivingBack(pass, *shown.address, n, suspects, gridsBefore);
    }
    // The access may have had no other block to reach for want of one of its length given back
    // before it, whose address no line showed: that one may have been given back too early.
    // Among the blocks made last only, so that a conflict in a long trace stays in proportion.
    std::size_t given = 0;
    const auto blocks = static_cast<Index>(pass.model.blocks_.size());
    const Index oldest =
        blocks > kMostLookedAtForGivingBack ? blocks - kMostLookedAtForGivingBack : 0;
    for (Index b = blocks; b-- > oldest && given < kMostLookedAt;) {
      const Block& other = pass.model.blocks_[b];
      if (other.length == shown.length && !other.address && other.releasedAt &&
          *other.releasedAt < shown.addressShownAt) {
        BlameGiving(pass, b, n, suspects, gridsBefore);
        ++given;
      }
    }
  }

  // Blames the line that gave back the last block at `address` before line `n`, when one did:
  // only that line, or a choice before it, could have kept the block. That block; kNone when
  // none was given back there. Where the grid destructor lines before a line are to blame too,
  // `gridsBefore` is raised to that line, for the caller to blame them once for every block.
  static Index BlameGivingBack(const Pass& pass, Address address, LineNumber n,
                               std::vector<Suspect>& suspects, LineNumber& gridsBefore) {
    const auto there = pass.book.find(address);
    if (there == pass.book.end() || there->second.gone.kind != ObjectKind::Block ||
        there->second.gone.index == kNone) {
      return kNone;
    }
    const Index gone = there->second.gone.index;
    BlameGiving(pass, gone, n, suspects, gridsBefore);
    return gone;
  }

  // Blames the line that gave back block `block` (before line `n`, when it has not gone yet): a
  // re-size or a row destructor line that could have taken another row, or, when the row went
  // at a destructor line that had no other row to take, the grid destructor lines before it
  // (raising `gridsBefore`, as BlameGivingBack does).
  static void BlameGiving(const Pass& pass, Index block, LineNumber n,
                          std::vector<Suspect>& suspects, LineNumber& gridsBefore) {
    const Block& given = pass.model.blocks_[block];
    const LineNumber kept = given.releasedAt.value_or(n) + 1;
    suspects.push_back({Suspect::Mode::Avoid, ChoiceKind::Resize, given.row, kept});
    suspects.push_back({Suspect::Mode::Avoid, ChoiceKind::RowDestroyed, given.row, kept});
    const Row& row = pass.model.rows_[given.row];
    if (!row.destroyedAt || row.destroyedAt != given.releasedAt) {
      return;
    }
    if (row.grid == kNone) {
      // A row destructor line that had no other row to take may be a grid's row in another
      // reading: one where a grid destroyed before it had more rows.
      gridsBefore = std::max(gridsBefore, kept);
    } else {
      // A grid's row goes with its grid: the grid destructor line that took the grid gave the
      // block back.
      suspects.push_back({Suspect::Mode::Avoid, ChoiceKind::GridDestroyed, row.grid, kept});
    }
  }

  // Whether grids of more than one number of rows were made: only then could another grid's
  // destructor line have taken another number of the row destructor lines after it as its rows.
  [[nodiscard]] static bool GridRowCountsDiffer(const Pass& pass) {
    const auto& grids = pass.model.grids_;
    return std::any_of(grids.begin(), grids.end(),
                       [&](const Grid& grid) { return grid.rowCount != grids.front().rowCount; });
  }

  // Blames every grid destructor line before line `before` (none for 0) that took a grid, where
  // another grid would have taken another number of the row destructor lines after it as its
  // rows.
  static void BlameGridsDestroyedBefore(const Pass& pass, LineNumber before,
                                        std::vector<Suspect>& suspects) {
    if (before == 0 || !GridRowCountsDiffer(pass)) {
      return;
    }
    const auto& grids = pass.model.grids_;
    for (Index g = 0; g < grids.size(); ++g) {
      if (grids[g].destroyedAt && *grids[g].destroyedAt < before) {
        suspects.push_back({Suspect::Mode::Avoid, ChoiceKind::GridDestroyed, g, before});
      }
    }
  }

  // Which re-size lines to look at: all, or only those that could have been of any row, leaving
  // out the re-sizes that a grid's constructor makes of its own rows.
  enum class Resizes : std::uint8_t { All, NamingNoRow };

  // The last re-size line before line `n` that leaves a row `length` elements; 0 when none does.
  [[nodiscard]] LineNumber LastResizeTo(LineNumber n, std::int32_t length,
                                        Resizes which = Resizes::All) const {
    for (LineNumber k = n - 1; k >= 1; --k) {
      if (IsResizeTo(k, length) && (which == Resizes::All || !ByAGridsConstructor(k))) {
        return k;
      }
    }
    return 0;
  }

  [[nodiscard]] bool IsResizeTo(LineNumber k, std::int32_t length) const {
    return input_.kind(k) == LineKind::RowCount && input_.line(k).value[0] == length &&
           (k == input_.lines() || input_.kind(k + 1) != LineKind::RowObject);
  }

  // Whether the re-size at line `k` is one of those that a grid's constructor makes right after
  // the grid's own two lines, one for each of its rows: nothing comes between them.
  [[nodiscard]] bool ByAGridsConstructor(LineNumber k) const {
    std::int64_t before = 0;  // re-sizes of the same run before it
    LineNumber j = k - 1;
    for (; j >= 1 && input_.kind(j) == LineKind::RowCount; --j) {
      ++before;
    }
    return j >= 2 && input_.kind(j) == LineKind::GridObject &&
           input_.kind(j - 1) == LineKind::GridCount && before < input_.line(j - 1).value[0];
  }

  // Of the blocks `unknown` (by index, so in the order they were made), the likeliest to be at
  // `start`, the first to try (an order to try them in only): where something was given back,
  // the first made after it, since an allocator hands the storage given back last to the next
  // block of its size (kNone when none was made after it); where nothing was, the first made of
  // them all: the blocks made after it mostly take storage given back before them, which later
  // accesses show.
  [[nodiscard]] static Index FirstMadeAfterGivenBack(const Pass& pass,
                                                     const std::set<Index>& unknown,
                                                     Address start) {
    const auto there = pass.book.find(start);
    if (there == pass.book.end() || there->second.gone.index == kNone) {
      return unknown.empty() ? kNone : *unknown.begin();
    }
    // Blocks are made in the order of their lines, so the first made after it is found by its
    // line, however many blocks were made since.
    const auto& blocks = pass.model.blocks_;
    const auto madeAfter = std::partition_point(blocks.begin(), blocks.end(), [&](const Block& b) {
      return b.madeAt <= there->second.goneAt;
    });
    const auto first = unknown.lower_bound(static_cast<Index>(madeAfter - blocks.begin()));
    return first == unknown.end() ? kNone : *first;
  }

  // An access that no block alive fits: mended by the choices `suspects` name, unless no reading
  // has the blocks it needs, however the choices went, and then refused at once (searching the
  // choices would try them all in vain).
  Conflict NoBlockFits(const Pass& pass, LineNumber n, std::int32_t length, Address start,
                       std::string what, std::vector<Suspect> suspects) {
    if (!MoreStorageAtOnceThanMade(pass, n, length, start)) {
      return Conflict{n, std::move(what), std::move(suspects)};
    }
    Conflict none{n, std::move(what), {}};
    none.counted = true;
    return none;
  }

  // Whether the accesses since the last line that could make or give back a block, this one at
  // `start` included, reach more blocks at once than any reading has: each start is a block of its
  // own, all of them alive together, so there can be no more of them than rows alive, nor more of
  // `length` elements than lines made blocks of that length. (Which rows are alive, and which
  // blocks they hold, is what the choices decide; how many, and how many blocks of a length were
  // ever made, is not.)
  [[nodiscard]] bool MoreStorageAtOnceThanMade(const Pass& pass, LineNumber n, std::int32_t length,
                                               Address start) const {
    std::set<Address> starts = {start};
    std::set<Address> startsOfLength = {start};
    for (LineNumber k = n - 1; k >= 1; --k) {
      const LineKind kind = input_.kind(k);
      if (kind == LineKind::RowCount || kind == LineKind::RowDestroyed) {
        break;
      }
      if (kind == LineKind::RowAccess) {
        const TraceLine line = input_.line(k);
        const Address reached = line.address[0] - Offset(0, line.value[0], kElementSize);
        starts.insert(reached);
        if (line.value[1] == length) {
          startsOfLength.insert(reached);
        }
      }
    }
    // Counted over the lines before, not from the evidence, whose making changes how later
    // choices are searched; a pass goes through those lines anyway.
    std::size_t rowsDestroyed = 0;
    std::size_t blocksOfLength = 0;
    for (LineNumber k = 1; k < n; ++k) {
      const LineKind kind = input_.kind(k);
      if (kind == LineKind::RowDestroyed) {
        ++rowsDestroyed;
      } else if (kind == LineKind::RowCount && input_.line(k).value[0] == length) {
        ++blocksOfLength;
      }
    }
    return starts.size() > pass.model.rows_.size() - rowsDestroyed ||
           startsOfLength.size() > blocksOfLength;
  }

  // Whether block `block`, alive since it was made, can be at `start`: nothing it lived beside
  // was there (a re-size's new block is never where the old one was).
  [[nodiscard]] static bool FitsHistory(const Pass& pass, Index block, Address start) {
    const auto there = pass.book.find(start);
    if (there == pass.book.end()) {
      return true;
    }
    return there->second.gone.index == kNone ||
           there->second.goneAt < pass.model.blocks_[block].madeAt;
  }

  // ---- blocks

  // `unknown`: the block's address is not shown by the line that makes it.
  static Index NewBlock(Pass& pass, Index row, std::int32_t length, LineNumber line, bool assumed,
                        bool unknown = true) {
    const auto index = static_cast<Index>(pass.model.blocks_.size());
    Block block;
    block.row = row;
    block.length = length;
    block.madeAt = line;
    block.rowAssumed = assumed;
    pass.model.blocks_.push_back(std::move(block));
    pass.model.rows_[row].blocks.push_back(index);
    if (unknown && Reachable(pass, row)) {
      auto& bucket = pass.unknownBlocks[length];
      bucket.emplace_hint(bucket.end(), index);  // the last made goes last
    }
    return index;
  }

  // The latest line by which the block that access line `n` reached was made, whichever block of
  // its length it was: when backjumping, what was in the way of it at the address the access shows
  // is to blame if still there by then, since every other block the access could have reached
  // meets it too (a choice that left the access another block is blamed by its own conflict).
  [[nodiscard]] LineNumber MadeBy(const Pass& pass, Index block, LineNumber n) const {
    const Block& reached = pass.model.blocks_[block];
    if (order_ != Order::Backjumping || !evidence_) {
      return reached.madeAt;
    }
    return std::max(reached.madeAt, evidence_->LastMakingOfLength(reached.length, n));
  }

  // The block's address, as line `line` shows it. `madeBy`: what was in the way should have gone
  // by this line (the block's own making line, unless an access may have reached another block).
  static void LearnAddress(Pass& pass, Index index, Address address, LineNumber line, bool assumed,
                           LineNumber madeBy = 0) {
    Block& block = pass.model.blocks_[index];
    if (!FitsHistory(pass, index, address)) {
      const Occupants& there = pass.book[address];
      std::vector<Suspect> suspects = {{Suspect::Mode::Avoid, ChoiceKind::Access, index}};
      // What was there should have gone before this block was made.
      const LineNumber made = std::max(block.madeAt, madeBy);
      if (there.gone.kind == ObjectKind::Row) {
        ForceGone(pass, there.gone.index, made, suspects);
      } else if (there.gone.kind == ObjectKind::Block) {
        const Index row = pass.model.blocks_[there.gone.index].row;
        suspects.push_back({Suspect::Mode::Force, ChoiceKind::Resize, row, made});
        ForceGone(pass, row, made, suspects);
        suspects.push_back({Suspect::Mode::Avoid, ChoiceKind::Resize, row});
      } else if (there.gone.kind == ObjectKind::Grid || there.gone.kind == ObjectKind::RowArray) {
        suspects.push_back(
            {Suspect::Mode::Force, ChoiceKind::GridDestroyed, there.gone.index, made});
      }
      // Or another row's re-size made this block.
      suspects.push_back({Suspect::Mode::Avoid, ChoiceKind::Resize, block.row});
      throw Conflict{line,
                     "a block at " + Hex(address) + " is taken before the " +
                         (there.gone.kind == ObjectKind::Block ? "block" : "object") +
                         " there is given back at " + At(there.goneAt),
                     std::move(suspects)};
    }
    const Address size =
        std::max<Address>(static_cast<Address>(block.length) * kElementSize, Address{1});
    Occupy(pass, line, address, size, {ObjectKind::Block, index},
           "a block of " + std::to_string(block.length) + " elements",
           {{Suspect::Mode::Avoid, ChoiceKind::Access, index},
            {Suspect::Mode::Avoid, ChoiceKind::Resize, block.row}},
           std::max(block.madeAt, madeBy));
    block.reuses = GoneAt(pass, address);
    block.address = address;
    block.addressShownAt = line;
    block.addressAssumed = block.addressAssumed || assumed;
    const auto bucket = pass.unknownBlocks.find(block.length);
    if (bucket != pass.unknownBlocks.end()) {
      bucket->second.erase(index);
    }
    pass.book[address].heldBlock = index;
  }

  static void Release(Pass& pass, Index index, LineNumber line, bool assumed) {
    Block& block = pass.model.blocks_[index];
    block.releasedAt = line;
    block.releaseAssumed = assumed;
    if (block.address) {
      Occupants& there = pass.book[*block.address];
      there.heldBlock = kNone;
      there.gone = Earlier{ObjectKind::Block, index};
      there.goneAt = line;
      pass.space.Remove(*block.address, ObjectKind::Block, index);
    } else {
      const auto bucket = pass.unknownBlocks.find(block.length);
      if (bucket != pass.unknownBlocks.end()) {
        bucket->second.erase(index);
      }
    }
  }

  // What was given back at `address` before, if anything; an object made there now reuses it.
  [[nodiscard]] static std::optional<Earlier> GoneAt(const Pass& pass, Address address) {
    const auto there = pass.book.find(address);
    if (there == pass.book.end() || there->second.gone.index == kNone) {
      return std::nullopt;
    }
    return there->second.gone;
  }
  static void Gone(Pass& pass, Address address, Earlier what, LineNumber line) {
    Occupants& there = pass.book[address];
    there.gone = what;
    there.goneAt = line;
  }

  // ---- grids

  void MakeGrid(Pass& pass, LineNumber n, const TraceLine& line) {
    if (!pass.pendingGridCount) {
      throw Refused(n, "a grid's object line without its count line before it");
    }
    const LineNumber count = *pass.pendingGridCount;
    pass.pendingGridCount.reset();
    const std::int32_t rowCount = input_.line(count).value[0];
    if (line.address[2] <= line.address[1]) {
      throw Refused(n, "the grid's row 1 is not after its row 0: a row array runs upwards");
    }
    const Address rowSize = line.address[2] - line.address[1];
    if (rowSize < kSmallestObject || rowSize % 4 != 0) {
      throw Refused(n, "the grid's rows are " + std::to_string(rowSize) +
                           " bytes apart, which no row object can be");
    }
    if (pass.rowSize && *pass.rowSize != rowSize) {
      throw Refused(n, "the grid's rows are " + std::to_string(rowSize) + " bytes apart, not " +
                           std::to_string(*pass.rowSize) + " as in the grids before");
    }
    pass.rowSize = rowSize;
    const auto rows = static_cast<std::size_t>(rowCount);
    if (rows > pass.model.rows_.size()) {
      throw Refused(n, "the grid has more rows than were made before it");
    }
    const auto grid = static_cast<Index>(pass.model.grids_.size());
    Grid made;
    made.address = line.address[0];
    made.rowCount = rowCount;
    made.firstRow = line.address[1];
    made.rowSize = rowSize;
    made.firstRowIndex = static_cast<Index>(pass.model.rows_.size() - rows);
    made.madeAt = count;
    made.addressShownAt = n;
    const Address arraySize = static_cast<Address>(rows) * rowSize;
    if (rows > 0 && arraySize / rowSize != rows) {
      throw Refused(n, "the grid's row array would run past the top of memory");
    }
    ClaimRows(pass, n, grid, made);
    Occupy(pass, n, made.firstRow, std::max<Address>(arraySize, 1), {ObjectKind::RowArray, grid},
           "the grid's row array");
    Occupy(pass, n, made.address, rowSize, {ObjectKind::Grid, grid}, "the grid");
    for (const auto& [address, field] : {std::pair{made.address, &Occupants::liveGrid},
                                         std::pair{made.firstRow, &Occupants::liveRowArray}}) {
      if (const Index alive = Named(pass, address, field); alive != kNone) {
        throw Conflict{n,
                       "a grid is made at " + Hex(address) + ", where the grid made at " +
                           At(pass.model.grids_[alive].madeAt) + " is still alive",
                       {{Suspect::Mode::Force, ChoiceKind::GridDestroyed, alive}}};
      }
    }
    made.reuses = GoneAt(pass, made.address);
    made.rowArrayReuses = GoneAt(pass, made.firstRow);
    if (rows > 0) {
      // Row 0 was made where the array is: what it found there is the array's to reuse.
      std::optional<Earlier> rowZero =
          std::exchange(pass.model.rows_[made.firstRowIndex].reuses, std::nullopt);
      if (!made.rowArrayReuses || (rowZero && made.rowArrayReuses->kind == ObjectKind::Row &&
                                   made.rowArrayReuses->index >= made.firstRowIndex)) {
        made.rowArrayReuses = rowZero;
      }
    }
    pass.model.grids_.push_back(made);
    pass.gridsAlive[rowCount].insert(grid);
    pass.book[made.address].liveGrid = grid;
    pass.book[made.firstRow].liveRowArray = grid;
    Meaning(pass, count) = {grid, kNone, kNone, 0, false};
    Meaning(pass, n) = {grid, kNone, kNone, 0, false};
    if (rows > 0) {
      pass.resizingGrid = grid;
      pass.nextResized = 0;
    }
  }

  // The grid's rows are the last rows made, each at its place in the row array, with no elements.
  static void ClaimRows(Pass& pass, LineNumber n, Index grid, const Grid& made) {
    for (std::int32_t j = 0; j < made.rowCount; ++j) {
      const Index index = made.firstRowIndex + static_cast<Index>(j);
      Row& row = pass.model.rows_[index];
      const std::string which = "row " + std::to_string(j) + " of the grid";
      if (row.address != Offset(made.firstRow, j, made.rowSize)) {
        throw Refused(n, which + " is not where the rows before it were made, one stride apart");
      }
      if (row.grid != kNone || row.blocks.size() != 1 ||
          pass.model.blocks_[row.blocks[0]].length != 0) {
        throw Refused(n, which + " is not a row just made with no elements");
      }
      if (row.destroyedAt) {
        throw Refused(n, which + " was destroyed at " + At(*row.destroyedAt));
      }
      row.grid = grid;
      row.indexInGrid = j;
      pass.ownRowsAlive.erase(index);
      pass.recency.Remove(index);
      pass.space.Remove(row.address, ObjectKind::Row, index);
    }
  }

  void AccessGrid(Pass& pass, LineNumber n, const TraceLine& line) {
    const Address address = line.address[0];
    const std::int32_t index = line.value[0];
    if (!pass.rowSize) {
      throw Refused(n, "a grid's access line before any grid is made");
    }
    const Address firstRow = address - Offset(0, index, *pass.rowSize);
    const Index withTheRow = Named(pass, firstRow, &Occupants::liveRowArray);
    // A recorded access names its grid, which must be the one with this row.
    const Index grid = RecorderNamed(pass, n,
                                     {&Occupants::liveGrid, "a grid", "this access",
                                      "no grid alive there has this row"},
                                     [&](Index named) { return named == withTheRow; })
                           .value_or(withTheRow);
    if (grid == kNone) {
      std::vector<Suspect> suspects;
      std::string what = "no grid alive has a row at " + Hex(address);
      if (const Index gone = Named(pass, firstRow, &Occupants::goneRowArray); gone != kNone) {
        suspects.push_back({Suspect::Mode::Avoid, ChoiceKind::GridDestroyed, gone});
        what += "; the grid made at " + At(pass.model.grids_[gone].madeAt) +
                ", whose row array was there, is taken to be destroyed at " +
                At(pass.model.grids_[gone].destroyedAt.value_or(0));
      }
      throw Conflict{n, what, std::move(suspects)};
    }
    const Grid& accessed = pass.model.grids_[grid];
    const bool assumed = EntangledGrid(pass, grid);
    Meaning(pass, n) = {grid, kNone, kNone, index, assumed};
    pass.lastElement.reset();
    if (Inside(index, accessed.rowCount)) {
      const Index row = accessed.firstRowIndex + static_cast<Index>(index);
      Meaning(pass, n).other = row;
      pass.handedOut = row;
      Reach(pass, row, n);
      pass.recency.MarkTouched(row, n);
    } else {
      pass.lastBad = BadAccess{true, grid, address, index, accessed.rowCount, n, 0};
    }
  }

  // ---- destruction

  void DestroyRow(Pass& pass, LineNumber n) {
    if (pass.resizingGrid != kNone) {
      // A re-size of a grid's rows failed: the rows already made go, last to first, and the grid
      // is never finished.
      Grid& grid = pass.model.grids_[pass.resizingGrid];
      grid.unfinished = true;
      grid.destroyedAt = n;
      EndGrid(pass, pass.resizingGrid, n);
      pass.resizingGrid = kNone;
    }
    Index row = kNone;
    bool assumed = false;
    Index arrayGoes = kNone;
    if (pass.destroyingGrid != kNone) {
      // A grid's rows go right after the grid's own line, the last first.
      const Grid& grid = pass.model.grids_[pass.destroyingGrid];
      row = grid.firstRowIndex + static_cast<Index>(--pass.rowsLeft);
      assumed = grid.destructionAssumed;
      if (pass.rowsLeft == 0) {
        arrayGoes = pass.destroyingGrid;
        ReleaseRowArray(pass, pass.destroyingGrid, n);
        pass.destroyingGrid = kNone;
      }
    } else {
      row = ChooseDestroyed(pass, n, assumed);
      if (pass.ownRowsToGo > 0) {
        --pass.ownRowsToGo;
      }
      const Row& destroyed = pass.model.rows_[row];
      pass.ownRowsAlive.erase(row);
      pass.space.Remove(destroyed.address, ObjectKind::Row, row);
      Gone(pass, destroyed.address, Earlier{ObjectKind::Row, row}, n);
    }
    // A grid's row goes with its grid, whatever is open about the storage it holds; a row on its
    // own that is open goes open.
    const bool storageOpen = EntangledRow(pass, row);
    if (pass.model.rows_[row].grid == kNone) {
      assumed = assumed || storageOpen;
    }
    Row& destroyed = pass.model.rows_[row];
    destroyed.destroyedAt = n;
    destroyed.destructionAssumed = assumed;
    pass.recency.Remove(row);
    if (const auto there = pass.book.find(destroyed.address);
        there != pass.book.end() && there->second.liveRow == row) {
      there->second.liveRow = kNone;
    }
    const Index block = destroyed.blocks.back();
    Release(pass, block, n, assumed || storageOpen);
    Meaning(pass, n) = {row, block, arrayGoes, 0, assumed};
  }

  // The row on its own that a destructor line destroys: the last made, among those no later line
  // shows still in use; one whose address a later line makes another object at before the next
  // row destructor line must go now.
  Index ChooseDestroyed(Pass& pass, LineNumber n, bool& assumed) {
    Found found;
    if (const auto named =
            RecorderNamed(pass, n,
                          {&Occupants::liveRow, "a row", "this destructor line",
                           "no row on its own is alive there"},
                          [&](Index row) { return pass.model.rows_[row].grid == kNone; })) {
      found.passing.push_back(*named);
    } else if (pass.ownRowsAlive.size() > 1) {
      NeedEvidence();
      // Rows that a later line makes another object over must go before it: when as many are
      // due by a line as row destructor lines come before it, this line is one of their last
      // chances.
      const LineNumber runEnd =
          input_.lines() <= kLongestSearchedWhole ? evidence_->EndOfRowDestructorRun(n) : n;
      std::vector<Index> bySoonest;
      std::vector<Index> forced = MustGoNow(pass, n, runEnd, bySoonest);
      if (forced.size() > 1) {
        // Any of them may go first: the last made, as a driver lets rows go.
        std::sort(forced.rbegin(), forced.rend());
        for (const Index row : forced) {
          if (found.passing.size() > kMostLookedAt) {
            found.more = true;
            break;
          }
          found.passing.push_back(row);
          found.entangled = found.entangled || EntangledRow(pass, row);
        }
      } else if (!forced.empty()) {
        found.passing = {forced.front()};
        for (const Index row : forced) {
          found.entangled = found.entangled || EntangledRow(pass, row);
        }
      } else {
        for (auto at = pass.ownRowsAlive.rbegin(); at != pass.ownRowsAlive.rend(); ++at) {
          const Index row = *at;
          if (StorageStillInUse(pass, row, n)) {
            found.entangled = found.entangled || EntangledRow(pass, row);
            continue;
          }
          if (found.passing.size() > kMostLookedAt) {
            found.more = true;
            break;
          }
          found.passing.push_back(row);
          found.entangled = found.entangled || EntangledRow(pass, row);
        }
        OrderByWhatIsShownOfTheirBlocks(pass, n, found.passing);
        PutDueFirst(bySoonest, found.passing);
      }
    } else if (pass.ownRowsAlive.size() == 1) {
      found.passing.push_back(*pass.ownRowsAlive.begin());
    }
    std::vector<Suspect> mend;
    bool keptByStorage = false;
    if (pass.ownRowsAlive.empty()) {
      // A grid destroyed before may have taken fewer of the lines after it as its rows; and one
      // passed over for its rows' storage may have been the one to go, leaving more of the lines
      // after it to its rows.
      BlameEveryGridDestroyed(pass, mend);
      const std::size_t before = mend.size();
      BlameWhatKeptGridsByStorage(pass, n, mend);
      keptByStorage = mend.size() > before;
    }
    const char* const nothing = pass.ownRowsAlive.empty()
                                    ? "a row's destructor line with no row on its own alive"
                                    : "a row's destructor line, but every row on its own alive "
                                      "is shown holding its storage after it";
    if (found.passing.empty() && !pass.ownRowsAlive.empty()) {
      throw Conflict{n, nothing + Tried(pass, found), WhatKeptEveryRowInUse(pass, n)};
    }
    if (found.passing.empty()) {
      // Unless the grids' destructor lines could have taken other numbers of rows, the rows on
      // their own destroyed so far are as many in every reading.
      const bool counted = !keptByStorage && (mend.empty() || !GridRowCountsDiffer(pass));
      Conflict none{n, std::string(nothing), std::move(mend)};
      none.counted = counted;
      throw none;
    }
    NoteRowsNeverShownAgain(pass, found, n);
    found.entangled = found.entangled || pass.anyOpenOwnRow;
    const Index row = Choose(pass, n, ChoiceKind::RowDestroyed, found, assumed, nothing);
    if (assumed) {
      Entangle(pass, found, ChoiceKind::RowDestroyed, n);
    }
    return row;
  }

  // What could mend a row destructor line at line `n` that finds every row on its own alive shown
  // holding its storage after it: a re-size or an access that gave one of them the block a later
  // line shows (another row's, perhaps), or a grid destructor line that took other rows, so that
  // more of the row destructor lines before were a grid's. (A row destructor line before that
  // took another row would have had to take one of these, which a later line shows too.) Named
  // only while the rows are few: beyond that, every choice before is to blame.
  static std::vector<Suspect> WhatKeptEveryRowInUse(const Pass& pass, LineNumber n) {
    std::vector<Suspect> suspects;
    if (pass.ownRowsAlive.size() > kMostLookedAt) {
      return suspects;
    }
    for (const Index row : pass.ownRowsAlive) {
      suspects.push_back({Suspect::Mode::Avoid, ChoiceKind::Resize, row, n});
      suspects.push_back(
          {Suspect::Mode::Avoid, ChoiceKind::Access, pass.model.rows_[row].blocks.back(), n});
    }
    BlameEveryGridDestroyed(pass, suspects);
    return suspects;
  }

  // Orders the rows a row destructor line at line `n` may take, the last made first, by what a
  // later access shows at the address of the block each holds: first a row whose block is shown
  // there at another length (it is given back by then: the row goes, or is re-sized), last a
  // row whose block is shown at the length it has now (it likely keeps that block till then), or
  // whose block no line has shown when later accesses show every such block of its length.
  void OrderByWhatIsShownOfTheirBlocks(const Pass& pass, LineNumber n,
                                       std::vector<Index>& rows) const {
    enum class Likelihood : std::uint8_t { GivesItsBlockBack, Unknown, KeepsItsBlock };
    const auto likelihood = [&](Index row) {
      const Block& held = pass.model.blocks_[pass.model.rows_[row].blocks.back()];
      if (!held.address) {
        return EveryUnshownBlockShownLater(pass, held.length, n) ? Likelihood::KeepsItsBlock
                                                                 : Likelihood::Unknown;
      }
      const LineNumber use = evidence_->NextStorageUse(*held.address, n);
      if (use == 0) {
        return Likelihood::Unknown;
      }
      return input_.line(use).value[1] == held.length ? Likelihood::KeepsItsBlock
                                                      : Likelihood::GivesItsBlockBack;
    };
    std::stable_sort(rows.begin(), rows.end(),
                     [&](Index a, Index b) { return likelihood(a) < likelihood(b); });
  }

  // Whether later accesses show every block of `length` alive after line `n` whose address no
  // line has shown yet, that a driver can reach: a row holding one likely keeps it till then.
  [[nodiscard]] bool EveryUnshownBlockShownLater(const Pass& pass, std::int32_t length,
                                                 LineNumber n) const {
    const auto unshown = pass.unknownBlocks.find(length);
    const auto alive =
        static_cast<std::int64_t>(unshown == pass.unknownBlocks.end() ? 0 : unshown->second.size());
    return alive > 0 && alive <= evidence_->UnshownBlocksShownAfter(length, n);
  }

  // Puts the rows of `rows` that are due (in `bySoonest`, the soonest due first) before the
  // others, the soonest first: a row that must go by a later line has only the row destructor
  // lines until then to go at, and taking the soonest due first leaves the most room for the
  // rest.
  static void PutDueFirst(const std::vector<Index>& bySoonest, std::vector<Index>& rows) {
    if (bySoonest.empty()) {
      return;
    }
    const auto rank = [&](Index row) {
      return static_cast<std::size_t>(std::find(bySoonest.begin(), bySoonest.end(), row) -
                                      bySoonest.begin());
    };
    std::stable_sort(rows.begin(), rows.end(), [&](Index a, Index b) { return rank(a) < rank(b); });
  }

  // A row on its own alive at a row destructor line, and the line it must go before: a later
  // object lies on it, or on the block it holds.
  struct Due {
    Index row = kNone;
    LineNumber before = 0;
    bool byItsBlock = false;  // a re-size before could have given that block back instead
  };

  // The rows on their own that the row destructor line `n`, of a run that ends at `runEnd`, must
  // take one of: those due by the first line before which as many rows are due as row destructor
  // lines come from `n` on; none when no line is that close. More rows due by a line than such
  // lines before it cannot all go: that is said at once (TooManyToGoNow). `bySoonest` gets every
  // row due, the soonest due first, but those a later access shows keeping their blocks for a
  // while yet (KeepsItsBlockTill).
  [[nodiscard]] std::vector<Index> MustGoNow(const Pass& pass, LineNumber n, LineNumber runEnd,
                                             std::vector<Index>& bySoonest) const {
    std::vector<Due> due = DueRows(pass, n, runEnd);
    std::sort(due.begin(), due.end(),
              [](const Due& a, const Due& b) { return a.before < b.before; });
    for (const Due& each : due) {
      if (!KeepsItsBlockTill(pass, each.row, n, each.before)) {
        bySoonest.push_back(each.row);
      }
    }
    std::size_t tight = 0;  // how many rows are due by the first line that leaves no room
    for (std::size_t i = 0; i < due.size(); ++i) {
      if (i + 1 < due.size() && due[i + 1].before == due[i].before) {
        continue;  // the rows due by one line count together
      }
      const std::size_t lines = OwnRowDestroyedBetween(pass, n, due[i].before);
      if (i + 1 > lines) {
        due.resize(i + 1);
        throw TooManyToGoNow(pass, n, due, lines);
      }
      if (i + 1 == lines && tight == 0) {
        tight = i + 1;
      }
    }
    std::vector<Index> rows;
    for (std::size_t k = 0; k < tight; ++k) {
      rows.push_back(due[k].row);
    }
    return rows;
  }

  // Whether a later access, after line `n` and before line `before`, shows the block that row
  // `row` holds at the length it has: the row likely keeps it till then, so however soon it is
  // due, it likely goes after that access, not first.
  [[nodiscard]] bool KeepsItsBlockTill(const Pass& pass, Index row, LineNumber n,
                                       LineNumber before) const {
    const Block& held = pass.model.blocks_[pass.model.rows_[row].blocks.back()];
    if (!held.address) {
      return false;
    }
    const LineNumber use = NextUseOfItsBlock(*held.address, n);
    return use != 0 && use < before && input_.line(use).value[1] == held.length;
  }

  // How many row destructor lines from line `n` on, before line `before`, can destroy a row on
  // its own: not those that a grid destroyed between takes for its rows, as many as the grid
  // alive now or made before `before` with the fewest rows has.
  [[nodiscard]] std::size_t OwnRowDestroyedBetween(const Pass& pass, LineNumber n,
                                                   LineNumber before) const {
    const std::int64_t alive = pass.gridsAlive.empty()
                                   ? std::numeric_limits<std::int64_t>::max()
                                   : std::int64_t{pass.gridsAlive.begin()->first};
    return evidence_->OwnRowDestroyedBetween(
        n, before, evidence_->FewestRowsOfGridsMadeBetween(n, before, alive));
  }

  // The rows on their own alive that objects made after line `runEnd` lie on, each with the
  // line it must go before: the row itself, or the block it holds when no re-size line before
  // the object could have given that block back; in a short trace, also the rows where a later
  // access shows a block, due by the last line that could have made it. The row's own address
  // only, and only objects made before the next row destructor line, in a long trace. Before
  // the last line of a run (and past the next run, in a short trace), only the objects of the
  // next few lines are looked at: some of the rows that must go are as sure a sign as all of
  // them, and a line stays in proportion.
  [[nodiscard]] std::vector<Due> DueRows(const Pass& pass, LineNumber n, LineNumber runEnd) const {
    std::vector<Due> due;
    const auto add = [&](Index row, LineNumber before, bool byItsBlock) {
      if (row == kNone || pass.ownRowsAlive.count(row) == 0) {
        return;
      }
      const auto kept =
          std::find_if(due.begin(), due.end(), [&](const Due& d) { return d.row == row; });
      if (kept == due.end()) {
        due.push_back({row, before, byItsBlock});
      } else if (before < kept->before) {
        *kept = {row, before, byItsBlock};
      }
    };
    const bool byStorage = input_.lines() <= kLongestSearchedWhole;
    const LineNumber next = evidence_->NextRowDestroyed(runEnd);
    const LineNumber soon = n == runEnd ? next : std::min(next, runEnd + kRunLookahead);
    const LineNumber until = byStorage ? std::max(soon, runEnd + kRunLookahead) : soon;
    evidence_->MadeBetween(runEnd, until, [&](Address address, LineNumber made, bool isRow) {
      const auto [row, byItsBlock] = RowUnder(
          pass, n, address, isRow ? pass.rowSize.value_or(kSmallestObject) : 1, made, byStorage);
      add(row, made, byItsBlock);
    });
    if (byStorage) {
      // A block that a later access shows where a row alive now is was made after the row went,
      // by a line no later than the last that could have made it. (Where a block is held now,
      // the access may show that very block.)
      evidence_->StorageOverObjectsMadeBetween(
          runEnd, until, [&](Address address, LineNumber latest) {
            if (const auto there = pass.book.find(address); there != pass.book.end()) {
              add(there->second.liveRow, latest, false);
            }
          });
    }
    return due;
  }
  static constexpr LineNumber kRunLookahead = 64;

  // The row alive at line `n` that an object of `size` bytes made at `address` at line `made`
  // lies on, else the row whose block it lies on when `byStorage` and no re-size line between
  // could have given that block back (and true); kNone when there is none.
  [[nodiscard]] std::pair<Index, bool> RowUnder(const Pass& pass, LineNumber n, Address address,
                                                Address size, LineNumber made,
                                                bool byStorage) const {
    Index row = kNone;
    Index block = kNone;
    if (const auto there = pass.book.find(address); there != pass.book.end()) {
      row = there->second.liveRow;
      block = there->second.heldBlock;
    }
    if (row == kNone && block == kNone) {
      const Address end = address > kMostAddress - size ? kMostAddress : address + size;
      if (const std::pair<Address, Extent>* holding = pass.space.Overlapping(address, end)) {
        if (holding->second.kind == ObjectKind::Row) {
          row = holding->second.index;
        } else if (holding->second.kind == ObjectKind::Block) {
          block = holding->second.index;
        }
      }
    }
    if (row == kNone && byStorage && block != kNone && !evidence_->ResizeBetween(n - 1, made)) {
      return {pass.model.blocks_[block].row, true};
    }
    return {row, false};
  }

  // More rows on their own must go at the row destructor lines from line `n` on than come
  // before the objects made over them: one that stays meets an object. This is said at once, so
  // that the blame falls on the destructor lines before that could have taken them (the
  // conflict where the object is made would name only the rows, while it is these lines that
  // could not take them all).
  static Conflict TooManyToGoNow(const Pass& pass, LineNumber n, const std::vector<Due>& rows,
                                 std::size_t lines) {
    Conflict conflict{
        n,
        std::to_string(rows.size()) + " rows on their own must go at " +
            (lines == 1 ? std::string("this row destructor line")
                        : "the " + std::to_string(lines) + " row destructor lines from this one") +
            ", as later lines make objects where they are or where their blocks "
            "are",
        {}};
    for (const Due& due : rows) {
      conflict.suspects.push_back({Suspect::Mode::Force, ChoiceKind::RowDestroyed, due.row, n});
      if (due.byItsBlock) {
        // A re-size before may have given back the block that a later object lies on.
        conflict.suspects.push_back({Suspect::Mode::Force, ChoiceKind::Resize, due.row, n});
      }
    }
    // A grid destroyed before may have taken fewer of the lines after it as its rows.
    BlameEveryGridDestroyed(pass, conflict.suspects);
    return conflict;
  }

  // The rows on their own alive, for a refusal's message.
  static std::string Tried(const Pass& pass, const Found& /*found*/) {
    std::string text = " (alive: ";
    std::size_t named = 0;
    for (auto at = pass.ownRowsAlive.rbegin(); at != pass.ownRowsAlive.rend() && named < 8;
         ++at, ++named) {
      text += (named > 0 ? ", the row at " : "the row at ") + Hex(pass.model.rows_[*at].address);
    }
    if (pass.ownRowsAlive.size() > named) {
      text += " and " + std::to_string(pass.ownRowsAlive.size() - named) + " more";
    }
    return text + ")";
  }

  // The row destructor lines right after line `n`, and whether the trace ends among them.
  std::pair<std::int64_t, bool> Following(LineNumber n) {
    std::int64_t following = 0;
    for (LineNumber next = n + 1;; ++next) {
      if (!input_.Reach(next)) {
        return {following, true};
      }
      const LineKind kind = input_.kind(next);
      if (kind == LineKind::RowDestroyed) {
        ++following;
      } else if (kind != LineKind::Other) {
        return {following, false};
      }
    }
  }

  // Puts first, the soonest due first, the grids of `grids` whose own address or row array's a
  // line after line `n` shows: each must be gone by then.
  void FirstWhatMustGoSoonest(const Pass& pass, LineNumber n, std::vector<Index>& grids) const {
    std::vector<std::pair<LineNumber, Index>> due;
    due.reserve(grids.size());
    for (const Index grid : grids) {
      const Grid& candidate = pass.model.grids_[grid];
      due.emplace_back(std::min(evidence_->GoneByForLaterLines(candidate.address, n),
                                evidence_->GoneByForLaterLines(candidate.firstRow, n)),
                       grid);
    }
    std::stable_sort(due.begin(), due.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t at = 0; at < due.size(); ++at) {
      grids[at] = due[at].second;
    }
  }

  // How many grids of at most `rows` rows are alive.
  [[nodiscard]] static std::int64_t GridsAliveOfAtMost(const Pass& pass, std::int64_t rows) {
    std::int64_t alive = 0;
    for (auto each = pass.gridsAlive.begin(); each != pass.gridsAlive.end() && each->first <= rows;
         ++each) {
      alive += static_cast<std::int64_t>(each->second.size());
    }
    return alive;
  }

  // Whether grid destructor line `n` of pass `pass` could have taken `grid`: as many row
  // destructor lines after it as the grid has rows, and as many rows on their own alive then as
  // the lines left over.
  [[nodiscard]] bool FitsDestruction(const Pass& pass, const Grid& grid, LineNumber n) const {
    const auto [following, endsAmongThem] = const_cast<Resolver*>(this)->Following(n);
    const std::int64_t rows = grid.rowCount;
    if (rows > following) {
      return endsAmongThem && pass.cutTrace;
    }
    return following - rows <= OwnRowsAliveAt(pass, n);
  }

  // How many rows on their own were alive when grid destructor line `n` came in pass `pass`
  // (which went past it); as many as are alive now if it did not come.
  [[nodiscard]] static std::int64_t OwnRowsAliveAt(const Pass& pass, LineNumber n) {
    const auto& noted = pass.ownRowsAtGridDestroyed;
    const auto at = std::lower_bound(noted.begin(), noted.end(), n,
                                     [](const std::pair<LineNumber, std::int64_t>& each,
                                        LineNumber line) { return each.first < line; });
    return at != noted.end() && at->first == n
               ? at->second
               : static_cast<std::int64_t>(pass.ownRowsAlive.size());
  }

  void DestroyGrid(Pass& pass, LineNumber n) {
    if (pass.destroyingGrid != kNone) {
      throw Refused(n, "a grid's destructor line before the last grid's rows are destroyed");
    }
    pass.ownRowsAtGridDestroyed.emplace_back(n,
                                             static_cast<std::int64_t>(pass.ownRowsAlive.size()));
    const auto [following, endsAmongThem] = Following(n);
    Found found;
    std::size_t alive = 0;
    for (const auto& [rows, grids] : pass.gridsAlive) {
      alive += grids.size();
    }
    if (const auto named = RecorderNamed(
            pass, n,
            {&Occupants::liveGrid, "a grid", "this destructor line", "no grid is alive there"})) {
      found.passing.push_back(*named);
    } else {
      if (alive > 1) {
        NeedEvidence();
      }
      const auto ownAlive = static_cast<std::int64_t>(pass.ownRowsAlive.size());
      // A grid whose address or row array a later line makes another object at before the next
      // grid destructor line must go now: this line is its last chance.
      Index forced = kNone;
      if (alive > 1) {
        evidence_->MadeBetween(
            n, evidence_->NextGridDestroyed(n), [&](Address address, LineNumber, bool) {
              const auto there = pass.book.find(address);
              if (there == pass.book.end() || forced != kNone) {
                return;
              }
              forced = there->second.liveGrid != kNone ? there->second.liveGrid
                                                       : there->second.liveRowArray;
            });
      }
      std::vector<Index> passing;
      for (auto at = pass.gridsAlive.begin(); at != pass.gridsAlive.end(); ++at) {
        const std::int64_t rows = at->first;
        const bool fits = rows <= following && following - rows <= ownAlive;
        const bool cut = rows > following && endsAmongThem && pass.cutTrace;
        if (!fits && !cut) {
          continue;
        }
        std::size_t taken = 0;
        for (auto grid = at->second.rbegin(); grid != at->second.rend(); ++grid) {
          if (alive > 1 && GridStillInUse(pass, *grid, n)) {
            // Ruled out by what its rows hold (not by a later access to it): as open as that is.
            found.entangled = found.entangled || EntangledGrid(pass, *grid);
            NoteKeptByStorage(pass, *grid);
            const Grid& ruledOut = pass.model.grids_[*grid];
            const bool usedItself = evidence_->GridUsedAfter(ruledOut.firstRow, n);
            for (std::int32_t j = 0; j < ruledOut.rowCount && !found.entangled && !usedItself;
                 ++j) {
              found.entangled = EntangledRow(pass, ruledOut.firstRowIndex + static_cast<Index>(j));
            }
            continue;
          }
          if (taken++ > kMostLookedAt) {
            found.more = true;
            break;
          }
          passing.push_back(*grid);
        }
      }
      // The last made first, but a grid of few rows last when later grid destructor lines, with
      // no more row destructor lines after them than it has rows, need every grid alive of as
      // few rows (one right before another destroys a grid of no rows); and first of all a grid
      // whose own address or row array's a later line shows, an object made there or storage
      // reached there, the soonest due first: it must be gone by then.
      std::sort(passing.rbegin(), passing.rend());
      if (evidence_ && passing.size() > 1) {
        // Worked out again only for another row count: the candidates mostly share one.
        std::optional<std::pair<std::int64_t, bool>> last;
        std::stable_partition(passing.begin(), passing.end(), [&](Index grid) {
          const std::int64_t rows = pass.model.grids_[grid].rowCount;
          if (!last || last->first != rows) {
            last.emplace(rows, GridsAliveOfAtMost(pass, rows) >
                                   evidence_->GridsOfAtMostNeededAfter(n, rows));
          }
          return last->second;
        });
        FirstWhatMustGoSoonest(pass, n, passing);
      }
      if (passing.size() > kMostLookedAt + 1) {
        passing.resize(kMostLookedAt + 1);
        found.more = true;
      }
      if (forced != kNone && std::find(passing.begin(), passing.end(), forced) != passing.end()) {
        passing = {forced};
        found.more = false;
      }
      for (const Index grid : passing) {
        found.entangled = found.entangled || EntangledGrid(pass, grid);
      }
      found.passing = std::move(passing);
    }
    if (found.passing.empty()) {
      std::vector<Suspect> mend;
      BlameEveryGridDestroyed(pass, mend);
      BlameWhatKeptGridsByStorage(pass, n, mend);
      if (endsAmongThem && !pass.cutTrace) {
        needsRelaxing_ = true;
      }
      Conflict none{n,
                    alive == 0 ? "a grid's destructor line with no grid alive to destroy"
                               : "a grid's destructor line, but no grid alive has as few rows as "
                                 "the " +
                                     std::to_string(following) +
                                     " row destructor lines after it (with the rows on their "
                                     "own alive), or is not used after it",
                    mend};
      none.counted = alive == 0 && mend.empty();
      throw none;
    }
    if (evidence_ && found.passing.size() > 1 && !found.more) {
      const std::int32_t rows = pass.model.grids_[found.passing.front()].rowCount;
      found.alike = std::all_of(found.passing.begin(), found.passing.end(), [&](Index g) {
        const Grid& candidate = pass.model.grids_[g];
        const Address gridEnd = candidate.address + candidate.rowSize;
        const Address arrayEnd =
            candidate.firstRow +
            std::max<Address>(static_cast<Address>(candidate.rowCount) * candidate.rowSize, 1);
        if (candidate.rowCount != rows || gridEnd <= candidate.address ||
            arrayEnd <= candidate.firstRow ||
            evidence_->MentionedWithin(candidate.address, gridEnd, n) ||
            evidence_->MentionedWithin(candidate.firstRow, arrayEnd, n) ||
            evidence_->GridUsedAfter(candidate.firstRow, n)) {
          return false;
        }
        for (std::int32_t j = 0; j < candidate.rowCount; ++j) {
          const Row& row = pass.model.rows_[candidate.firstRowIndex + static_cast<Index>(j)];
          const Block& held = pass.model.blocks_[row.blocks.back()];
          const Address heldEnd =
              held.address.value_or(0) +
              std::max<Address>(static_cast<Address>(held.length) * kElementSize, 1);
          if (!held.address || heldEnd <= *held.address ||
              evidence_->MentionedWithin(*held.address, heldEnd, n)) {
            return false;
          }
        }
        return true;
      });
    }
    bool assumed = false;
    found.entangled = found.entangled || pass.anyOpenGrid;
    const Index grid = Choose(pass, n, ChoiceKind::GridDestroyed, found, assumed,
                              "a grid's destructor line with no grid left to try");
    if (assumed) {
      Entangle(pass, found, ChoiceKind::GridDestroyed, n);
    }
    assumed = assumed || EntangledGrid(pass, grid);
    if (assumed && !pass.ownRowsAlive.empty()) {
      // Another grid, of another row count, may have gone here in another reading, leaving
      // another number of the lines after it to rows on their own: which of those go, and when,
      // is as open.
      RaiseBound(pass.ownRowsOpened, pass.entangledOwnRowsBelow, pass.model.rows_.size(), n);
      pass.anyOpenOwnRow = true;
      pass.anyOpenRow = true;
    }
    Grid& destroyed = pass.model.grids_[grid];
    destroyed.destroyedAt = n;
    destroyed.destructionAssumed = assumed;
    pass.ownRowsToGo = std::max<std::int64_t>(0, following - destroyed.rowCount);
    EndGrid(pass, grid, n);
    Meaning(pass, n) = {grid, kNone, kNone, 0, assumed};
  }

  // Whether later lines show the grid, or one of its rows' storage, still in use after `n`.
  [[nodiscard]] bool GridStillInUse(const Pass& pass, Index grid, LineNumber n) const {
    const Grid& candidate = pass.model.grids_[grid];
    if (evidence_->GridUsedAfter(candidate.firstRow, n)) {
      return true;
    }
    for (std::int32_t j = 0; j < candidate.rowCount; ++j) {
      if (StorageStillInUse(pass, candidate.firstRowIndex + static_cast<Index>(j), n)) {
        return true;
      }
    }
    return false;
  }

  // Notes that a grid destructor line passed grid `grid` over for the storage its rows hold.
  static void NoteKeptByStorage(Pass& pass, Index grid) {
    if (pass.keptByStorage.size() <= grid) {
      pass.keptByStorage.resize(pass.model.grids_.size());
    }
    if (!pass.keptByStorage[grid]) {
      pass.keptByStorage[grid] = true;
      pass.gridsKeptByStorage.push_back(grid);
    }
  }

  // The grid is gone; its rows go next, and with the last of them its row array.
  static void EndGrid(Pass& pass, Index grid, LineNumber n) {
    const Grid& ended = pass.model.grids_[grid];
    pass.gridsAlive[ended.rowCount].erase(grid);
    if (pass.gridsAlive[ended.rowCount].empty()) {
      pass.gridsAlive.erase(ended.rowCount);
    }
    Occupants& at = pass.book[ended.address];
    at.liveGrid = kNone;
    Gone(pass, ended.address, Earlier{ObjectKind::Grid, grid}, n);
    pass.space.Remove(ended.address, ObjectKind::Grid, grid);
    Occupants& array = pass.book[ended.firstRow];
    array.liveRowArray = kNone;
    array.goneRowArray = grid;
    if (ended.rowCount == 0) {
      ReleaseRowArray(pass, grid, n);
    } else {
      pass.destroyingGrid = grid;
      pass.rowsLeft = ended.rowCount;
    }
  }

  static void ReleaseRowArray(Pass& pass, Index grid, LineNumber n) {
    Grid& released = pass.model.grids_[grid];
    released.rowArrayReleasedAt = n;
    Gone(pass, released.firstRow, Earlier{ObjectKind::RowArray, grid}, n);
    pass.space.Remove(released.firstRow, ObjectKind::RowArray, grid);
  }

  static void Stop(Pass& pass, LineNumber n, const std::optional<BadAccess>& bad) {
    if (!bad) {
      throw Refused(n, "the out-of-range message without a bad index right before it");
    }
    pass.model.stop_ = *bad;
    pass.model.stop_->stopLine = n;
    pass.stopped = true;
  }

  // ---- the driver's values

  void Written(Pass& pass, LineNumber n) {
    if (pass.pendingWrite && pass.lastElement) {
      const auto [block, element] = *pass.lastElement;
      const std::int32_t value = input_.line(*pass.pendingWrite).value[2];
      pass.model.blocks_[block].values.push_back(
          {n, element, value, true, pass.lastElementAssumed, false});
      Meaning(pass, *pass.pendingWrite) = {kNone, block, kNone, element, pass.lastElementAssumed};
      Meaning(pass, n) = {kNone, block, kNone, element, pass.lastElementAssumed};
    }
    pass.pendingWrite.reset();
  }

  // A value read back (a value different from the one stored is no contradiction: a write
  // through a kept reference prints nothing). The value is taken as read, of the element that
  // the access right before it reached when that is the element its label, arr[row][element],
  // names; else of the last element of that name an access reached (the driver read it into a
  // value or a reference it kept); else of the element the access right before it reached; else
  // of none. Only the first is settled by the trace. The label's row counts only for an access
  // through a grid's operator[] (g[k][p]): a row the driver holds has no index but its label's.
  void ReadBack(Pass& pass, LineNumber n, const TraceLine& line) {
    const std::int32_t labelRow = line.value[0];
    const std::int32_t labelElement = line.value[1];
    const auto named = [&](const RecentElements::Reached& reached) {
      const Block& block = pass.model.blocks_[reached.block];
      return reached.element == labelElement && !block.releasedAt &&
             (!reached.throughGrid || pass.model.rows_[block.row].indexInGrid == labelRow);
    };
    // The access right before, which is the newest one kept.
    const std::optional<RecentElements::Reached> before =
        pass.lastElement && pass.lastKind == LineKind::RowAccess
            ? pass.recentElements.Latest([](const RecentElements::Reached&) { return true; })
            : std::nullopt;
    std::optional<RecentElements::Reached> read;
    ReadFrom from = ReadFrom::AccessBefore;
    if (before && named(*before)) {
      read = before;
    } else if (const auto kept = pass.recentElements.Latest(named)) {
      read = kept;
      from = ReadFrom::KeptByLabel;
    } else if (before) {
      read = before;
      from = ReadFrom::AccessAgainstLabel;
    } else {
      return;
    }
    const bool assumed = read->assumed || from != ReadFrom::AccessBefore;
    if (from == ReadFrom::AccessBefore || !OlderThanShown(pass, *read)) {
      pass.model.blocks_[read->block].values.push_back(
          {n, read->element, line.value[2], false, assumed, false});
    }
    Meaning(pass, n) = {kNone, read->block, kNone, read->element, assumed, from};
  }

  // Whether a value the driver kept from the access `read` may be older than what the element is
  // known to hold now: the trace has shown a value there since that access (a store, say), or a
  // recorder watches the element. Such a value is not taken as the element's. Only the latest
  // values are looked at; one further back counts as shown.
  [[nodiscard]] bool OlderThanShown(const Pass& pass, const RecentElements::Reached& read) const {
    if (recording_ != nullptr) {
      return true;
    }
    const ValueList& values = pass.model.blocks_[read.block].values;
    constexpr std::size_t kMostLooked = 64;
    for (std::size_t i = values.size(), looked = 0; i-- > 0 && values[i].line > read.line;
         ++looked) {
      if (looked == kMostLooked || values[i].element == read.element) {
        return true;
      }
    }
    return false;
  }

  // What a recorder saw of the elements at line `n`.
  void Recorded(Pass& pass, LineNumber n) const {
    const RecordedLine* recorded = RecordedAt(n);
    if (recorded == nullptr) {
      return;
    }
    FreshStorageRecorded(pass);
    for (const ElementValue& seen : recorded->values) {
      const Index block = Named(pass, seen.block, &Occupants::heldBlock);
      if (block == kNone || !Inside(seen.element, pass.model.blocks_[block].length)) {
        continue;  // storage the trace does not show held
      }
      ValueList& values = pass.model.blocks_[block].values;
      if (!values.empty() && values.back().line == n && values.back().element == seen.element) {
        values.back().value = seen.value;  // the driver's line said so too
        continue;
      }
      values.push_back({n, seen.element, seen.value, false, false, true});
    }
  }

  // A recorder notes what changes in memory from one line to the next, starting from fresh storage,
  // whose every element MakeArray value-initialises to 0: each block made holds 0 in each of its
  // elements from its making line, as far as a picture shows elements one by one. A re-size's
  // block is made only once the line after its count line has said it is no row's constructor,
  // so the zeros go before whatever is known of the block already.
  static void FreshStorageRecorded(Pass& pass) {
    for (; pass.freshRecorded < pass.model.blocks_.size(); ++pass.freshRecorded) {
      Block& block = pass.model.blocks_[pass.freshRecorded];
      const std::int32_t shown = std::min(block.length, kMostRecordedElements);
      std::vector<ValueSeen> zeros;
      zeros.reserve(static_cast<std::size_t>(std::max(shown, 0)));
      for (std::int32_t element = 0; element < shown; ++element) {
        zeros.push_back({block.madeAt, element, 0, false, false, true});
      }
      block.values.insert(block.values.begin(), zeros.begin(), zeros.end());
    }
  }

  // ---- the end

  static void Finish(Pass& pass) {
    for (Index row = 0; row < pass.model.rows_.size(); ++row) {
      if (pass.model.rows_[row].grid == kNone) {
        pass.model.rowsOnTheirOwn_.push_back(row);
      }
    }
    // The bounds only rise: the first time one rose past an object is when it became open.
    const auto opened = [](const std::vector<std::pair<LineNumber, Index>>& events, Index object,
                           LineNumber& open) {
      const auto first = std::upper_bound(
          events.begin(), events.end(), object,
          [](Index at, const std::pair<LineNumber, Index>& event) { return at < event.second; });
      if (first != events.end()) {
        open = open == 0 ? first->first : std::min(open, first->first);
      }
    };
    for (Index row = 0; row < pass.model.rows_.size(); ++row) {
      Row& made = pass.model.rows_[row];
      opened(pass.rowsOpened, row, made.openFrom);
      if (made.grid == kNone) {
        opened(pass.ownRowsOpened, row, made.openFrom);
      }
    }
    for (Index grid = 0; grid < pass.model.grids_.size(); ++grid) {
      Grid& made = pass.model.grids_[grid];
      opened(pass.gridsOpened, grid, made.openFrom);
      // A grid's rows live as long as it does.
      for (std::int32_t j = 0; made.openFrom != 0 && j < made.rowCount; ++j) {
        LineNumber& open = pass.model.rows_[made.firstRowIndex + static_cast<Index>(j)].openFrom;
        open = open == 0 ? made.openFrom : std::min(open, made.openFrom);
      }
    }
  }

  TraceInput& input_;
  std::optional<LineNumber> through_;
  bool keepMeanings_;
  bool keepMomentsMeaning_;
  LineNumber meaningOf_;  // the moment's line, whose meaning alone is kept; 0: none
  const Recording* recording_;
  const Pins* pins_;
  std::int64_t checkLimit_ = 0;   // a Check's budget; 0 when reading
  std::int64_t spent_ = 0;        // lines gone through by the searches (a Check's, together)
  std::int64_t spentBefore_ = 0;  // by the searches of this reading that found none
  bool unsure_ = false;           // a Check that could not tell: out of budget
  bool searchGaveUp_ = false;     // the last search ended for want of a reading
  bool relaxed_ = false;  // Run found only a reading that breaks the rules a driver keeps to
  // The choices taken, in the order of the lines: in blocks rather than in one array, as a long
  // trace takes a choice at many of its lines, and a vector that doubles holds the old log and
  // the new one at once, at the end of the reading when the most else is held.
  std::deque<Decision> decisions_;
  bool learning_ = false;   // backjumping keeps nogoods
  std::int64_t share_ = 1;  // of the whole budget, for the search under way
  // What backjumping has learnt: by the line and kind of a choice and a candidate of it, the
  // choices before it for which that candidate fails there.
  std::map<std::tuple<LineNumber, ChoiceKind, Index>, std::vector<Nogood>> nogoods_;
  std::vector<TakenNow> takenNow_;
  std::uint32_t passNumber_ = 0;

  std::optional<Evidence> evidence_;  // what later lines show, once a choice needs it
  bool needsRelaxing_ = false;        // a conflict that a relaxed reading might mend
  Order order_ = Order::ByConflicts;
  bool refusedForGood_ = false;  // a conflict no choice could mend
};

namespace {

// SETTLING. The search marks a line open when more than one object passes every check of that
// line; some of those are ruled out only through other choices. For a trace this short, each open
// line is tried with every other object of its kind alive then, by a search of the whole trace:
// a line that no other object can be read into means its object in every reading, and is read
// again pinned to it, so that only lines that are truly open are marked, with what depends on
// them. A check that cannot tell (out of its budget) leaves the line open.
constexpr LineNumber kLongestSettled = 4000;
static_assert(kLongestSettled <= Resolver::kLongestSearchedWhole,
              "a check searches choice by choice, which only a trace this short may");
// How many lines those checks may go through together, all their passes counted: a few dozen
// passes over the trace, and more for a short one, so that settling costs about what reading
// does (a tenth of a second at most).
std::int64_t SettlingBudget(LineNumber lines) { return 64 * std::int64_t{lines} + (1 << 16); }

// The object an open line was taken to mean, by its address, and the other objects of its kind
// alive before it, which it could have meant.
struct OpenLine {
  Address chosen = 0;
  std::vector<Address> others;
};

template <typename List, typename Kept>
std::vector<Address> AliveBefore(const List& list, LineNumber n, Address chosen, Kept kept) {
  std::vector<Address> alive;
  for (const auto& object : list) {
    if (object.addressShownAt < n && !TraceModel::Gone(object.destroyedAt, n - 1) &&
        object.address != chosen && kept(object)) {
      alive.push_back(object.address);
    }
  }
  return alive;
}

std::optional<OpenLine> OpenLineAt(const TraceModel& model, const TraceInput& input, LineNumber n) {
  const LineMeaning& meaning = model.meaning(n);
  if (!meaning.assumed || meaning.object == kNone) {
    return std::nullopt;
  }
  const auto any = [](const auto& /*object*/) { return true; };
  switch (input.kind(n)) {
    case LineKind::RowCount:
    case LineKind::RowAccess: {
      const Address chosen = model.rows()[meaning.object].address;
      return OpenLine{chosen, AliveBefore(model.rows(), n, chosen, any)};
    }
    case LineKind::RowDestroyed: {
      // A grid's rows go with it, in order: what is open of them is open of its destructor line.
      if (model.rows()[meaning.object].grid != kNone) {
        return std::nullopt;
      }
      const Address chosen = model.rows()[meaning.object].address;
      return OpenLine{chosen, AliveBefore(model.rows(), n, chosen,
                                          [](const Row& row) { return row.grid == kNone; })};
    }
    case LineKind::GridDestroyed: {
      const Address chosen = model.grids()[meaning.object].address;
      return OpenLine{chosen, AliveBefore(model.grids(), n, chosen, any)};
    }
    default:
      return std::nullopt;
  }
}

// The open lines of `model` that no other object can be read into, pinned to their objects, in
// the order of the lines, up to the first that another object can be read into. Each is checked
// with the lines settled before it pinned too: they mean their objects in every reading, so the
// objects alive at the line are the same in every reading, and trying each of them misses none.
// After a line that is truly open that no longer holds (an object gone in one reading is alive in
// another), and every later line that names no object of its kind is open with it anyway.
Pins SettledLines(const TraceModel& model, TraceInput& input, LineNumber through) {
  Pins pins;
  std::int64_t allowance = SettlingBudget(model.lines());
  for (LineNumber n = 1; n <= std::min(through, model.lines()); ++n) {
    const std::optional<OpenLine> open = OpenLineAt(model, input, n);
    if (!open) {
      continue;
    }
    for (const Address other : open->others) {
      if (allowance <= 0) {
        return pins;  // the lines left stay open
      }
      Pins tried = pins;
      tried[n] = other;
      if (Resolver::Check(input, tried, allowance) != Outcome::Refuted) {
        return pins;
      }
    }
    pins.emplace(n, open->chosen);
  }
  return pins;
}

}  // namespace

TraceModel TraceModel::Read(TraceInput& input, std::optional<LineNumber> through, Keep keep,
                            std::shared_ptr<const Recording> recording) {
  // A recorded run has nothing open; a trace short enough to settle is read with what each line
  // meant, which settling needs.
  const bool settle = recording == nullptr && !input.Reach(kLongestSettled + 1);
  // Without a moment asked for, the whole input is read, and the moment shown then is known from
  // the kinds of its lines alone.
  std::optional<LineNumber> latestWithTheMost;
  if (!through) {
    input.ReadAll();
    latestWithTheMost = MomentWithTheMostAlive(input, input.lines());
  }
  const LineNumber momentsLine = through ? *through : *latestWithTheMost;
  Resolver first(input, through, settle ? Keep::ObjectsAndMeanings : keep, recording.get(), nullptr,
                 momentsLine);
  TraceModel model = first.Run();
  // A check searches the readings that count: a trace that only a reading that breaks the rules
  // fits is left as it was read.
  if (settle && !first.Relaxed() && model.AnythingOpen()) {
    if (const Pins pins = SettledLines(model, input, through.value_or(model.lines()));
        !pins.empty()) {
      // The reading already found has every pin, so this reads; should it not, the reading
      // without them stands, with more of it marked than need be.
      try {
        model = Resolver(input, through, keep, nullptr, &pins, momentsLine).Run();
      } catch (const TraceError&) {
      }
    }
  }
  model.defaultMoment_ = latestWithTheMost && model.lines_ == input.lines()
                             ? *latestWithTheMost
                             : MomentWithTheMostAlive(input, model.lines_);
  if (keep != Keep::ObjectsAndMeanings && model.meaningsKept()) {
    // Settling kept every line's.
    model.KeepOnlyTheMeaningOf(keep == Keep::Objects ? 0 : momentsLine);
  }
  model.breaksARule_ = first.Relaxed();
  model.recording_ = std::move(recording);
  return model;
}

void TraceModel::KeepOnlyTheMeaningOf(LineNumber line) {
  if (line < 1 || line > lines_) {
    meanings_ = {};
    return;
  }
  const LineMeaning kept = meaning(line);
  meanings_.assign(1, kept);
  firstMeaning_ = line;
}

Index TraceModel::BlockAt(Index row, LineNumber moment) const {
  const std::size_t made = BlocksTakenBy(row, moment);
  return rows_[row].blocks[made == 0 ? 0 : made - 1];
}

std::size_t TraceModel::BlocksTakenBy(Index row, LineNumber moment) const {
  const IndexList& blocks = rows_[row].blocks;
  return static_cast<std::size_t>(
      std::upper_bound(blocks.begin(), blocks.end(), moment,
                       [&](LineNumber at, Index block) { return at < blocks_[block].madeAt; }) -
      blocks.begin());
}

bool TraceModel::AddressShown(Index block, LineNumber moment) const {
  return blocks_[block].address && blocks_[block].addressShownAt <= moment;
}

bool TraceModel::GridAddressShown(Index grid, LineNumber moment) const {
  return grids_[grid].addressShownAt <= moment;
}

bool TraceModel::RowArrayAddressShown(Index grid, LineNumber moment) const {
  return RowArrayShownAt(grid) <= moment;
}

LineNumber TraceModel::RowArrayShownAt(Index grid) const {
  const Grid& made = grids_[grid];
  return made.rowCount > 0 ? rows_[made.firstRowIndex].addressShownAt : made.addressShownAt;
}

bool TraceModel::RowAddressShown(Index row, LineNumber moment) const {
  return rows_[row].addressShownAt <= moment;
}

IndexList& IndexList::operator=(const IndexList& other) {
  if (this == &other) {
    return *this;
  }
  size_ = other.size_;
  first_ = other.first_;
  heap_.reset();
  if (other.size_ > 1) {
    std::size_t room = 2;
    while (room < other.size_) {
      room *= 2;
    }
    heap_ = std::make_unique<Index[]>(room);
    std::copy(other.begin(), other.end(), heap_.get());
  }
  return *this;
}

void IndexList::push_back(Index index) {
  if (size_ == 0) {
    first_ = index;
  } else {
    // The room is the least power of two that holds size_: full when size_ is one.
    if (size_ == 1 || (size_ & (size_ - 1)) == 0) {
      std::unique_ptr<Index[]> grown = std::make_unique<Index[]>(2 * std::size_t{size_});
      std::copy(begin(), end(), grown.get());
      heap_ = std::move(grown);
    }
    heap_[size_] = index;
  }
  ++size_;
}

std::map<std::int32_t, std::int32_t> TraceModel::ValuesAt(Index block, LineNumber moment) const {
  std::map<std::int32_t, std::int32_t> values;
  for (const ValueSeen& seen : blocks_[block].values) {
    if (seen.line > moment) {
      break;
    }
    values[seen.element] = seen.value;
  }
  return values;
}

std::optional<BadAccess> TraceModel::StopAt(LineNumber moment) const {
  if (stop_ && stop_->line <= moment) {
    return stop_;
  }
  return std::nullopt;
}

void Assumptions::Add(LineNumber from, Unsettled why) {
  // Never more than kMost: each kind of reason is added at most once.
  std::size_t at = count_++;
  for (; at > 0 && list_[at - 1].from > from; --at) {
    list_[at] = list_[at - 1];
  }
  list_[at] = Assumption{from, why};
}

Assumptions Assumptions::By(LineNumber moment) const {
  Assumptions holding;
  for (const Assumption& assumption : *this) {
    if (assumption.from <= moment) {
      holding.Add(assumption.from, assumption.why);
    }
  }
  return holding;
}

bool TraceModel::AnythingOpen() const {
  for (Index g = 0; g < grids_.size(); ++g) {
    if (!GridAssumptions(g).empty()) {
      return true;
    }
  }
  for (Index r = 0; r < rows_.size(); ++r) {
    if (!RowAssumptions(r).empty()) {
      return true;
    }
  }
  for (Index b = 0; b < blocks_.size(); ++b) {
    if (!BlockAssumptions(b).empty()) {
      return true;
    }
  }
  return false;
}

namespace {

// What is open of a grid or a row: which one its destructor line destroyed, and what became of it
// from a line on that could have meant it.
template <typename Object>
Assumptions Open(const Object& made) {
  Assumptions assumptions;
  if (made.destructionAssumed && made.destroyedAt) {
    assumptions.Add(*made.destroyedAt, Unsettled::WhichWasDestroyed);
  }
  if (made.openFrom != 0) {
    assumptions.Add(made.openFrom, Unsettled::WhatBecameOfIt);
  }
  return assumptions;
}

}  // namespace

// The line that ended what lived at an address before (which `reuses` names), when that line is
// open: what an object reuses is then open with it, from the line that shows its address. What
// the earlier object itself reuses does not count: a long chain of objects at one address is
// looked at one step back.
std::optional<LineNumber> TraceModel::OpenEnd(const std::optional<Earlier>& earlier) const {
  if (!earlier) {
    return std::nullopt;
  }
  std::optional<LineNumber> ended;
  Assumptions open;
  switch (earlier->kind) {
    case ObjectKind::Grid:
      ended = grids_[earlier->index].destroyedAt;
      open = Open(grids_[earlier->index]);
      break;
    case ObjectKind::RowArray:
      ended = grids_[earlier->index].rowArrayReleasedAt;
      open = Open(grids_[earlier->index]);
      break;
    case ObjectKind::Row:
      ended = rows_[earlier->index].destroyedAt;
      open = Open(rows_[earlier->index]);
      break;
    case ObjectKind::Block:
      ended = blocks_[earlier->index].releasedAt;
      open = OwnBlockAssumptions(earlier->index);
      break;
  }
  if (!ended || open.By(*ended).empty()) {
    return std::nullopt;
  }
  return ended;
}

Assumptions TraceModel::GridAssumptions(Index grid) const {
  Assumptions assumptions = Open(grids_[grid]);
  const Grid& made = grids_[grid];
  if (OpenEnd(made.reuses) || OpenEnd(made.rowArrayReuses)) {
    assumptions.Add(made.addressShownAt, Unsettled::WhatWasThereBefore);
  }
  return assumptions;
}

Assumptions TraceModel::RowAssumptions(Index row) const {
  Assumptions assumptions = Open(rows_[row]);
  if (OpenEnd(rows_[row].reuses)) {
    assumptions.Add(rows_[row].addressShownAt, Unsettled::WhatWasThereBefore);
  }
  return assumptions;
}

Assumptions TraceModel::OwnBlockAssumptions(Index block) const {
  const Block& made = blocks_[block];
  Assumptions assumptions;
  if (made.rowAssumed) {
    assumptions.Add(made.madeAt, Unsettled::WhichRowTookIt);
  }
  if (made.addressAssumed && made.address) {
    assumptions.Add(made.addressShownAt, Unsettled::WhichBlockWasShown);
  }
  if (made.releaseAssumed && made.releasedAt) {
    assumptions.Add(*made.releasedAt, Unsettled::WhenGivenBack);
  }
  const auto* const reached = std::find_if(made.values.begin(), made.values.end(),
                                           [](const ValueSeen& seen) { return seen.assumed; });
  if (reached != made.values.end()) {
    assumptions.Add(reached->line, Unsettled::WhereValuesWent);
  }
  // What becomes of its row from then on becomes of it, unless it was given back before: which
  // line gave it back, and what went into it.
  if (const LineNumber open = rows_[made.row].openFrom;
      open != 0 && (!made.releasedAt || *made.releasedAt >= open)) {
    assumptions.Add(std::max(open, made.madeAt), Unsettled::WhatBecameOfIt);
  }
  return assumptions;
}

Assumptions TraceModel::BlockAssumptions(Index block) const {
  Assumptions assumptions = OwnBlockAssumptions(block);
  const Block& made = blocks_[block];
  if (made.address && OpenEnd(made.reuses)) {
    assumptions.Add(made.addressShownAt, Unsettled::WhatWasThereBefore);
  }
  return assumptions;
}

namespace {

template <typename List, typename MadeAt>
std::size_t MadeBy(const List& list, LineNumber moment, MadeAt madeAt) {
  return static_cast<std::size_t>(
      std::upper_bound(list.begin(), list.end(), moment,
                       [&](LineNumber at, const auto& item) { return at < madeAt(item); }) -
      list.begin());
}

}  // namespace

std::size_t TraceModel::GridsMadeBy(LineNumber moment) const {
  return MadeBy(grids_, moment, [](const Grid& grid) { return grid.madeAt; });
}
std::size_t TraceModel::RowsMadeBy(LineNumber moment) const {
  return MadeBy(rows_, moment, [](const Row& row) { return row.madeAt; });
}
std::size_t TraceModel::RowsOnTheirOwnMadeBy(LineNumber moment) const {
  return MadeBy(rowsOnTheirOwn_, moment, [&](Index row) { return rows_[row].madeAt; });
}
std::size_t TraceModel::BlocksMadeBy(LineNumber moment) const {
  return MadeBy(blocks_, moment, [](const Block& block) { return block.madeAt; });
}

}  // namespace trace

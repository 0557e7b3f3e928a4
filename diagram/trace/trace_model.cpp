#include "trace_model.h"

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

namespace trace {
namespace {

// Where element or row `index` of an array at `first` lies, wrapping as the traced classes do.
Address Offset(Address first, std::int32_t index, Address size) {
  return first + static_cast<Address>(static_cast<std::int64_t>(index)) * size;
}

bool Inside(std::int32_t index, std::int32_t length) { return index >= 0 && index < length; }

// How many likely objects a line that names none is matched against, the likeliest first. A
// learner's driver touches few objects between two lines; the bound keeps every line's work small
// however many objects are alive.
constexpr std::size_t kMostCandidates = 8;

std::string At(LineNumber line) { return "line " + std::to_string(line); }

enum class DecisionKind : std::uint8_t { Row, Grid };

// A line that named no object, and the objects it could have meant, the likeliest first.
struct Decision {
  LineNumber line = 0;
  std::array<Index, kMostCandidates> candidates{};
  std::uint8_t count = 0;
  std::uint8_t chosen = 0;
  std::uint8_t open = 0;  // the candidates first in the list that no later line shows in use
  DecisionKind kind = DecisionKind::Row;
  bool firstSettled = false;  // the first candidate is the one meant, unless ruled out
};

// A line that does not fit the meanings taken so far. An earlier choice among `suspects` (or
// among every object of the kind, when `suspects` is empty) might make it fit.
struct Conflict {
  LineNumber line = 0;
  std::string what;
  DecisionKind kind = DecisionKind::Row;
  std::vector<Index> suspects;
  // The line can be read another way, less likely, when no earlier choice makes it fit.
  bool otherReading = false;
};

// Where later lines show objects still in use: built once, from the whole input, when a line that
// names no object has more than one candidate.
class Evidence {
 public:
  explicit Evidence(const TraceInput& input) {
    std::optional<Address> rowSize;
    for (LineNumber n = 1; n <= input.lines(); ++n) {
      const LineKind kind = input.kind(n);
      if (kind != LineKind::RowCount && kind != LineKind::GridObject &&
          kind != LineKind::GridAccess && kind != LineKind::RowAccess) {
        continue;
      }
      const TraceLine line = input.line(n);
      switch (line.kind) {
        case LineKind::RowCount:
          counts_.push_back(n);
          break;
        case LineKind::GridObject:
          rowSize = rowSize.value_or(line.address[2] - line.address[1]);
          gridsMade_.push_back({line.address[1], n});
          break;
        case LineKind::GridAccess:
          if (rowSize) {
            gridUses_.push_back({line.address[0] - Offset(0, line.value[0], *rowSize), n});
          }
          break;
        case LineKind::RowAccess:
          storageUses_.push_back({line.address[0] - Offset(0, line.value[0], kElementSize), n});
          break;
        default:
          break;
      }
    }
    for (Lines* lines : {&gridsMade_, &gridUses_, &storageUses_}) {
      std::sort(lines->begin(), lines->end());
    }
  }

  // Whether the grid with its row array at `firstRow` is used after line `after`, before any
  // other grid is made there: then it was still alive after that line.
  [[nodiscard]] bool GridUsedAfter(Address firstRow, LineNumber after) const {
    const LineNumber use = Next(gridUses_, firstRow, after);
    const LineNumber made = Next(gridsMade_, firstRow, after);
    return use != 0 && (made == 0 || use < made);
  }

  // Whether the storage at `start` is used after line `after` and before the next count line:
  // no new block could be made there in between, so the block there was still held.
  [[nodiscard]] bool StorageUsedAfter(Address start, LineNumber after) const {
    const LineNumber use = Next(storageUses_, start, after);
    if (use == 0) {
      return false;
    }
    const auto count = std::upper_bound(counts_.begin(), counts_.end(), after);
    return count == counts_.end() || use < *count;
  }

 private:
  // Lines by the address they show, sorted by address and then by line.
  using Lines = std::vector<std::pair<Address, LineNumber>>;

  // The first line in `lines` at `key` after `after`, or 0.
  static LineNumber Next(const Lines& lines, Address key, LineNumber after) {
    const auto next = std::upper_bound(lines.begin(), lines.end(), std::make_pair(key, after));
    return next != lines.end() && next->first == key ? next->second : 0;
  }

  std::vector<LineNumber> counts_;
  Lines gridsMade_;
  Lines gridUses_;
  Lines storageUses_;
};

// Objects alive, in the order they were made, for taking candidates from either end. An object
// that goes is not taken out at once: the list skips it, and drops it once it reaches an end, so
// each object costs one entry and is dropped once.
class LiveList {
 public:
  void Add(Index item) { items_.push_back(item); }
  void Clear() {
    items_.clear();
    head_ = 0;
  }

  // Up to `count` of the live items (as `alive` tells) from the newest end, then from the oldest.
  template <typename Alive>
  void Ends(std::size_t count, Alive alive, std::vector<Index>& into) {
    while (items_.size() > head_ && !alive(items_.back())) {
      items_.pop_back();
    }
    while (head_ < items_.size() && !alive(items_[head_])) {
      ++head_;
    }
    const std::size_t end = items_.size();
    std::size_t taken = 0;
    for (std::size_t i = end, looked = 0; i > head_ && taken < count && looked < kMostLooked;
         --i, ++looked) {
      if (alive(items_[i - 1])) {
        Take(items_[i - 1], into, taken);
      }
    }
    taken = 0;
    for (std::size_t i = head_, looked = 0; i < end && taken < count && looked < kMostLooked;
         ++i, ++looked) {
      if (alive(items_[i])) {
        Take(items_[i], into, taken);
      }
    }
  }

 private:
  // How far into the list from each end a search looks past objects that went in between.
  static constexpr std::size_t kMostLooked = 64;

  static void Take(Index item, std::vector<Index>& into, std::size_t& taken) {
    if (into.size() < kMostCandidates && std::find(into.begin(), into.end(), item) == into.end()) {
      into.push_back(item);
      ++taken;
    }
  }

  std::vector<Index> items_;
  std::size_t head_ = 0;  // the items before it are gone
};

}  // namespace

// Works out what every line meant. One pass over the lines takes the likeliest meaning wherever a
// line names no object; a line that then does not fit sends it back to the latest such choice
// that could be to blame, to take the next likeliest, and the lines are gone through again. The
// passes are bounded, so a trace that fits no meaning is refused in time proportional to it.
class Resolver {
 public:
  Resolver(TraceInput& input, std::optional<LineNumber> through, TraceModel::Keep keep)
      : input_(input),
        through_(through),
        keepMeanings_(keep == TraceModel::Keep::ObjectsAndMeanings) {}

  TraceModel Run() {
    input_.Reach(1);  // an empty input is refused here
    std::int64_t budget = 0;
    for (;;) {
      try {
        Pass(budget);
        Finish();
        return std::move(model_);
      } catch (const Conflict& conflict) {
        const bool revised = Revise(conflict) ||
                             (conflict.otherReading && otherReading_.insert(conflict.line).second);
        if (!revised || budget > Budget()) {
          throw TraceError(conflict.line, conflict.what);
        }
      }
    }
  }

 private:
  // How many lines all passes together may go through: a few dozen passes over the trace. A
  // trace that fits no meaning is refused in time proportional to its length, however short.
  [[nodiscard]] std::int64_t Budget() const { return 64 * input_.lines() + 4096; }

  // Moves the latest choice that could be to blame on to its next candidate. False when there is
  // none left to try.
  bool Revise(const Conflict& conflict) {
    decisions_.resize(cursor_);  // only the choices this pass has taken
    const std::optional<std::size_t> blamed = Blamed(conflict.kind, conflict.suspects);
    if (!blamed) {
      return false;
    }
    ++decisions_[*blamed].chosen;
    decisions_.resize(*blamed + 1);
    return true;
  }

  // The latest choice taken on this pass, of `kind`, with candidates left to try, that could have
  // been of one of `suspects` (of any object, when there are none).
  [[nodiscard]] std::optional<std::size_t> Blamed(DecisionKind kind,
                                                  const std::vector<Index>& suspects) const {
    for (std::size_t d = std::min(cursor_, decisions_.size()); d-- > 0;) {
      const Decision& decision = decisions_[d];
      if (decision.kind != kind || decision.chosen + 1 >= decision.count) {
        continue;
      }
      const Index* const first = decision.candidates.data();
      const Index* const last = first + decision.count;
      const bool suspected =
          suspects.empty() || std::any_of(suspects.begin(), suspects.end(), [&](Index suspect) {
            return std::find(first, last, suspect) != last;
          });
      if (suspected) {
        return d;
      }
    }
    return std::nullopt;
  }

  void Pass(std::int64_t& budget) {
    Reset();
    // Room taken once for as many objects as the input could make: each takes at least two
    // lines. Growing step by step would hold the old and the new copy at once; room that is not
    // used is never touched, so it costs no memory.
    const std::size_t lines = input_.expectedLines();
    if (keepMeanings_) {
      model_.meanings_.reserve(lines);
    }
    model_.rows_.reserve(lines / 2);
    model_.blocks_.reserve(lines);
    model_.grids_.reserve(lines / 2);
    for (LineNumber n = 1;; ++n) {
      if (!input_.Reach(n)) {
        model_.readToTheEnd_ = true;
        return;
      }
      // Rows just made may be a grid's, which its count line would say.
      if (through_ && n > *through_ && decisions_.empty() && !pendingRowCount_ && !lastBad_ &&
          !pendingGridCount_ && lastKind_ != LineKind::RowObject) {
        return;  // everything up to the moment asked for is settled
      }
      ++budget;
      model_.lines_ = n;
      if (keepMeanings_) {
        model_.meanings_.emplace_back();
      }
      if (input_.kind(n) != LineKind::Other) {  // the driver's own output changes nothing
        Step(n, input_.line(n));
        lastKind_ = input_.kind(n);
      }
    }
  }

  void Reset() {
    model_ = TraceModel();
    cursor_ = 0;
    liveGrids_.Clear();
    book_.clear();
    liveRowsOnTheirOwn_.Clear();
    unknownHeld_.clear();
    recentRows_.clear();
    entangledRows_.clear();
    entangledGrids_.clear();
    rowsOnTheirOwnAlive_ = 0;
    pendingRowCount_.reset();
    pendingGridCount_.reset();
    resizingGrid_ = kNone;
    nextResized_ = 0;
    destroyingGrid_ = kNone;
    rowsLeft_ = 0;
    handedOutRow_ = kNone;
    countHandedOut_ = kNone;
    pendingWrite_.reset();
    lastElement_.reset();
    lastBad_.reset();
    rowSize_.reset();
    stopped_ = false;
    lastKind_ = LineKind::Other;
  }

  LineMeaning& Meaning(LineNumber line) {
    if (!keepMeanings_) {
      return scratch_;  // written and never read
    }
    return model_.meanings_[static_cast<std::size_t>(line - 1)];
  }

  // ---- one line

  void Step(LineNumber n, const TraceLine& line) {
    // A count line is a row being made when the row's object line follows it, a re-size otherwise.
    if (pendingRowCount_ && line.kind != LineKind::RowObject) {
      const LineNumber count = *pendingRowCount_;
      pendingRowCount_.reset();
      Resize(count, input_.line(count).value[0], countHandedOut_);
    }
    if (pendingGridCount_ && line.kind != LineKind::GridObject) {
      throw Fact(*pendingGridCount_, "a grid's count line without its object line after it");
    }
    if (stopped_ && line.kind != LineKind::RowDestroyed && line.kind != LineKind::GridDestroyed) {
      // After the stop only static objects are destroyed, as the process exits.
      throw Fact(n, "a trace line after the out-of-range stop");
    }
    const Index handedOut = std::exchange(handedOutRow_, kNone);
    const std::optional<BadAccess> bad = std::exchange(lastBad_, std::nullopt);
    if (resizingGrid_ != kNone && line.kind != LineKind::RowCount &&
        line.kind != LineKind::RowDestroyed) {
      throw Fact(n, "the rows of the grid made at " + At(model_.grids_[resizingGrid_].madeAt) +
                        " should be re-sized first");
    }
    switch (line.kind) {
      case LineKind::RowCount:
        CountRow(n, line, handedOut);
        break;
      case LineKind::RowObject:
        MakeRow(n, line);
        break;
      case LineKind::GridCount:
        if (line.value[0] < 0) {
          throw Fact(n, "a grid cannot have a negative number of rows");
        }
        pendingGridCount_ = n;
        break;
      case LineKind::GridObject:
        MakeGrid(n, line);
        break;
      case LineKind::RowAccess:
        AccessRow(n, line, handedOut);
        break;
      case LineKind::GridAccess:
        AccessGrid(n, line);
        break;
      case LineKind::RowDestroyed:
        DestroyRow(n);
        break;
      case LineKind::GridDestroyed:
        DestroyGrid(n);
        break;
      case LineKind::OutOfRange:
        Stop(n, bad);
        break;
      case LineKind::DriverWrite:
        pendingWrite_ = n;
        lastElement_.reset();
        break;
      case LineKind::DriverWritten:
        Written(n);
        break;
      case LineKind::DriverRead:
        ReadBack(n, line);
        break;
      case LineKind::DriverRule:
      case LineKind::DriverReadBreak:
      case LineKind::Other:
        break;
    }
  }

  // A line that contradicts what the trace itself says; no choice could make it fit.
  static TraceError Fact(LineNumber line, const std::string& what) { return {line, what}; }

  // ---- choices

  // The candidate taken for a line that names no object: the likeliest of those that later lines
  // do not show still in use (`stillInUse`). Records the choice when there was one to make, and on
  // a later pass takes the choice recorded then. `assumed` says whether the trace left it open.
  // `firstIsSettled`: the first candidate is the one meant unless a later line rules it out.
  template <typename StillInUse>
  Index Choose(LineNumber line, DecisionKind kind, std::vector<Index> candidates,
               StillInUse stillInUse, bool& assumed, bool firstIsSettled = false) {
    if (candidates.size() == 1) {
      assumed = false;
      return candidates[0];
    }
    if (candidates.size() > kMostCandidates) {
      candidates.resize(kMostCandidates);  // the likeliest first: the rest are never tried
    }
    if (cursor_ == decisions_.size()) {
      if (!evidence_) {
        input_.ReadAll();
        evidence_.emplace(input_);
      }
      const bool firstSettled = firstIsSettled && !stillInUse(candidates[0]);
      // Candidates still in use go last, keeping their order.
      const auto inUse = std::stable_partition(candidates.begin(), candidates.end(),
                                               [&](Index c) { return !stillInUse(c); });
      Decision made;
      made.line = line;
      made.kind = kind;
      made.firstSettled = firstSettled;
      made.count = static_cast<std::uint8_t>(candidates.size());
      made.open = static_cast<std::uint8_t>(inUse - candidates.begin());
      std::copy(candidates.begin(), candidates.end(), made.candidates.begin());
      decisions_.push_back(made);
    }
    const Decision& taken = decisions_[cursor_++];
    // Candidates before the one taken have been ruled out by later lines; of those after it, the
    // ones no later line shows in use could have been meant as well.
    const std::size_t left =
        taken.open > taken.chosen ? taken.open - taken.chosen : taken.count - taken.chosen;
    assumed = left > 1 && !(taken.firstSettled && taken.chosen == 0);
    if (assumed) {
      for (std::size_t c = taken.chosen; c < taken.chosen + left; ++c) {
        Entangle(kind, taken.candidates.at(c));
      }
    }
    return taken.candidates.at(taken.chosen);
  }

  static bool NeverInUse(Index /*candidate*/) { return false; }

  // Whether later lines show the row still holding the storage it holds now.
  [[nodiscard]] bool StorageStillInUse(Index row, LineNumber after) const {
    const Block& current = model_.blocks_[model_.rows_[row].blocks.back()];
    return current.address && evidence_->StorageUsedAfter(*current.address, after);
  }

  // Up to kMostCandidates of the rows on their own alive, from both ends: the last made first,
  // then the first made (a learner who deletes in the order of making).
  void RowsOnTheirOwn(std::vector<Index>& candidates) {
    liveRowsOnTheirOwn_.Ends(
        kMostCandidates / 2,
        [&](Index r) { return !model_.rows_[r].destroyedAt && model_.rows_[r].grid == kNone; },
        candidates);
  }

  void Touch(Index row) {
    const auto found = std::find(recentRows_.begin(), recentRows_.end(), row);
    if (found != recentRows_.end()) {
      recentRows_.erase(found);
    } else if (recentRows_.size() == kMostCandidates) {
      recentRows_.pop_back();
    }
    recentRows_.insert(recentRows_.begin(), row);
  }

  [[nodiscard]] bool Alive(Index row) const { return !model_.rows_[row].destroyedAt; }

  // An object among the candidates of a choice the trace left open: whatever later lines say of
  // it alone depends on that choice, so it is as much assumed.
  void Entangle(DecisionKind kind, Index object) {
    std::vector<bool>& entangled = kind == DecisionKind::Row ? entangledRows_ : entangledGrids_;
    if (entangled.size() <= object) {
      entangled.resize(std::size_t{object} + 1);
    }
    entangled[object] = true;
  }
  [[nodiscard]] bool Entangled(DecisionKind kind, Index object) const {
    const std::vector<bool>& entangled =
        kind == DecisionKind::Row ? entangledRows_ : entangledGrids_;
    return object < entangled.size() && entangled[object];
  }

  static void AddCandidate(std::vector<Index>& candidates, Index candidate) {
    if (candidates.size() < kMostCandidates &&
        std::find(candidates.begin(), candidates.end(), candidate) == candidates.end()) {
      candidates.push_back(candidate);
    }
  }

  // ---- rows

  void CountRow(LineNumber n, const TraceLine& line, Index handedOut) {
    if (line.value[0] < 0) {
      throw Fact(n, "a row cannot have a negative length");
    }
    if (resizingGrid_ != kNone) {
      Resize(n, line.value[0], kNone);
    } else {
      pendingRowCount_ = n;
      countHandedOut_ = handedOut;
    }
  }

  void MakeRow(LineNumber n, const TraceLine& line) {
    if (!pendingRowCount_) {
      throw Fact(n, "a row's object line without its count line before it");
    }
    const LineNumber count = *pendingRowCount_;
    pendingRowCount_.reset();
    const Address address = line.address[0];
    if (const Index alive = Lookup(address, &Occupants::liveRow); alive != kNone) {
      throw Conflict{n,
                     "a row is made at " + Hex(address) + ", where the row made at " +
                         At(model_.rows_[alive].madeAt) + " is still alive",
                     DecisionKind::Row,
                     {alive}};
    }
    const auto row = static_cast<Index>(model_.rows_.size());
    Row made;
    made.address = address;
    made.madeAt = count;
    made.addressShownAt = n;
    made.reuses = TakeEarlier(address);
    model_.rows_.push_back(made);
    const Index block = NewBlock(row, input_.line(count).value[0], count, false);
    LearnAddress(block, line.address[1], n);
    liveRowsOnTheirOwn_.Add(row);
    ++rowsOnTheirOwnAlive_;
    book_[address].liveRow = row;
    Touch(row);
    Meaning(count) = {row, block, kNone, 0, false};
    Meaning(n) = {row, block, kNone, 0, false};
  }

  void Resize(LineNumber n, std::int32_t length, Index handedOut) {
    Index row = kNone;
    bool assumed = false;
    if (resizingGrid_ != kNone) {
      // While a grid is made, its rows are re-sized in order.
      const Grid& grid = model_.grids_[resizingGrid_];
      row = grid.firstRowIndex + static_cast<Index>(nextResized_++);
      if (nextResized_ == grid.rowCount) {
        resizingGrid_ = kNone;
      }
    } else {
      row = ChooseResized(n, handedOut, assumed);
      assumed = assumed || Entangled(DecisionKind::Row, row);
    }
    Row& resized = model_.rows_[row];
    const Index old = resized.blocks.back();
    Release(old, n);
    const Index block = NewBlock(row, length, n, assumed);
    Touch(row);
    Meaning(n) = {row, block, old, 0, assumed};
  }

  // The row a re-size line names none of: the row the grid just handed out (g[2].Setlen(6)),
  // then the rows touched last, then the rows on their own made last.
  Index ChooseResized(LineNumber n, Index handedOutRow, bool& assumed) {
    std::vector<Index> candidates;
    const bool handedOut = handedOutRow != kNone && Alive(handedOutRow);
    if (handedOut) {
      AddCandidate(candidates, handedOutRow);
    }
    for (const Index row : recentRows_) {
      if (Alive(row)) {
        AddCandidate(candidates, row);
      }
    }
    RowsOnTheirOwn(candidates);
    if (candidates.empty()) {
      throw Conflict{n, "a re-size line with no row alive to re-size", DecisionKind::Row, {}};
    }
    // The row that the line before handed out is the one re-sized (g[2].Setlen(6)).
    return Choose(
        n, DecisionKind::Row, std::move(candidates),
        [&](Index c) { return StorageStillInUse(c, n); }, assumed, handedOut);
  }

  void AccessRow(LineNumber n, const TraceLine& line, Index handedOut) {
    const Address address = line.address[0];
    const std::int32_t index = line.value[0];
    const std::int32_t length = line.value[1];
    const Address start = address - Offset(0, index, kElementSize);
    bool assumed = false;
    Index row = kNone;
    if (handedOut != kNone && Fits(handedOut, start, length)) {
      row = handedOut;
    } else if (handedOut != kNone && otherReading_.count(n) == 0 &&
               Blamed(DecisionKind::Row, {handedOut})) {
      // The row the grid just handed out is the one accessed, unless no earlier choice can make it
      // fit: only then is it another row, reached through a reference kept from before.
      throw Conflict{n,
                     "the row the grid handed out on the line before does not fit this access",
                     DecisionKind::Row,
                     {handedOut},
                     true};
    } else {
      row = RowForAccess(n, start, length, handedOut, assumed);
    }
    const Index block = model_.rows_[row].blocks.back();
    LearnAddress(block, start, n);
    if (assumed) {
      model_.blocks_[block].addressAssumed = true;
    }
    Touch(row);
    Meaning(n) = {row, block, kNone, index, assumed};
    lastElement_.reset();
    if (Inside(index, length)) {
      lastElement_.emplace(block, index);
    } else {
      lastBad_ = BadAccess{false, row, address, index, length, n, 0};
    }
  }

  // Whether an access to storage at `start` of `length` elements can be to `row`.
  [[nodiscard]] bool Fits(Index row, Address start, std::int32_t length) const {
    const Block& current = model_.blocks_[model_.rows_[row].blocks.back()];
    if (!Alive(row) || current.length != length) {
      return false;
    }
    if (current.address) {
      return *current.address == start;
    }
    return Lookup(start, &Occupants::heldBlock) == kNone;
  }

  // The row an access line names none of, found by its storage: the row holding the block at that
  // address, or else one of the rows whose storage the trace has not shown yet and has that length.
  Index RowForAccess(LineNumber n, Address start, std::int32_t length, Index handedOut,
                     bool& assumed) {
    if (const Index held = Lookup(start, &Occupants::heldBlock); held != kNone) {
      const Block& block = model_.blocks_[held];
      if (block.length != length) {
        throw Conflict{n,
                       "the access says the row has " + std::to_string(length) +
                           " elements, but its storage at " + Hex(start) + " has " +
                           std::to_string(block.length),
                       DecisionKind::Row,
                       {}};
      }
      return block.row;
    }
    std::vector<Index> candidates;
    const auto unknown = unknownHeld_.find(length);
    if (unknown != unknownHeld_.end()) {
      for (const Index row : recentRows_) {
        if (Alive(row) && unknown->second.count(model_.rows_[row].blocks.back()) > 0) {
          AddCandidate(candidates, row);
        }
      }
      for (auto block = unknown->second.rbegin();
           block != unknown->second.rend() && candidates.size() < kMostCandidates; ++block) {
        AddCandidate(candidates, model_.blocks_[*block].row);
      }
    }
    if (candidates.empty()) {
      std::vector<Index> suspects;
      if (handedOut != kNone) {
        suspects.push_back(handedOut);
      }
      if (const std::optional<Earlier> gone = GoneAt(start);
          gone && gone->kind == ObjectKind::Block) {
        suspects.push_back(model_.blocks_[gone->index].row);
      }
      throw Conflict{n, "no row alive fits this access", DecisionKind::Row, suspects};
    }
    return Choose(n, DecisionKind::Row, std::move(candidates), NeverInUse, assumed);
  }

  // ---- blocks

  Index NewBlock(Index row, std::int32_t length, LineNumber line, bool assumed) {
    const auto index = static_cast<Index>(model_.blocks_.size());
    Block block;
    block.row = row;
    block.length = length;
    block.madeAt = line;
    block.rowAssumed = assumed;
    model_.blocks_.push_back(std::move(block));
    model_.rows_[row].blocks.push_back(index);
    unknownHeld_[length].insert(index);
    return index;
  }

  // The block's address, as line `line` shows it.
  void LearnAddress(Index index, Address address, LineNumber line) {
    Block& block = model_.blocks_[index];
    if (block.address) {
      if (*block.address != address) {
        throw Conflict{line,
                       "the element address does not lie in the row's storage",
                       DecisionKind::Row,
                       {block.row}};
      }
      return;
    }
    if (const Index held = Lookup(address, &Occupants::heldBlock); held != kNone) {
      throw Conflict{line,
                     "two blocks held at once at " + Hex(address) + ", one of them since " +
                         At(model_.blocks_[held].madeAt),
                     DecisionKind::Row,
                     {model_.blocks_[held].row, block.row}};
    }
    if (const std::optional<Earlier> gone = GoneAt(address)) {
      if (gone->kind == ObjectKind::Block &&
          model_.blocks_[gone->index].releasedAt.value_or(0) > block.madeAt) {
        throw Conflict{
            line,
            "a block at " + Hex(address) + " is taken before the block there is given back",
            DecisionKind::Row,
            {model_.blocks_[gone->index].row, block.row}};
      }
      block.reuses = gone;
    }
    block.address = address;
    block.addressShownAt = line;
    unknownHeld_[block.length].erase(index);
    book_[address].heldBlock = index;
  }

  void Release(Index index, LineNumber line) {
    Block& block = model_.blocks_[index];
    block.releasedAt = line;
    if (block.address) {
      Occupants& there = book_[*block.address];
      there.heldBlock = kNone;
      there.gone = Earlier{ObjectKind::Block, index};
    } else {
      unknownHeld_[block.length].erase(index);
    }
  }

  // What was given back at `address` before, if anything; an object made there now reuses it.
  [[nodiscard]] std::optional<Earlier> TakeEarlier(Address address) const {
    return GoneAt(address);
  }

  // ---- grids

  void MakeGrid(LineNumber n, const TraceLine& line) {
    if (!pendingGridCount_) {
      throw Fact(n, "a grid's object line without its count line before it");
    }
    const LineNumber count = *pendingGridCount_;
    pendingGridCount_.reset();
    const std::int32_t rowCount = input_.line(count).value[0];
    const Address rowSize = line.address[2] - line.address[1];
    if (rowSize_ && *rowSize_ != rowSize) {
      throw Fact(n, "the grid's rows are " + std::to_string(rowSize) + " bytes apart, not " +
                        std::to_string(*rowSize_) + " as in the grids before");
    }
    rowSize_ = rowSize;
    const auto rows = static_cast<std::size_t>(rowCount);
    if (rows > model_.rows_.size()) {
      throw Fact(n, "the grid has more rows than were made before it");
    }
    const auto grid = static_cast<Index>(model_.grids_.size());
    Grid made;
    made.address = line.address[0];
    made.rowCount = rowCount;
    made.firstRow = line.address[1];
    made.rowSize = rowSize;
    made.firstRowIndex = static_cast<Index>(model_.rows_.size() - rows);
    made.madeAt = count;
    made.addressShownAt = n;
    for (const auto& [address, field] : {std::pair{made.address, &Occupants::liveGrid},
                                         std::pair{made.firstRow, &Occupants::liveRowArray}}) {
      if (const Index alive = Lookup(address, field); alive != kNone) {
        throw Conflict{n,
                       "a grid is made at " + Hex(address) + ", where the grid made at " +
                           At(model_.grids_[alive].madeAt) + " is still alive",
                       DecisionKind::Grid,
                       {alive}};
      }
    }
    ClaimRows(n, grid, made);
    made.reuses = TakeEarlier(made.address);
    made.rowArrayReuses = TakeEarlier(made.firstRow);
    if (rows > 0) {
      // Row 0 was made where the array is: what it found there is the array's to reuse.
      std::optional<Earlier> rowZero =
          std::exchange(model_.rows_[made.firstRowIndex].reuses, std::nullopt);
      if (!made.rowArrayReuses) {
        made.rowArrayReuses = rowZero;
      }
    }
    model_.grids_.push_back(made);
    liveGrids_.Add(grid);
    book_[made.address].liveGrid = grid;
    book_[made.firstRow].liveRowArray = grid;
    Meaning(count) = {grid, kNone, kNone, 0, false};
    Meaning(n) = {grid, kNone, kNone, 0, false};
    if (rows > 0) {
      resizingGrid_ = grid;
      nextResized_ = 0;
    }
  }

  // The grid's rows are the last rows made, each at its place in the row array, with no elements.
  void ClaimRows(LineNumber n, Index grid, const Grid& made) {
    for (std::int32_t j = 0; j < made.rowCount; ++j) {
      const Index index = made.firstRowIndex + static_cast<Index>(j);
      Row& row = model_.rows_[index];
      const std::string which = "row " + std::to_string(j) + " of the grid";
      if (row.address != Offset(made.firstRow, j, made.rowSize)) {
        throw Fact(n, which + " is not where the rows before it were made");
      }
      if (row.grid != kNone || row.blocks.size() != 1 ||
          model_.blocks_[row.blocks[0]].length != 0) {
        throw Fact(n, which + " is not a row just made with no elements");
      }
      if (row.destroyedAt) {
        throw Conflict{
            n, which + " was destroyed at " + At(*row.destroyedAt), DecisionKind::Row, {index}};
      }
      row.grid = grid;
      --rowsOnTheirOwnAlive_;
      row.indexInGrid = j;
    }
  }

  void AccessGrid(LineNumber n, const TraceLine& line) {
    const Address address = line.address[0];
    const std::int32_t index = line.value[0];
    if (!rowSize_) {
      throw Fact(n, "a grid's access line before any grid is made");
    }
    const Address firstRow = address - Offset(0, index, *rowSize_);
    const Index grid = Lookup(firstRow, &Occupants::liveRowArray);
    if (grid == kNone) {
      std::vector<Index> suspects;
      if (const Index gone = Lookup(firstRow, &Occupants::goneRowArray); gone != kNone) {
        suspects.push_back(gone);
      }
      throw Conflict{n, "no grid alive has a row at this address", DecisionKind::Grid, suspects};
    }
    const Grid& accessed = model_.grids_[grid];
    Meaning(n) = {grid, kNone, kNone, index, false};
    lastElement_.reset();
    if (Inside(index, accessed.rowCount)) {
      const Index row = accessed.firstRowIndex + static_cast<Index>(index);
      Meaning(n).other = row;
      handedOutRow_ = row;
      Touch(row);
    } else {
      lastBad_ = BadAccess{true, grid, address, index, accessed.rowCount, n, 0};
    }
  }

  // ---- destruction

  void DestroyRow(LineNumber n) {
    if (resizingGrid_ != kNone) {
      // A re-size of a grid's rows failed: the rows already made go, last to first, and the grid
      // is never finished.
      Grid& grid = model_.grids_[resizingGrid_];
      grid.unfinished = true;
      grid.destroyedAt = n;
      EndGrid(resizingGrid_, n);
      resizingGrid_ = kNone;
    }
    Index row = kNone;
    bool assumed = false;
    Index arrayGoes = kNone;
    if (destroyingGrid_ != kNone) {
      // A grid's rows go right after the grid's own line, the last first.
      const Grid& grid = model_.grids_[destroyingGrid_];
      row = grid.firstRowIndex + static_cast<Index>(--rowsLeft_);
      assumed = grid.destructionAssumed;
      if (rowsLeft_ == 0) {
        arrayGoes = destroyingGrid_;
        ReleaseRowArray(destroyingGrid_, n);
        destroyingGrid_ = kNone;
      }
    } else {
      std::vector<Index> candidates;
      RowsOnTheirOwn(candidates);
      if (candidates.empty()) {
        throw Conflict{
            n, "a row's destructor line with no row alive to destroy", DecisionKind::Grid, {}};
      }
      row = Choose(
          n, DecisionKind::Row, std::move(candidates),
          [&](Index c) { return StorageStillInUse(c, n); }, assumed);
      assumed = assumed || Entangled(DecisionKind::Row, row);
      --rowsOnTheirOwnAlive_;
      if (model_.rows_[row].grid == kNone) {
        book_[model_.rows_[row].address].gone = Earlier{ObjectKind::Row, row};
      }
    }
    Row& destroyed = model_.rows_[row];
    destroyed.destroyedAt = n;
    destroyed.destructionAssumed = assumed;
    if (Occupants* there = Find(destroyed.address)) {
      there->liveRow = kNone;
    }
    const Index block = destroyed.blocks.back();
    Release(block, n);
    Meaning(n) = {row, block, arrayGoes, 0, assumed};
  }

  void DestroyGrid(LineNumber n) {
    if (destroyingGrid_ != kNone) {
      throw Fact(n, "a grid's destructor line before the last grid's rows are destroyed");
    }
    // The grid's rows' lines follow its own: the grid destroyed has no more rows than there are
    // row destructor lines right after this one (unless the trace ends among them).
    std::int64_t following = 0;
    bool endsAmongThem = false;
    for (LineNumber next = n + 1;; ++next) {
      if (!input_.Reach(next)) {
        endsAmongThem = true;
        break;
      }
      const LineKind kind = input_.kind(next);
      if (kind == LineKind::RowDestroyed) {
        ++following;
      } else if (kind != LineKind::Other) {
        break;
      }
    }
    std::vector<Index> candidates;
    std::vector<Index> ends;
    liveGrids_.Ends(
        kMostCandidates / 2, [&](Index g) { return !model_.grids_[g].destroyedAt; }, ends);
    for (const Index grid : ends) {
      // The lines after the grid's rows' are rows on their own, which must be there to go.
      const std::int64_t rows = model_.grids_[grid].rowCount;
      if (endsAmongThem || (rows <= following && following - rows <= rowsOnTheirOwnAlive_)) {
        candidates.push_back(grid);
      }
    }
    if (candidates.empty()) {
      throw Conflict{n,
                     ends.empty() ? "a grid's destructor line with no grid alive to destroy"
                                  : "a grid's destructor line, but no grid alive has as few "
                                    "rows as the row destructor lines after it",
                     DecisionKind::Grid,
                     {}};
    }
    bool assumed = false;
    const Index grid = Choose(
        n, DecisionKind::Grid, std::move(candidates),
        [&](Index c) { return evidence_->GridUsedAfter(model_.grids_[c].firstRow, n); }, assumed);
    assumed = assumed || Entangled(DecisionKind::Grid, grid);
    Grid& destroyed = model_.grids_[grid];
    destroyed.destroyedAt = n;
    destroyed.destructionAssumed = assumed;
    EndGrid(grid, n);
    Meaning(n) = {grid, kNone, kNone, 0, assumed};
  }

  // The grid is gone; its rows go next, and with the last of them its row array.
  void EndGrid(Index grid, LineNumber n) {
    const Grid& ended = model_.grids_[grid];
    Occupants& at = book_[ended.address];
    at.liveGrid = kNone;
    at.gone = Earlier{ObjectKind::Grid, grid};
    Occupants& array = book_[ended.firstRow];
    array.liveRowArray = kNone;
    array.goneRowArray = grid;
    if (ended.rowCount == 0) {
      ReleaseRowArray(grid, n);
    } else {
      destroyingGrid_ = grid;
      rowsLeft_ = ended.rowCount;
    }
  }

  void ReleaseRowArray(Index grid, LineNumber n) {
    Grid& released = model_.grids_[grid];
    released.rowArrayReleasedAt = n;
    book_[released.firstRow].gone = Earlier{ObjectKind::RowArray, grid};
  }

  void Stop(LineNumber n, const std::optional<BadAccess>& bad) {
    if (!bad) {
      throw Fact(n, "the out-of-range message without a bad index right before it");
    }
    model_.stop_ = *bad;
    model_.stop_->stopLine = n;
    stopped_ = true;
  }

  // ---- the driver's values

  void Written(LineNumber n) {
    if (pendingWrite_ && lastElement_) {
      const auto [block, element] = *lastElement_;
      const std::int32_t value = input_.line(*pendingWrite_).value[2];
      model_.blocks_[block].values.push_back({n, element, value, true});
      Meaning(*pendingWrite_) = {kNone, block, kNone, element, false};
      Meaning(n) = {kNone, block, kNone, element, false};
    }
    pendingWrite_.reset();
  }

  void ReadBack(LineNumber n, const TraceLine& line) {
    if (lastElement_) {
      const auto [block, element] = *lastElement_;
      model_.blocks_[block].values.push_back({n, element, line.value[2], false});
      Meaning(n) = {kNone, block, kNone, element, false};
    }
  }

  // ---- the end

  void Finish() {
    // A count line last of all is a row whose making the trace does not show to the end: it is
    // left out.
    for (Index row = 0; row < model_.rows_.size(); ++row) {
      if (model_.rows_[row].grid == kNone) {
        model_.rowsOnTheirOwn_.push_back(row);
      }
    }
  }

  // What is at each address the trace has shown, kept in one table so that an address costs one
  // entry whatever has been there.
  struct Occupants {
    Index liveRow = kNone;
    Index heldBlock = kNone;
    Index liveGrid = kNone;      // a grid object
    Index liveRowArray = kNone;  // a grid's row array
    Index goneRowArray = kNone;  // the last grid whose row array was here
    Earlier gone;                // the last object given back here; index kNone when none
  };

  [[nodiscard]] const Occupants* Find(Address address) const {
    const auto found = book_.find(address);
    return found == book_.end() ? nullptr : &found->second;
  }
  Occupants* Find(Address address) {
    const auto found = book_.find(address);
    return found == book_.end() ? nullptr : &found->second;
  }
  [[nodiscard]] Index Lookup(Address address, Index Occupants::*field) const {
    const Occupants* there = Find(address);
    return there == nullptr ? kNone : there->*field;
  }
  [[nodiscard]] std::optional<Earlier> GoneAt(Address address) const {
    const Occupants* there = Find(address);
    if (there == nullptr || there->gone.index == kNone) {
      return std::nullopt;
    }
    return there->gone;
  }

  TraceInput& input_;
  std::optional<LineNumber> through_;
  bool keepMeanings_;
  LineMeaning scratch_;
  TraceModel model_;
  std::vector<Decision> decisions_;
  std::size_t cursor_ = 0;
  std::set<LineNumber> otherReading_;  // lines read the less likely way, as no choice made them fit
  std::optional<Evidence> evidence_;   // the next recorded decision to take on this pass

  LiveList liveGrids_;
  LiveList liveRowsOnTheirOwn_;
  std::unordered_map<std::int32_t, std::set<Index>> unknownHeld_;  // by length
  std::unordered_map<Address, Occupants> book_;
  std::vector<Index> recentRows_;  // touched last first

  std::vector<bool> entangledRows_;
  std::vector<bool> entangledGrids_;
  std::int64_t rowsOnTheirOwnAlive_ = 0;

  std::optional<LineNumber> pendingRowCount_;  // waits for the next line: made or re-sized?
  std::optional<LineNumber> pendingGridCount_;
  Index resizingGrid_ = kNone;
  std::int32_t nextResized_ = 0;
  Index destroyingGrid_ = kNone;
  std::int32_t rowsLeft_ = 0;
  Index handedOutRow_ = kNone;    // by the grid access on the line before
  Index countHandedOut_ = kNone;  // the row handed out right before the waiting count line
  std::optional<LineNumber> pendingWrite_;
  std::optional<std::pair<Index, std::int32_t>> lastElement_;  // block and index
  std::optional<BadAccess> lastBad_;
  std::optional<Address> rowSize_;
  bool stopped_ = false;
  LineKind lastKind_ = LineKind::Other;  // of the last trace line
};

TraceModel TraceModel::Read(TraceInput& input, std::optional<LineNumber> through, Keep keep,
                            std::shared_ptr<const Recording> recording) {
  TraceModel model = Resolver(input, through, keep).Run();
  model.recording_ = std::move(recording);
  return model;
}

LineNumber TraceModel::DefaultMoment() const {
  // How many grids and rows are alive after each line, from what each line adds and takes away.
  std::vector<std::int64_t> change(static_cast<std::size_t>(lines_) + 2, 0);
  const auto count = [&](LineNumber made, const std::optional<LineNumber>& gone) {
    change[static_cast<std::size_t>(made)] += 1;
    if (gone) {
      change[static_cast<std::size_t>(*gone)] -= 1;
    }
  };
  for (const Grid& grid : grids_) {
    count(grid.madeAt, grid.destroyedAt);
  }
  for (const Row& row : rows_) {
    count(row.madeAt, row.destroyedAt);
  }
  std::int64_t alive = 0;
  std::int64_t most = -1;
  LineNumber moment = 1;
  for (LineNumber line = 1; line <= lines(); ++line) {
    alive += change[static_cast<std::size_t>(line)];
    if (alive >= most) {
      most = alive;
      moment = line;
    }
  }
  return moment;
}

Index TraceModel::BlockAt(Index row, LineNumber moment) const {
  const std::size_t made = BlocksMadeBy(row, moment);
  return rows_[row].blocks[made == 0 ? 0 : made - 1];
}

std::size_t TraceModel::BlocksMadeBy(Index row, LineNumber moment) const {
  const std::vector<Index>& blocks = rows_[row].blocks;
  return static_cast<std::size_t>(
      std::upper_bound(blocks.begin(), blocks.end(), moment,
                       [&](LineNumber at, Index block) { return at < blocks_[block].madeAt; }) -
      blocks.begin());
}

bool TraceModel::AddressShown(Index block, LineNumber moment) const {
  return blocks_[block].address && blocks_[block].addressShownAt <= moment;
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

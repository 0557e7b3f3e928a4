// The objects of a trace over its whole run: the grids, their row arrays, the rows, the rows'
// storage blocks and what is known of their elements, each with the lines that made it and gave
// it back. A trace names few of its objects: a re-size line says nothing of which row, a
// destructor line nothing of which grid, an access line only the address of an element. What each
// such line meant is settled by the whole trace, later lines as well as earlier ones.
//
// READINGS. A reading gives every line that names no object one object of the trace: a re-size
// line a row, a row destructor line a row, a grid destructor line a grid, an access line the
// block (and so the row) it reached. A reading counts when every line fits it:
//   - an object is used only while it is alive, and has the length and the address the lines
//     show; live objects, live blocks and live row arrays never overlap (a row or a grid takes at
//     least 8 bytes, the rows' stride once a grid has shown it; a block 4 bytes an element, and a
//     byte when it has none); nothing wraps past the top of memory;
//   - a re-size's new block is taken while the old one is still held, so it lies elsewhere;
//   - a grid's destructor line is followed at once by its row count of row destructor lines, its
//     rows last to first; any further row destructor lines right after them are rows on their own;
//   - a grid's row is re-sized or accessed only once a grid access line has handed it out (a
//     driver reaches a grid's rows only through the grid's operator[]; a reference kept from such
//     a line may be used any time later);
//   - a trace ends among a grid's row destructor lines only when no reading has it end otherwise.
// Only when no reading counts are readings taken that break the last two, one at a time: first a
// trace cut among a grid's row destructor lines, then also a row reached by pointer arithmetic;
// only when none of those fits either is the trace refused, naming the line that no reading fits
// and the objects it could have meant.
//
// CHOOSING. Of the readings that count, the model shows the likeliest: a re-size is of the row the
// grid access on the line before handed out (g[2].Setlen(6)), else of a row whose storage a later
// access shows holding a block of another length (first one of the next re-size's length: an
// allocator hands the storage given back last to the next block of its size), else, in a run of
// re-sizes, of a row the run has not re-sized yet (the row made after the one before first: a
// loop over a vector of rows), else of the row touched last; an access right after a grid access
// is to the row handed out, unless its storage shows otherwise (a reference kept from before:
// auto& a = g[0]; auto& b = g[1]; a[0] = 1); else to the first block made after what was at its
// address was given back, or where nothing was, to the first made; destructions go last made
// first. These are likelihoods for choosing, never proofs.
//
// ASSUMED. A fact of the model (which row a line re-sized, accessed or destroyed, which grid a
// destructor line destroyed, which row took a block, which block an access first showed, when a
// block was given back, which block a value went to) is marked assumed when the model cannot show
// that every reading that counts shares it. Precisely:
//   - a line that names no object is assumed when more than one object passes every check of
//     that line against the whole trace (alive, of the length shown, never where something it
//     lived beside was, not shown in use by a later line before any block could be made in
//     between, not at an address a later object is made at before its next chance to go, ...),
//     objects tried and given up on earlier passes included;
//   - every object such a line could have meant is open from that line on (Row::openFrom,
//     Grid::openFrom): what later lines do to it is assumed (their LineMeaning), so are the blocks
//     it takes and gives back (Block::rowAssumed, Block::releaseAssumed), its destruction and the
//     values reached through it (ValueSeen::assumed); a grid's rows are open with it, and the rows
//     on their own alive when an open grid goes, whose share of the row destructor lines after it
//     depends on which grid that was;
//   - once an object of a kind is open, every later line that names no object of that kind is
//     assumed too (an object gone in this reading may be alive in another), and when a line is
//     open only through such an object, every object of the kind then alive is open from it.
// So a fact that is not marked holds in every reading that counts: it is what the run did (the
// property test checks exactly this against the truth of random programs).
//
// SETTLING. Some of the lines the search leaves open are settled only through other choices (a
// block that lies where one row held its first storage while that row took its second can only be
// another row's). In a trace of up to 4,000 lines, the open lines are tried in turn, from the
// first: each with every other object of its kind alive then, by a search of the whole trace with
// that line pinned to that object and the lines settled before it pinned to theirs. A line that
// no other object can be read into means its object in every reading; the trace is read again
// with those lines pinned, so that they and what hangs on them are no longer marked. Settling
// stops at the first line that another object can be read into (after it, an object gone in one
// reading may be alive in another, and every later line of its kind is open with it anyway), when
// a check runs out of its share of the budget, and for a trace that only a reading breaking the
// rules fits.
//
// What is open of each object, from which line, and why (GridAssumptions, RowAssumptions,
// BlockAssumptions) is worked out in one place; the JSON, the picture, the page and the tests read
// it there.
//
// A RECORDED run (TraceModel::Read with a Recording) names the object of each line it saw: that
// object is the only one the line can mean, a block's address is known from the line that made
// it, and the values the recorder saw are known. Nothing of a recorded run is assumed but which
// element a driver's read line printed, when it does not come right after its access (ReadFrom).
//
// Every picture, sentence and page reads this model, at one moment or at each in turn.
#ifndef TRACED_GRID_DIAGRAM_TRACE_MODEL_H
#define TRACED_GRID_DIAGRAM_TRACE_MODEL_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "recording.h"
#include "trace_input.h"
#include "trace_lines.h"

namespace trace {

// An element is a 32-bit int, so its neighbour is 4 bytes on.
inline constexpr Address kElementSize = 4;

// Objects are numbered in the order they are made, from 0, within their kind.
using Index = std::uint32_t;
inline constexpr Index kNone = std::numeric_limits<Index>::max();

enum class ObjectKind : std::uint8_t { Grid, RowArray, Row, Block };

// An object that lived at an address before another was made there.
struct Earlier {
  ObjectKind kind = ObjectKind::Block;
  Index index = kNone;
};

// What the trace shows of one element at one line: a value the driver stores there, or one it
// reads back.
struct ValueSeen {
  LineNumber line = 0;
  std::int32_t element = 0;
  std::int32_t value = 0;
  bool written = true;    // false: read back (or seen by a recorder)
  bool assumed = false;   // which block the access before it reached is not settled
  bool recorded = false;  // seen by a recorder at this line, not shown by the driver
};

// The values a block has seen, in the order of the lines. Most blocks of a long trace see none
// (a row re-sized again and again keeps only its last block), so the list is one pointer until
// the first value comes. It reads as a std::vector<ValueSeen> does.
class ValueList {
 public:
  ValueList() = default;
  ValueList(const ValueList& other)
      : values_(other.values_ ? std::make_unique<std::vector<ValueSeen>>(*other.values_)
                              : nullptr) {}
  ValueList(ValueList&& other) noexcept = default;
  ValueList& operator=(const ValueList& other) {
    if (this != &other) {
      *this = ValueList(other);
    }
    return *this;
  }
  ValueList& operator=(ValueList&& other) noexcept = default;
  ~ValueList() = default;

  void push_back(const ValueSeen& seen) { Values().push_back(seen); }
  // Puts [first, last) before the value at `at`.
  template <typename Iterator>
  void insert(const ValueSeen* at, Iterator first, Iterator last) {
    const auto offset = at - begin();
    std::vector<ValueSeen>& values = Values();
    values.insert(values.begin() + offset, first, last);
  }

  [[nodiscard]] std::size_t size() const { return values_ ? values_->size() : 0; }
  [[nodiscard]] bool empty() const { return size() == 0; }
  [[nodiscard]] const ValueSeen* begin() const { return values_ ? values_->data() : nullptr; }
  [[nodiscard]] const ValueSeen* end() const { return begin() + size(); }
  const ValueSeen& operator[](std::size_t at) const { return begin()[at]; }
  [[nodiscard]] const ValueSeen& back() const { return begin()[size() - 1]; }
  ValueSeen& back() { return values_->back(); }  // only when there is a value

 private:
  std::vector<ValueSeen>& Values() {
    if (!values_) {
      values_ = std::make_unique<std::vector<ValueSeen>>();
    }
    return *values_;
  }

  std::unique_ptr<std::vector<ValueSeen>> values_;  // none until the first value
};

// A row's element storage. A row gets a block when it is made and a new one at every re-size.
struct Block {
  ValueList values;
  std::optional<Address> address;  // unknown until a line shows it
  std::optional<LineNumber> releasedAt;
  LineNumber addressShownAt = 0;  // the line that shows it first, when one does
  LineNumber madeAt = 0;
  Index row = kNone;              // the row that holds or held it
  std::int32_t length = 0;        // elements
  std::optional<Earlier> reuses;  // what was given back at the same address before
  bool rowAssumed = false;        // which row took it (a re-size) is not settled by the trace
  bool addressAssumed = false;    // which block the access at addressShownAt reached is not
                                  // settled: another block of that length might have been meant
  bool releaseAssumed = false;    // the line that gave it back is not settled
};

// Indices in the order they came, such as the blocks a row has held: the first inline, as most
// rows are never re-sized, and all of them in a heap array once there is a second (room for a
// power of two, doubled when full). It reads as a std::vector<Index> does.
class IndexList {
 public:
  IndexList() = default;
  IndexList(const IndexList& other) { *this = other; }
  // A list moved from is left empty, as a vector is.
  IndexList(IndexList&& other) noexcept
      : heap_(std::move(other.heap_)), size_(std::exchange(other.size_, 0)), first_(other.first_) {}
  IndexList& operator=(const IndexList& other);
  IndexList& operator=(IndexList&& other) noexcept {
    heap_ = std::move(other.heap_);
    size_ = std::exchange(other.size_, 0);
    first_ = other.first_;
    return *this;
  }
  ~IndexList() = default;

  void push_back(Index index);
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  [[nodiscard]] const Index* begin() const { return size_ > 1 ? heap_.get() : &first_; }
  [[nodiscard]] const Index* end() const { return begin() + size_; }
  const Index& operator[](std::size_t at) const { return begin()[at]; }
  [[nodiscard]] const Index& front() const { return *begin(); }
  [[nodiscard]] const Index& back() const { return begin()[size_ - 1]; }

 private:
  std::unique_ptr<Index[]> heap_;  // every index once there are two or more
  std::uint32_t size_ = 0;
  Index first_ = kNone;  // the only index while there is one
};

struct Row {
  IndexList blocks;  // every block it has held, the current one last
  std::optional<LineNumber> destroyedAt;
  Address address = 0;
  LineNumber madeAt = 0;          // its count line
  LineNumber addressShownAt = 0;  // its object line, which shows its address and its first block's
  Index grid = kNone;             // the grid it is part of; kNone for a row on its own
  std::int32_t indexInGrid = 0;
  std::optional<Earlier> reuses;
  bool destructionAssumed = false;  // which row that destructor line destroyed is not settled
  // From this line on, the storage it holds, what its lines do to it and when it goes are not
  // settled (it was one of the objects an open line could have meant); 0: settled all its life.
  LineNumber openFrom = 0;
};

struct Grid {
  Address address = 0;
  std::int32_t rowCount = 0;      // len2
  Address firstRow = 0;           // the row array, as the object line prints it
  Address rowSize = 0;            // the distance between row 0 and row 1 that the line prints
  Index firstRowIndex = 0;        // its rows are rows firstRowIndex .. firstRowIndex + rowCount - 1
  LineNumber madeAt = 0;          // its count line
  LineNumber addressShownAt = 0;  // its object line, which shows its address and its row array's
  std::optional<LineNumber> destroyedAt;
  std::optional<LineNumber> rowArrayReleasedAt;  // after the last of its rows' destructor lines
  bool destructionAssumed = false;
  // From this line on, when it goes is not settled; 0: settled all its life.
  LineNumber openFrom = 0;
  bool unfinished = false;  // a re-size of its rows failed, so its rows went before it was made
  std::optional<Earlier> reuses;
  std::optional<Earlier> rowArrayReuses;
};

// An access with a bad index, and where it would have landed.
struct BadAccess {
  bool inGrid = false;   // a row index of a grid, or an element index of a row
  Index object = kNone;  // the grid or the row
  Address address = 0;   // as printed
  std::int32_t index = 0;
  std::int32_t length = 0;
  LineNumber line = 0;      // the access line
  LineNumber stopLine = 0;  // the "Out of index range" line
};

// Why a fact of an object is not settled by the trace. Each holds from a line on: the views show
// an object as assumed after a moment exactly when one of its Assumptions holds by then.
enum class Unsettled : std::uint8_t {
  WhichWasDestroyed,   // its destructor line fits more than one object (a grid or a row)
  WhatBecameOfIt,      // a line that more than one object fits could have meant it: what later
                       // lines did to it, and whether it is still alive, may be otherwise
  WhichRowTookIt,      // a block taken by a re-size, which names no row
  WhichBlockWasShown,  // a block whose address an access showed that could have reached another
                       // block of its length
  WhenGivenBack,       // a block given back by a line that could have meant another row
  WhereValuesWent,     // a block that a value went to through an access that may have reached
                       // another, or by a read printed later than its access
  WhatWasThereBefore,  // what lived at its address before it went at a line that is not settled
};

// Every reason, in the order of their numbers.
inline constexpr std::array<Unsettled, 7> kEveryUnsettled = {
    Unsettled::WhichWasDestroyed,  Unsettled::WhatBecameOfIt, Unsettled::WhichRowTookIt,
    Unsettled::WhichBlockWasShown, Unsettled::WhenGivenBack,  Unsettled::WhereValuesWent,
    Unsettled::WhatWasThereBefore};

struct Assumption {
  LineNumber from = 0;  // the line from which it holds
  Unsettled why = Unsettled::WhatBecameOfIt;
};

// Every way in which what the trace shows of one object is assumed, in the order of their lines.
class Assumptions {
 public:
  static constexpr std::size_t kMost = kEveryUnsettled.size();
  void Add(LineNumber from, Unsettled why);
  [[nodiscard]] const Assumption* begin() const { return list_.data(); }
  [[nodiscard]] const Assumption* end() const { return list_.data() + count_; }
  [[nodiscard]] bool empty() const { return count_ == 0; }
  // Those that hold after `moment`.
  [[nodiscard]] Assumptions By(LineNumber moment) const;

 private:
  std::array<Assumption, kMost> list_{};
  std::size_t count_ = 0;
};

// What one line did, in terms of the objects. Which fields are set depends on the line's kind:
//   RowCount     object: the row made or re-sized; block: its new block; other: the block a
//                re-size gave back
//   RowObject    object: the row; block: the block it is made with
//   GridCount, GridObject, GridDestroyed
//                object: the grid
//   GridAccess   object: the grid; other: the row handed out (kNone for a bad index);
//                element: the index
//   RowAccess    object: the row; block: its block; element: the index
//   RowDestroyed object: the row; block: the block given back; other: the grid whose row array
//                goes with it (kNone unless it was the array's last row)
//   OutOfRange   nothing: the model's stop says what was refused
//   DriverWrite, DriverWritten, DriverRead
//                block and element: where the value went or came from (kNone when no access
//                before it says)
// `assumed`: the object was taken to be the likeliest, the trace does not settle which.
// `read`: for DriverRead, how the element read was found (see ReadFrom).
//
// A driver's read line says, in its label arr[k][p], which element it printed; the element an
// access reached shows in the access lines, which come right before the read line when the read is
// made there. A read and an access that disagree, or a read with no access right before it, leave
// the element open: the read is assumed.
enum class ReadFrom : std::uint8_t {
  AccessBefore,       // the access right before, the element the label names
  KeptByLabel,        // an earlier access to the element the label names: the driver kept the
                      // value or a reference (int a = g[0][1]; ... printf(..., a))
  AccessAgainstLabel  // the access right before, though the label names another element
};
struct LineMeaning {
  Index object = kNone;
  Index block = kNone;
  Index other = kNone;
  std::int32_t element = 0;
  bool assumed = false;
  ReadFrom read = ReadFrom::AccessBefore;
};

class TraceModel {
 public:
  // What to keep besides the objects: what each line did is needed to explain the lines, and
  // costs memory in proportion to the trace; a picture needs it of its moment's line only (line
  // `through`, or the default moment when the whole input is read), the state of none.
  enum class Keep : std::uint8_t { Objects, ObjectsAndTheMomentsMeaning, ObjectsAndMeanings };

  // Reads `input` as far as needed: through line `through` when that is enough to settle every
  // line up to it, the whole input otherwise. Throws TraceError for lines that contradict each
  // other, and for an input with no trace line. `recording`, when a recorder gives it, says for
  // each line which object printed it; the model keeps it, so that every view finds the source
  // lines in one place.
  static TraceModel Read(TraceInput& input, std::optional<LineNumber> through = std::nullopt,
                         Keep keep = Keep::ObjectsAndMeanings,
                         std::shared_ptr<const Recording> recording = nullptr);

  [[nodiscard]] const std::vector<Grid>& grids() const { return grids_; }
  [[nodiscard]] const std::vector<Row>& rows() const { return rows_; }
  [[nodiscard]] const std::vector<Block>& blocks() const { return blocks_; }
  // The rows on their own (not part of a grid), in the order they were made.
  [[nodiscard]] const std::vector<Index>& rowsOnTheirOwn() const { return rowsOnTheirOwn_; }
  [[nodiscard]] const std::optional<BadAccess>& stop() const { return stop_; }
  // Whether what each line did was kept (Keep::ObjectsAndMeanings), so that meaning() may be asked
  // of every line; whether it was kept of line `number`.
  [[nodiscard]] bool meaningsKept() const {
    return firstMeaning_ == 1 && meanings_.size() == static_cast<std::size_t>(lines_);
  }
  [[nodiscard]] bool meaningKept(LineNumber number) const {
    return number >= firstMeaning_ && number <= lines_ &&
           static_cast<std::size_t>(number - firstMeaning_) < meanings_.size();
  }
  // Line `number` (from 1 to lines()): what it did. Only when its meaning was kept.
  [[nodiscard]] const LineMeaning& meaning(LineNumber number) const {
    return meanings_[static_cast<std::size_t>(number - firstMeaning_)];
  }
  // The lines read: the whole input, unless reading stopped once the moment asked for was settled.
  [[nodiscard]] LineNumber lines() const { return lines_; }
  [[nodiscard]] bool readToTheEnd() const { return readToTheEnd_; }
  // Whether only a reading that breaks a rule a driver keeps to (a trace cut among a grid's row
  // destructor lines, a grid's row reached without its grid's operator[]) fits the lines read.
  // Reading stopped at a moment cannot see a later line that needs one, so it shows the moment
  // as a reading that keeps the rules has it.
  [[nodiscard]] bool breaksARule() const { return breaksARule_; }
  // What a recorder saw of the run, when the trace was recorded; null otherwise.
  [[nodiscard]] const Recording* recording() const { return recording_.get(); }

  // The moment shown when none is asked for: the latest line after which the most grids and rows
  // are alive (for a whole run, just before the first destructor line).
  [[nodiscard]] LineNumber DefaultMoment() const { return defaultMoment_; }

  // The state after line `moment`. An object exists once its first line has come, and is gone
  // once the line that destroys or gives it back has come.
  [[nodiscard]] static bool Made(LineNumber madeAt, LineNumber moment) { return madeAt <= moment; }
  [[nodiscard]] static bool Gone(const std::optional<LineNumber>& endedAt, LineNumber moment) {
    return endedAt && *endedAt <= moment;
  }
  // The block row `row` holds (or last held) after `moment`; the row must be made by then.
  [[nodiscard]] Index BlockAt(Index row, LineNumber moment) const;
  // How many blocks row `row` has taken by `moment`, its first one included: a count of
  // row.blocks from the front.
  [[nodiscard]] std::size_t BlocksTakenBy(Index row, LineNumber moment) const;
  // Whether the trace has shown the block's address by `moment`.
  [[nodiscard]] bool AddressShown(Index block, LineNumber moment) const;
  // Whether the trace has shown the grid's address by `moment`: its object line, which comes after
  // its count line.
  [[nodiscard]] bool GridAddressShown(Index grid, LineNumber moment) const;
  // Whether the trace has shown where the grid's row array is by `moment`: from the line
  // RowArrayShownAt gives on.
  [[nodiscard]] bool RowArrayAddressShown(Index grid, LineNumber moment) const;
  // The line that shows where the grid's row array is: its row 0's object line, before the
  // grid's own lines, or, for a grid of no rows, the grid's object line.
  [[nodiscard]] LineNumber RowArrayShownAt(Index grid) const;
  // Whether the trace has shown the row's address by `moment`: its object line, which comes after
  // its count line.
  [[nodiscard]] bool RowAddressShown(Index row, LineNumber moment) const;
  // What the trace has shown of the block's elements by `moment`: the last value seen of each.
  [[nodiscard]] std::map<std::int32_t, std::int32_t> ValuesAt(Index block, LineNumber moment) const;
  // What the trace leaves open of an object over the whole run, each from the line from which it
  // holds; .By(moment) for what a view shows as assumed after `moment`. Every view reads these:
  // an object not assumed by a moment is, in everything the views show of it then, the run's
  // own.
  [[nodiscard]] Assumptions GridAssumptions(Index grid) const;
  [[nodiscard]] Assumptions RowAssumptions(Index row) const;
  [[nodiscard]] Assumptions BlockAssumptions(Index block) const;
  // Whether anything of any object is open.
  [[nodiscard]] bool AnythingOpen() const;
  // The line that ended what `earlier` names, when what the trace shows of it by then is open.
  [[nodiscard]] std::optional<LineNumber> OpenEnd(const std::optional<Earlier>& earlier) const;

 private:
  // What is open of a block but for what lived at its address before it.
  [[nodiscard]] Assumptions OwnBlockAssumptions(Index block) const;

 public:
  // The bad access, once its line has come.
  [[nodiscard]] std::optional<BadAccess> StopAt(LineNumber moment) const;
  // How many objects of each kind are made by `moment` (they are a prefix of each list).
  [[nodiscard]] std::size_t GridsMadeBy(LineNumber moment) const;
  [[nodiscard]] std::size_t RowsMadeBy(LineNumber moment) const;
  [[nodiscard]] std::size_t RowsOnTheirOwnMadeBy(LineNumber moment) const;
  [[nodiscard]] std::size_t BlocksMadeBy(LineNumber moment) const;

 private:
  friend class Resolver;

  std::vector<Grid> grids_;
  std::vector<Row> rows_;
  std::vector<Block> blocks_;
  std::vector<Index> rowsOnTheirOwn_;
  std::optional<BadAccess> stop_;
  // Of what every line did, only what line `line` did (nothing when it is 0).
  void KeepOnlyTheMeaningOf(LineNumber line);

  // What lines firstMeaning_ on did: every line's, one line's, or none.
  std::vector<LineMeaning> meanings_;
  LineNumber firstMeaning_ = 1;
  LineNumber lines_ = 0;
  LineNumber defaultMoment_ = 1;
  bool readToTheEnd_ = false;
  bool breaksARule_ = false;
  std::shared_ptr<const Recording> recording_;
};

}  // namespace trace

#endif  // TRACED_GRID_DIAGRAM_TRACE_MODEL_H

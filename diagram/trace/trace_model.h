// The objects of a trace at one moment: the grids, their rows, the rows' storage blocks and what
// is known of their elements, all worked out from the trace lines alone. Lines are fed in order;
// the model keeps what it has found about each object, never the lines, so its size follows the
// number of objects, not the length of the trace.
#ifndef TRACED_GRID_DIAGRAM_TRACE_MODEL_H
#define TRACED_GRID_DIAGRAM_TRACE_MODEL_H

#include <cstddef>
#include <cstdint>
#include <istream>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "trace_lines.h"

namespace trace {

// An element is a 32-bit int, so its neighbour is 4 bytes on.
inline constexpr Address kElementSize = 4;

// A row's element storage. A row gets a block when it is made and a new one at every re-size.
struct Block {
  std::size_t row = 0;                          // the row that holds or held it
  std::optional<Address> address;               // unknown until a line shows it
  std::int32_t length = 0;                      // elements
  std::map<std::int32_t, std::int32_t> values;  // what the trace shows of its elements
  int madeAt = 0;                               // the line that made it
  std::optional<int> releasedAt;                // the line that gave it back, when it has been
  std::optional<std::size_t> reuses;            // a block given back earlier at the same address
};

struct Row {
  Address address = 0;
  std::int32_t length = 0;            // len1
  std::size_t block = 0;              // the current storage
  std::vector<std::size_t> released;  // earlier storage, given back by re-sizes
  std::optional<std::size_t> grid;    // the grid it is part of; none for a row on its own
  std::int32_t indexInGrid = 0;
  int madeAt = 0;
  std::optional<int> destroyedAt;
};

struct Grid {
  Address address = 0;
  std::int32_t rowCount = 0;  // len2
  Address firstRow = 0;       // the row array, as the object line prints it
  Address rowSize = 0;        // the distance between row 0 and row 1 that the line prints
  std::vector<std::size_t> rows;
  int madeAt = 0;
  std::optional<int> destroyedAt;
};

// An access with a bad index, and where it would have landed.
struct BadAccess {
  bool inGrid = false;     // a row index of a grid, or an element index of a row
  std::size_t object = 0;  // the grid or the row
  Address address = 0;     // as printed
  std::int32_t index = 0;
  std::int32_t length = 0;
  int line = 0;
};

// Which moment of the trace to show.
struct Moment {
  // After this line; when absent, the last moment when everything made is alive: just before the
  // first destructor line, or at the out-of-range stop, or at the end of the trace.
  std::optional<int> afterLine;
};

class TraceModel {
 public:
  explicit TraceModel(Moment moment) : moment_(moment) {}

  // Takes in the next trace line. Lines past the moment shown are looked at only as far as they
  // settle what an earlier line meant. Throws TraceError when the lines contradict each other.
  void Feed(const TraceLine& line);
  // Settles whatever the last line left open. Call once, after the last line.
  void Finish();

  [[nodiscard]] const std::vector<Grid>& grids() const { return grids_; }
  [[nodiscard]] const std::vector<Row>& rows() const { return rows_; }
  [[nodiscard]] const std::vector<Block>& blocks() const { return blocks_; }
  [[nodiscard]] const std::optional<BadAccess>& stop() const { return stop_; }
  // The last line taken into the state shown (0 when none was).
  [[nodiscard]] int shownLine() const { return shownLine_; }

 private:
  bool Shows(const TraceLine& line);
  void Apply(const TraceLine& line);
  void SettleCount(bool rowObjectFollows);
  void MakeRow(const TraceLine& line);
  void MakeGrid(const TraceLine& line);
  void Resize(std::int32_t length, int line);
  void AccessRow(const TraceLine& line);
  void AccessGrid(const TraceLine& line);
  void DestroyRow(int line);
  void DestroyGrid(int line);
  void Stop(const TraceLine& line);
  void LearnAddress(std::size_t block, Address address, int line);
  std::size_t NewBlock(std::size_t row, std::optional<Address> address, std::int32_t length,
                       int line);
  void ReleaseBlock(std::size_t block, int line);
  [[nodiscard]] std::optional<std::size_t> LastLiveRowOnItsOwn() const;
  [[nodiscard]] std::optional<std::size_t> RowForAccess(Address start, std::int32_t length) const;

  Moment moment_;
  bool past_ = false;  // the moment shown has been passed: nothing more is applied
  int shownLine_ = 0;

  std::vector<Grid> grids_;
  std::vector<Row> rows_;
  std::vector<Block> blocks_;
  std::optional<BadAccess> stop_;

  // A count line waits for the next line to tell whether a row is being made or re-sized.
  std::optional<TraceLine> pendingCount_;
  std::optional<TraceLine> pendingGridCount_;
  std::vector<std::size_t> unclaimedRows_;   // made, not yet known to be part of a grid
  std::optional<std::size_t> resizingGrid_;  // a grid whose rows are being re-sized
  std::size_t nextResized_ = 0;
  std::optional<std::size_t> gridBeingDestroyed_;  // its rows go next, last to first
  std::size_t rowsLeftToDestroy_ = 0;
  std::optional<std::size_t> lastTouchedRow_;  // made, re-sized or accessed last
  std::optional<std::size_t> rowHandedOut_;    // by the grid access just before
  std::optional<BadAccess> lastBadAccess_;
  std::optional<std::pair<std::size_t, std::int32_t>> lastElement_;  // block and index
  std::optional<std::int32_t> pendingWrite_;
  std::unordered_map<Address, std::size_t> rowByStorage_;  // current blocks whose address is known
  std::unordered_map<Address, std::size_t> releasedByAddress_;  // the last block given back there
};

// What reading a whole input found besides the objects.
struct ReadSummary {
  int linesRead = 0;     // every line of the input
  int skipped = 0;       // lines that are not trace lines
  int firstSkipped = 0;  // the first of them, 0 when there is none
};

// Feeds every trace line of `input` to `model`, then finishes it. Throws TraceError as
// TraceLineReader and TraceModel do.
ReadSummary ReadInto(std::istream& input, TraceModel& model);

}  // namespace trace

#endif  // TRACED_GRID_DIAGRAM_TRACE_MODEL_H

#include "trace_model.h"

#include <string>

namespace trace {
namespace {

// Where element or row `index` of an array at `first` lies, wrapping as the traced classes do.
Address Offset(Address first, std::int32_t index, Address size) {
  return first + static_cast<Address>(static_cast<std::int64_t>(index)) * size;
}

bool Inside(std::int32_t index, std::int32_t length) { return index >= 0 && index < length; }

}  // namespace

void TraceModel::Feed(const TraceLine& line) {
  // A count line is a row being made when the row's object line follows it, a re-size otherwise.
  if (pendingCount_ && line.kind != LineKind::RowObject) {
    const TraceLine count = *pendingCount_;
    pendingCount_.reset();
    Resize(count.value[0], count.number);
  }
  if (past_ || !Shows(line)) {
    past_ = true;
    pendingCount_.reset();
    return;
  }
  shownLine_ = line.number;
  Apply(line);
}

void TraceModel::Finish() {
  // A count line last of all: a re-size when a grid is re-sizing its rows, otherwise a row whose
  // making the trace does not show to the end, which is left out.
  if (pendingCount_ && resizingGrid_) {
    Resize(pendingCount_->value[0], pendingCount_->number);
  }
  pendingCount_.reset();
}

bool TraceModel::Shows(const TraceLine& line) {
  if (moment_.afterLine) {
    return line.number <= *moment_.afterLine;
  }
  return line.kind != LineKind::RowDestroyed && line.kind != LineKind::GridDestroyed;
}

void TraceModel::Apply(const TraceLine& line) {
  if (pendingGridCount_ && line.kind != LineKind::GridObject) {
    throw TraceError(line.number, "a grid's object line should follow its count line");
  }
  if (line.kind != LineKind::RowCount) {
    resizingGrid_.reset();
  }
  switch (line.kind) {
    case LineKind::RowCount:
      pendingCount_ = line;
      break;
    case LineKind::RowObject:
      MakeRow(line);
      break;
    case LineKind::GridCount:
      pendingGridCount_ = line;
      break;
    case LineKind::GridObject:
      MakeGrid(line);
      break;
    case LineKind::RowAccess:
      AccessRow(line);
      break;
    case LineKind::GridAccess:
      AccessGrid(line);
      break;
    case LineKind::RowDestroyed:
      DestroyRow(line.number);
      break;
    case LineKind::GridDestroyed:
      DestroyGrid(line.number);
      break;
    case LineKind::OutOfRange:
      Stop(line);
      break;
    case LineKind::DriverWrite:
      pendingWrite_ = line.value[2];
      lastElement_.reset();
      break;
    case LineKind::DriverWritten:
      if (pendingWrite_ && lastElement_) {
        blocks_[lastElement_->first].values[lastElement_->second] = *pendingWrite_;
      }
      pendingWrite_.reset();
      break;
    case LineKind::DriverRead:
      if (lastElement_) {
        blocks_[lastElement_->first].values[lastElement_->second] = line.value[2];
      }
      break;
    case LineKind::DriverRule:
    case LineKind::DriverReadBreak:
      break;
  }
}

void TraceModel::MakeRow(const TraceLine& line) {
  if (!pendingCount_) {
    throw TraceError(line.number, "a row's object line without its count line before it");
  }
  const std::size_t row = rows_.size();
  Row made;
  made.address = line.address[0];
  made.length = pendingCount_->value[0];
  made.madeAt = pendingCount_->number;
  pendingCount_.reset();
  rows_.push_back(made);
  const std::size_t block = NewBlock(row, line.address[1], made.length, made.madeAt);
  rows_[row].block = block;
  unclaimedRows_.push_back(row);
  lastTouchedRow_ = row;
}

void TraceModel::MakeGrid(const TraceLine& line) {
  const std::int32_t count = pendingGridCount_->value[0];
  const int madeAt = pendingGridCount_->number;
  pendingGridCount_.reset();
  if (count < 0) {
    throw TraceError(madeAt, "a grid cannot have a negative number of rows");
  }
  Grid grid;
  grid.address = line.address[0];
  grid.rowCount = count;
  grid.firstRow = line.address[1];
  grid.rowSize = line.address[2] - line.address[1];
  grid.madeAt = madeAt;
  const auto rows = static_cast<std::size_t>(count);
  if (rows > unclaimedRows_.size()) {
    throw TraceError(line.number, "the grid has more rows than were made before it");
  }
  const std::size_t gridIndex = grids_.size();
  const std::size_t first = unclaimedRows_.size() - rows;
  for (std::size_t j = 0; j < rows; ++j) {
    Row& row = rows_[unclaimedRows_[first + j]];
    const auto index = static_cast<std::int32_t>(j);
    if (row.address != Offset(grid.firstRow, index, grid.rowSize)) {
      throw TraceError(line.number, "row " + std::to_string(j) +
                                        " of the grid is not where the rows before it were made");
    }
    row.grid = gridIndex;
    row.indexInGrid = index;
    grid.rows.push_back(unclaimedRows_[first + j]);
  }
  unclaimedRows_.resize(first);
  grids_.push_back(std::move(grid));
  if (rows > 0) {
    resizingGrid_ = gridIndex;
    nextResized_ = 0;
  }
}

void TraceModel::Resize(std::int32_t length, int line) {
  std::optional<std::size_t> resized;
  if (resizingGrid_) {
    const Grid& grid = grids_[*resizingGrid_];
    resized = grid.rows[nextResized_++];
    if (nextResized_ == grid.rows.size()) {
      resizingGrid_.reset();
    }
  } else if (lastTouchedRow_ && !rows_[*lastTouchedRow_].destroyedAt) {
    resized = lastTouchedRow_;
  } else {
    throw TraceError(line, "a re-size line with no row alive to re-size");
  }
  Row& row = rows_[*resized];
  const std::size_t old = row.block;
  row.released.push_back(old);
  ReleaseBlock(old, line);
  const std::size_t block = NewBlock(*resized, std::nullopt, length, line);
  rows_[*resized].block = block;
  rows_[*resized].length = length;
  lastTouchedRow_ = resized;
}

std::optional<std::size_t> TraceModel::RowForAccess(Address start, std::int32_t length) const {
  if (const auto found = rowByStorage_.find(start); found != rowByStorage_.end()) {
    return found->second;
  }
  // A row whose storage the trace has not shown yet: the one used last, or else the last made.
  const auto fits = [&](std::size_t row) {
    return !rows_[row].destroyedAt && rows_[row].length == length &&
           !blocks_[rows_[row].block].address;
  };
  if (lastTouchedRow_ && fits(*lastTouchedRow_)) {
    return lastTouchedRow_;
  }
  for (std::size_t row = rows_.size(); row-- > 0;) {
    if (fits(row)) {
      return row;
    }
  }
  return std::nullopt;
}

void TraceModel::AccessRow(const TraceLine& line) {
  const Address address = line.address[0];
  const std::int32_t index = line.value[0];
  const std::int32_t length = line.value[1];
  const Address start = address - Offset(0, index, kElementSize);
  std::optional<std::size_t> row = rowHandedOut_;
  rowHandedOut_.reset();
  if (!row) {
    row = RowForAccess(start, length);
  }
  if (!row) {
    throw TraceError(line.number, "no row alive fits this access");
  }
  if (rows_[*row].length != length) {
    throw TraceError(line.number, "the length differs from the row's count line");
  }
  LearnAddress(rows_[*row].block, start, line.number);
  lastTouchedRow_ = row;
  lastElement_.reset();
  lastBadAccess_.reset();
  if (Inside(index, length)) {
    lastElement_.emplace(rows_[*row].block, index);
  } else {
    lastBadAccess_ = BadAccess{false, *row, address, index, length, line.number};
  }
}

void TraceModel::AccessGrid(const TraceLine& line) {
  const Address address = line.address[0];
  const std::int32_t index = line.value[0];
  std::optional<std::size_t> found;
  for (std::size_t grid = grids_.size(); grid-- > 0;) {
    const Grid& candidate = grids_[grid];
    if (!candidate.destroyedAt && Offset(candidate.firstRow, index, candidate.rowSize) == address) {
      found = grid;
      break;
    }
  }
  if (!found) {
    throw TraceError(line.number, "no grid alive has a row at this address");
  }
  const Grid& grid = grids_[*found];
  rowHandedOut_.reset();
  lastElement_.reset();
  lastBadAccess_.reset();
  if (Inside(index, grid.rowCount)) {
    rowHandedOut_ = grid.rows[static_cast<std::size_t>(index)];
  } else {
    lastBadAccess_ = BadAccess{true, *found, address, index, grid.rowCount, line.number};
  }
}

std::optional<std::size_t> TraceModel::LastLiveRowOnItsOwn() const {
  for (auto row = unclaimedRows_.rbegin(); row != unclaimedRows_.rend(); ++row) {
    if (!rows_[*row].destroyedAt) {
      return *row;
    }
  }
  return std::nullopt;
}

void TraceModel::DestroyRow(int line) {
  std::optional<std::size_t> row;
  if (gridBeingDestroyed_) {
    // A grid's rows go right after the grid's own line, the last first.
    row = grids_[*gridBeingDestroyed_].rows[--rowsLeftToDestroy_];
    if (rowsLeftToDestroy_ == 0) {
      gridBeingDestroyed_.reset();
    }
  } else {
    row = LastLiveRowOnItsOwn();
  }
  if (!row) {
    throw TraceError(line, "a row's destructor line with no row alive to destroy");
  }
  rows_[*row].destroyedAt = line;
  ReleaseBlock(rows_[*row].block, line);
}

void TraceModel::DestroyGrid(int line) {
  if (gridBeingDestroyed_) {
    throw TraceError(line, "a grid's destructor line before the last grid's rows are destroyed");
  }
  for (std::size_t grid = grids_.size(); grid-- > 0;) {
    if (!grids_[grid].destroyedAt) {
      grids_[grid].destroyedAt = line;
      rowsLeftToDestroy_ = grids_[grid].rows.size();
      if (rowsLeftToDestroy_ > 0) {
        gridBeingDestroyed_ = grid;
      }
      return;
    }
  }
  throw TraceError(line, "a grid's destructor line with no grid alive to destroy");
}

void TraceModel::Stop(const TraceLine& line) {
  if (!lastBadAccess_) {
    throw TraceError(line.number, "the out-of-range message without a bad index before it");
  }
  stop_ = lastBadAccess_;
  past_ = true;  // the process ends here
}

std::size_t TraceModel::NewBlock(std::size_t row, std::optional<Address> address,
                                 std::int32_t length, int line) {
  const std::size_t block = blocks_.size();
  Block made;
  made.row = row;
  made.length = length;
  made.madeAt = line;
  blocks_.push_back(std::move(made));
  if (address) {
    LearnAddress(block, *address, line);
  }
  return block;
}

void TraceModel::LearnAddress(std::size_t block, Address address, int line) {
  Block& learned = blocks_[block];
  if (learned.address) {
    if (*learned.address != address) {
      throw TraceError(line, "the element address does not lie in the row's storage");
    }
    return;
  }
  learned.address = address;
  rowByStorage_[address] = learned.row;
  if (const auto earlier = releasedByAddress_.find(address); earlier != releasedByAddress_.end()) {
    learned.reuses = earlier->second;
  }
}

void TraceModel::ReleaseBlock(std::size_t block, int line) {
  Block& released = blocks_[block];
  released.releasedAt = line;
  if (released.address) {
    releasedByAddress_[*released.address] = block;
    if (const auto held = rowByStorage_.find(*released.address);
        held != rowByStorage_.end() && held->second == released.row) {
      rowByStorage_.erase(held);
    }
  }
}

ReadSummary ReadInto(std::istream& input, TraceModel& model) {
  TraceLineReader reader(input);
  TraceLine line;
  while (reader.Next(line)) {
    model.Feed(line);
  }
  model.Finish();
  return {reader.linesRead(), reader.skippedLines(), reader.firstSkippedLine()};
}

}  // namespace trace

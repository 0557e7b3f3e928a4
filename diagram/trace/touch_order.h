// The rows a re-size could take, in the order a driver last touched them: made, re-sized or
// accessed. A learner's loop touches its rows in turn, so every line may move a row from the front
// to the back; a linked list through two arrays indexed by row does that, and takes a row out,
// in a few steps, where a sorted set searches for the row's place twice.
#ifndef TRACED_GRID_DIAGRAM_TOUCH_ORDER_H
#define TRACED_GRID_DIAGRAM_TOUCH_ORDER_H

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "trace_lines.h"

namespace trace {

class TouchOrder {
 public:
  using Row = std::uint32_t;
  static constexpr Row kNoRow = ~Row{0};

  // A row in the order, and the line that touched it last.
  struct Touched {
    LineNumber line;
    Row row;
  };

  // Room for rows 0 .. `rows` - 1 without growing.
  void reserve(std::size_t rows) {
    links_.reserve(rows);
    touchedAt_.reserve(rows);
  }

  // Puts `row` at the back, as touched last, at line `n` (no earlier than any line before).
  void MarkTouched(Row row, LineNumber n) {
    Grow(row);
    if (touchedAt_[row] != 0) {
      Unlink(row);
    }
    touchedAt_[row] = n;
    Link(row);
  }

  // Takes `row` out, when it is in.
  void Remove(Row row) {
    if (row < touchedAt_.size() && touchedAt_[row] != 0) {
      Unlink(row);
      touchedAt_[row] = 0;
    }
  }

  // The line that touched `row` last while it is in the order; 0 when it is not.
  [[nodiscard]] LineNumber TouchedAt(Row row) const {
    return row < touchedAt_.size() ? touchedAt_[row] : 0;
  }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }
  // The row touched longest ago; kNoRow when there is none.
  [[nodiscard]] Row Oldest() const { return oldest_; }

  // From the row touched last back to the one touched longest ago.
  class Latest {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = Touched;
    using difference_type = std::ptrdiff_t;
    using pointer = const Touched*;
    using reference = const Touched&;

    Latest(const TouchOrder* order, Row row) : order_(order) { Set(row); }
    const Touched& operator*() const { return here_; }
    const Touched* operator->() const { return &here_; }
    Latest& operator++() {
      Set(order_->links_[here_.row].earlier);
      return *this;
    }
    bool operator==(const Latest& other) const { return here_.row == other.here_.row; }
    bool operator!=(const Latest& other) const { return !(*this == other); }

   private:
    void Set(Row row) { here_ = {row == kNoRow ? 0 : order_->touchedAt_[row], row}; }
    const TouchOrder* order_;
    Touched here_{};
  };
  [[nodiscard]] Latest rbegin() const { return {this, latest_}; }
  [[nodiscard]] Latest rend() const { return {this, kNoRow}; }

 private:
  struct Links {
    Row earlier = kNoRow;  // touched before it
    Row later = kNoRow;    // touched after it
  };

  void Grow(Row row) {
    if (row >= touchedAt_.size()) {
      links_.resize(std::size_t{row} + 1);
      touchedAt_.resize(std::size_t{row} + 1, 0);
    }
  }

  void Link(Row row) {
    links_[row] = {latest_, kNoRow};
    (latest_ == kNoRow ? oldest_ : links_[latest_].later) = row;
    latest_ = row;
    ++size_;
  }

  void Unlink(Row row) {
    const Links links = links_[row];
    (links.earlier == kNoRow ? oldest_ : links_[links.earlier].later) = links.later;
    (links.later == kNoRow ? latest_ : links_[links.later].earlier) = links.earlier;
    --size_;
  }

  std::vector<Links> links_;           // per row
  std::vector<LineNumber> touchedAt_;  // per row: 0 while it is not in the order
  Row oldest_ = kNoRow;
  Row latest_ = kNoRow;
  std::size_t size_ = 0;
};

}  // namespace trace

#endif  // TRACED_GRID_DIAGRAM_TOUCH_ORDER_H

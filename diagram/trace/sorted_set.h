// A set of values kept in order in one vector, for the sets a pass keeps of every row alive
// (hundreds of thousands of them in a long trace): a node-based std::set takes a heap block of
// some 48 bytes for each value, this takes the value's own size and a bit.
//
// It suits values that mostly come in rising order, as rows do by their index or by the line
// that touched them last: such a value is appended. A value taken out stays where it was as a
// hole, skipped when going through the set, until the holes outnumber the values, when they are
// all squeezed out at once; holes at either end go at once. So every operation is a binary search
// and, now and then, a move of the whole vector paid for by the removals before it.
#ifndef TRACED_GRID_DIAGRAM_SORTED_SET_H
#define TRACED_GRID_DIAGRAM_SORTED_SET_H

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <vector>

namespace trace {

template <typename T>
class SortedSet {
  template <bool kForward>
  class Walk;

 public:
  using iterator = Walk<true>;
  using const_iterator = Walk<true>;
  using reverse_iterator = Walk<false>;

  // Adds `value` unless it is there already.
  void insert(const T& value) {
    const std::size_t at = Find(value);
    if (at < values_.size() && values_[at] == value) {
      if (!kept_[at]) {
        kept_[at] = true;
        ++size_;
      }
      return;
    }
    values_.insert(values_.begin() + static_cast<std::ptrdiff_t>(at), value);
    kept_.insert(kept_.begin() + static_cast<std::ptrdiff_t>(at), true);
    ++size_;
  }

  // Takes `value` out, when it is there.
  void erase(const T& value) {
    const std::size_t at = Find(value);
    if (at == values_.size() || !(values_[at] == value) || !kept_[at]) {
      return;
    }
    kept_[at] = false;
    --size_;
    DropHoles();
  }

  [[nodiscard]] std::size_t count(const T& value) const {
    const std::size_t at = Find(value);
    return at < values_.size() && values_[at] == value && kept_[at] ? 1 : 0;
  }
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] bool empty() const { return size_ == 0; }

  // The first value not less than `value`, or end().
  [[nodiscard]] iterator lower_bound(const T& value) const {
    std::size_t at = Find(value);
    while (at < values_.size() && !kept_[at]) {
      ++at;
    }
    return {this, at};
  }

  // Holes are never at either end, so the first and the last place hold values.
  [[nodiscard]] iterator begin() const { return {this, first_}; }
  [[nodiscard]] iterator end() const { return {this, values_.size()}; }
  [[nodiscard]] reverse_iterator rbegin() const { return {this, values_.size()}; }
  [[nodiscard]] reverse_iterator rend() const { return {this, first_}; }

 private:
  // A place in the vector, going up (at the value at `at`) or down (at the value before `at`,
  // as std::reverse_iterator does), past the holes.
  template <bool kForward>
  class Walk {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    Walk(const SortedSet* set, std::size_t at) : set_(set), at_(at) {}
    const T& operator*() const { return set_->values_[kForward ? at_ : at_ - 1]; }
    const T* operator->() const { return &**this; }
    Walk& operator++() {
      if constexpr (kForward) {
        do {
          ++at_;
        } while (at_ < set_->values_.size() && !set_->kept_[at_]);
      } else {
        do {
          --at_;
        } while (at_ > set_->first_ && !set_->kept_[at_ - 1]);
      }
      return *this;
    }
    bool operator==(const Walk& other) const { return at_ == other.at_; }
    bool operator!=(const Walk& other) const { return at_ != other.at_; }

   private:
    const SortedSet* set_;
    std::size_t at_;
  };

  // Where `value` is, or would go, among the places from first_ on: holes keep their values,
  // so the vector stays in order.
  [[nodiscard]] std::size_t Find(const T& value) const {
    const auto from = values_.begin() + static_cast<std::ptrdiff_t>(first_);
    return static_cast<std::size_t>(std::lower_bound(from, values_.end(), value) - values_.begin());
  }

  void DropHoles() {
    while (!values_.empty() && !kept_.back()) {
      values_.pop_back();
      kept_.pop_back();
    }
    first_ = std::min(first_, values_.size());
    while (first_ < values_.size() && !kept_[first_]) {
      ++first_;
    }
    if (values_.size() - size_ > size_ + kFewHoles) {
      Squeeze();
    }
  }

  // Every hole out, the values moved down in order.
  void Squeeze() {
    std::size_t to = 0;
    for (std::size_t from = first_; from < values_.size(); ++from) {
      if (kept_[from]) {
        values_[to++] = values_[from];
      }
    }
    values_.resize(to);
    kept_.assign(to, true);
    first_ = 0;
  }

  // Holes not worth a move of the whole vector yet.
  static constexpr std::size_t kFewHoles = 64;

  std::vector<T> values_;
  std::vector<bool> kept_;  // per place: a value, or a hole
  std::size_t first_ = 0;   // places before it are gone
  std::size_t size_ = 0;
};

}  // namespace trace

#endif  // TRACED_GRID_DIAGRAM_SORTED_SET_H

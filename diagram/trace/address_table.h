// Values by address, for what a pass knows of every address a trace has shown (a long trace
// shows hundreds of thousands): the entries in one vector, in the order they came, and an
// open-addressing table of 32-bit places into it. A std::unordered_map takes a heap block per
// entry and a bucket pointer besides; this takes the entry itself and a few bytes.
//
// It reads like the map it stands in for: find gives the entry (address, value), or end();
// operator[] makes a value when the address is new. Entries are never taken out,
// as addresses stay in the book once shown. A new entry may move the others: hold no reference
// to one across an operator[] on an address that may be new.
#ifndef TRACED_GRID_DIAGRAM_ADDRESS_TABLE_H
#define TRACED_GRID_DIAGRAM_ADDRESS_TABLE_H

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <utility>
#include <vector>

#include "trace_lines.h"

namespace trace {

template <typename V>
class AddressTable {
 public:
  using Entry = std::pair<Address, V>;

  // Room for `count` entries without growing.
  void reserve(std::size_t count) {
    entries_.reserve(count);
    if (SlotsFor(count) > slots_.size()) {
      Rehash(SlotsFor(count));
    }
  }

  [[nodiscard]] std::size_t size() const { return entries_.size(); }

  using iterator = typename std::vector<Entry>::iterator;
  using const_iterator = typename std::vector<Entry>::const_iterator;

  [[nodiscard]] iterator find(Address key) {
    const std::uint32_t place = PlaceOf(key);
    return place == 0 ? entries_.end() : entries_.begin() + (place - 1);
  }
  [[nodiscard]] const_iterator find(Address key) const {
    const std::uint32_t place = PlaceOf(key);
    return place == 0 ? entries_.end() : entries_.begin() + (place - 1);
  }
  [[nodiscard]] iterator end() { return entries_.end(); }
  [[nodiscard]] const_iterator end() const { return entries_.end(); }

  V& operator[](Address key) {
    if (const std::uint32_t place = PlaceOf(key); place != 0) {
      return entries_[place - 1].second;
    }
    if (SlotsFor(entries_.size() + 1) > slots_.size()) {
      Rehash(SlotsFor(entries_.size() + 1));
    }
    if (entries_.size() >= std::numeric_limits<std::uint32_t>::max() - 1) {
      throw std::bad_alloc();
    }
    entries_.emplace_back(key, V{});
    slots_[FreeSlot(key)] = static_cast<std::uint32_t>(entries_.size());
    return entries_.back().second;
  }

 private:
  // A power of two that keeps the table at most three quarters full, so that a probe ends soon.
  static std::size_t SlotsFor(std::size_t count) {
    std::size_t slots = 16;
    while (slots / 4 * 3 < count) {
      slots *= 2;
    }
    return slots;
  }

  // Where a probe for `key` starts: its bits mixed (addresses are multiples of 8 or 16, and
  // close together), the top ones taken.
  [[nodiscard]] std::size_t Home(Address key) const {
    constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15U;  // 2^64 over the golden ratio
    return static_cast<std::size_t>((key * kGolden) >> shift_);
  }

  // 1 + the place of the entry for `key`, or 0 when there is none.
  [[nodiscard]] std::uint32_t PlaceOf(Address key) const {
    if (slots_.empty()) {
      return 0;
    }
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t at = Home(key);; at = (at + 1) & mask) {
      const std::uint32_t place = slots_[at];
      if (place == 0 || entries_[place - 1].first == key) {
        return place;
      }
    }
  }

  // The first empty slot from the key's home on; there is one, as the table is never full.
  [[nodiscard]] std::size_t FreeSlot(Address key) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = Home(key);
    while (slots_[at] != 0) {
      at = (at + 1) & mask;
    }
    return at;
  }

  void Rehash(std::size_t slots) {
    slots_.assign(slots, 0);
    shift_ = 64;
    for (std::size_t size = slots; size > 1; size /= 2) {
      --shift_;
    }
    for (std::size_t place = 0; place < entries_.size(); ++place) {
      slots_[FreeSlot(entries_[place].first)] = static_cast<std::uint32_t>(place + 1);
    }
  }

  std::vector<Entry> entries_;
  std::vector<std::uint32_t> slots_;  // per slot: 1 + the entry's place, or 0 when empty
  unsigned shift_ = 64;               // 64 - log2(slots_.size())
};

}  // namespace trace

#endif  // TRACED_GRID_DIAGRAM_ADDRESS_TABLE_H

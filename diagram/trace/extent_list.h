// Values by address, in address order, for the extents of everything alive in a pass (a long
// trace keeps hundreds of thousands alive at once): runs of at most kMostInARun entries, each run
// a sorted vector and the runs in order. A std::map takes a heap block of some 64 bytes for each
// entry; this takes the entry's own size and, at worst, as much again in runs half full.
//
// Finding an address is two binary searches; adding or taking out an entry moves the rest of its
// run, and now and then the list of runs, never the whole list. Entries added in rising order, as
// a heap hands out addresses, fill each run before the next is started.
#ifndef TRACED_GRID_DIAGRAM_EXTENT_LIST_H
#define TRACED_GRID_DIAGRAM_EXTENT_LIST_H

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

#include "trace_lines.h"

namespace trace {

template <typename V>
class ExtentList {
 public:
  using Entry = std::pair<Address, V>;

  // The entry at the lowest address at or after `key`, and the one before it; null where there
  // is none.
  struct Around {
    const Entry* before = nullptr;
    const Entry* next = nullptr;
  };
  [[nodiscard]] Around Near(Address key) const {
    Around around;
    if (runs_.empty()) {
      return around;
    }
    const std::size_t run = RunOf(key);
    const std::vector<Entry>& entries = runs_[run];
    const auto at = LowerBound(entries, key);
    if (at != entries.end()) {
      around.next = &*at;
    } else if (run + 1 < runs_.size()) {
      around.next = &runs_[run + 1].front();
    }
    if (at != entries.begin()) {
      around.before = &*std::prev(at);
    } else if (run > 0) {
      around.before = &runs_[run - 1].back();
    }
    return around;
  }

  // Adds an entry at `key`, where there is none yet.
  void Add(Address key, const V& value) {
    if (runs_.empty()) {
      runs_.emplace_back();
    }
    const std::size_t run = RunOf(key);
    std::vector<Entry>& entries = runs_[run];
    const auto at = LowerBound(entries, key);
    if (entries.size() < kMostInARun) {
      entries.insert(at, {key, value});
      return;
    }
    if (at == entries.end() && run + 1 == runs_.size()) {
      // Past the end of a full last run: a new run, so that rising keys fill their runs.
      runs_.emplace_back().push_back({key, value});
      return;
    }
    // A full run splits in two halves, and the entry goes into its half.
    const auto middle = entries.begin() + static_cast<std::ptrdiff_t>(kMostInARun / 2);
    const bool intoUpper = key >= middle->first;
    std::vector<Entry> upper(middle, entries.end());
    entries.erase(middle, entries.end());
    std::vector<Entry>& half = intoUpper ? upper : entries;
    half.insert(LowerBound(half, key), {key, value});
    runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(run + 1), std::move(upper));
  }

  // Takes out the entry at `key` when `which` says it is the one meant.
  template <typename Which>
  void Remove(Address key, Which which) {
    if (runs_.empty()) {
      return;
    }
    const std::size_t run = RunOf(key);
    std::vector<Entry>& entries = runs_[run];
    const auto at = LowerBound(entries, key);
    if (at == entries.end() || at->first != key || !which(at->second)) {
      return;
    }
    entries.erase(at);
    if (entries.empty() && runs_.size() > 1) {
      runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(run));
    }
  }

 private:
  static constexpr std::size_t kMostInARun = 1024;

  // The run that holds `key` or would: the last whose first entry is not above it, else the
  // first. Only the last run is ever empty, when it is the only one.
  [[nodiscard]] std::size_t RunOf(Address key) const {
    if (runs_.size() == 1) {
      return 0;
    }
    const auto after = std::upper_bound(
        runs_.begin(), runs_.end(), key,
        [](Address wanted, const std::vector<Entry>& run) { return wanted < run.front().first; });
    return after == runs_.begin() ? 0 : static_cast<std::size_t>(after - runs_.begin()) - 1;
  }

  template <typename Entries>
  static auto LowerBound(Entries& entries, Address key) {
    return std::lower_bound(
        entries.begin(), entries.end(), key,
        [](const Entry& entry, Address wanted) { return entry.first < wanted; });
  }

  std::vector<std::vector<Entry>> runs_;
};

}  // namespace trace

#endif  // TRACED_GRID_DIAGRAM_EXTENT_LIST_H

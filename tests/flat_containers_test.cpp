// The compact containers the model's passes keep their objects in, against the standard ones
// they stand in for: after every step of a random run of operations, the same answers. The runs
// go both ways a pass uses them, values mostly rising and taken out anywhere, and small enough
// value ranges that values come back after they were taken out.
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "address_table.h"
#include "extent_list.h"
#include "sorted_set.h"
#include "touch_order.h"
#include "trace_model.h"

namespace {

struct SetStep {
  bool insert = true;
  std::uint32_t value = 0;
};

// Inserts mostly above what came before (as rows are made), some anywhere; erases anywhere.
rc::Gen<std::vector<SetStep>> SetSteps() {
  return rc::gen::map(
      rc::gen::container<std::vector<std::pair<std::uint8_t, std::uint32_t>>>(rc::gen::pair(
          rc::gen::inRange<std::uint8_t>(0, 10), rc::gen::inRange<std::uint32_t>(0, 300))),
      [](const std::vector<std::pair<std::uint8_t, std::uint32_t>>& picks) {
        std::vector<SetStep> steps;
        std::uint32_t top = 0;
        for (const auto& [what, value] : picks) {
          // Around the values made so far, so that values come back after they were taken out.
          const std::uint32_t near = value % (top + 3);
          if (what < 4) {
            steps.push_back({true, top++});
          } else if (what < 6) {
            steps.push_back({true, near});
          } else {
            steps.push_back({false, what < 9 ? near : (top > 0 ? top - 1 : 0)});
          }
        }
        return steps;
      });
}

// Everything the set shows, each way it can be read, is the standard set's.
void ExpectSame(const trace::SortedSet<std::uint32_t>& set, const std::set<std::uint32_t>& truth) {
  RC_ASSERT(set.size() == truth.size());
  RC_ASSERT(set.empty() == truth.empty());
  const std::vector<std::uint32_t> forward(set.begin(), set.end());
  RC_ASSERT(forward == std::vector<std::uint32_t>(truth.begin(), truth.end()));
  std::vector<std::uint32_t> backward;
  for (auto at = set.rbegin(); at != set.rend(); ++at) {
    backward.push_back(*at);
  }
  RC_ASSERT(backward == std::vector<std::uint32_t>(truth.rbegin(), truth.rend()));
  if (!truth.empty()) {
    RC_ASSERT(*set.begin() == *truth.begin());
    RC_ASSERT(set.count(*truth.begin()) == 1U);
    RC_ASSERT(set.count(*truth.rbegin() + 1) == 0U);
  }
}

RC_GTEST_PROP(SortedSet, AnswersAsAStandardSetAfterEveryStep, ()) {
  const std::vector<SetStep> steps = *SetSteps();
  trace::SortedSet<std::uint32_t> set;
  std::set<std::uint32_t> truth;
  for (const SetStep& step : steps) {
    if (step.insert) {
      set.insert(step.value);
      truth.insert(step.value);
    } else {
      RC_ASSERT(set.count(step.value) == truth.count(step.value));
      set.erase(step.value);
      truth.erase(step.value);
    }
    ExpectSame(set, truth);
  }
}

// Thousands of values taken out from the front, the back and the middle: the holes squeezed out
// on the way must leave every value that is still in, in order.
TEST(SortedSet, KeepsItsValuesThroughManySqueezes) {
  trace::SortedSet<std::uint32_t> set;
  std::set<std::uint32_t> truth;
  constexpr std::uint32_t kCount = 5000;
  for (std::uint32_t value = 0; value < kCount; ++value) {
    set.insert(value);
    truth.insert(value);
  }
  for (std::uint32_t value = 0; value < kCount; value += 3) {
    set.erase(value);
    truth.erase(value);
    set.erase(kCount - 1 - value);
    truth.erase(kCount - 1 - value);
    set.erase(kCount / 2 + value / 7);
    truth.erase(kCount / 2 + value / 7);
  }
  EXPECT_EQ(set.size(), truth.size());
  EXPECT_EQ(std::vector<std::uint32_t>(set.begin(), set.end()),
            std::vector<std::uint32_t>(truth.begin(), truth.end()));
  for (std::uint32_t value = 0; value < kCount; ++value) {
    ASSERT_EQ(set.count(value), truth.count(value)) << value;
  }
}

// Addresses as a trace shows them: close together, multiples of 8 or 16, some far off, and now
// and then the same one again; enough of them that the table grows several times.
rc::Gen<std::vector<trace::Address>> Addresses() {
  return rc::gen::container<std::vector<trace::Address>>(
      rc::gen::oneOf(rc::gen::map(rc::gen::inRange<trace::Address>(0, 4096),
                                  [](trace::Address at) { return 0x55d0c0a01000U + 16 * at; }),
                     rc::gen::map(rc::gen::inRange<trace::Address>(0, 64),
                                  [](trace::Address at) { return 8 * at; }),
                     rc::gen::arbitrary<trace::Address>()));
}

RC_GTEST_PROP(AddressTable, FindsWhatAStandardMapFinds, ()) {
  const std::vector<trace::Address> writes = *Addresses();
  const std::vector<trace::Address> reads = *Addresses();
  trace::AddressTable<std::uint32_t> table;
  std::unordered_map<trace::Address, std::uint32_t> truth;
  if (*rc::gen::arbitrary<bool>()) {
    table.reserve(writes.size() / 2);
  }
  std::uint32_t step = 0;
  for (const trace::Address address : writes) {
    ++step;
    table[address] += step;
    truth[address] += step;
    RC_ASSERT(table.size() == truth.size());
  }
  for (const std::vector<trace::Address>* asked : {&writes, &reads}) {
    for (const trace::Address address : *asked) {
      const trace::AddressTable<std::uint32_t>& asTheModelReadsIt = table;
      const auto found = asTheModelReadsIt.find(address);
      const auto known = truth.find(address);
      RC_ASSERT((found == asTheModelReadsIt.end()) == (known == truth.end()));
      if (found != asTheModelReadsIt.end()) {
        RC_ASSERT(found->first == address);
        RC_ASSERT(found->second == known->second);
      }
    }
  }
}

// Rows touched at rising lines (often one of the few touched longest ago, as a loop over the rows
// does, or the one touched last, as a loop over one row's elements does), and taken out anywhere:
// the order reads as the set of (line, row) pairs ordered by line, which it stands in for.
RC_GTEST_PROP(TouchOrder, ReadsAsTheRowsOrderedByTheLineThatTouchedThemLast, ()) {
  const auto picks = *rc::gen::container<std::vector<std::pair<std::uint8_t, std::uint32_t>>>(
      rc::gen::pair(rc::gen::inRange<std::uint8_t>(0, 10), rc::gen::inRange<std::uint32_t>(0, 40)));
  trace::TouchOrder order;
  std::set<std::pair<trace::LineNumber, trace::Index>> truth;
  std::map<trace::Index, trace::LineNumber> touched;
  trace::LineNumber line = 0;
  for (const auto& [what, pick] : picks) {
    ++line;
    trace::Index row = pick;
    if (what < 3 && !truth.empty()) {
      row = std::next(truth.begin(),
                      static_cast<std::ptrdiff_t>(pick % std::min<std::size_t>(truth.size(), 3)))
                ->second;
    } else if (what < 5 && !truth.empty()) {
      row = truth.rbegin()->second;
    }
    if (touched.count(row) > 0) {
      truth.erase({touched[row], row});
      touched.erase(row);
    }
    if (what < 8) {
      order.MarkTouched(row, line);
      truth.insert({line, row});
      touched[row] = line;
    } else {
      order.Remove(row);
    }
    RC_ASSERT(order.size() == truth.size());
    RC_ASSERT(order.empty() == truth.empty());
    RC_ASSERT(order.Oldest() ==
              (truth.empty() ? trace::TouchOrder::kNoRow : truth.begin()->second));
    std::vector<std::pair<trace::LineNumber, trace::Index>> latestFirst;
    for (auto at = order.rbegin(); at != order.rend(); ++at) {
      latestFirst.emplace_back(at->line, at->row);
    }
    const std::vector<std::pair<trace::LineNumber, trace::Index>> expected(truth.rbegin(),
                                                                           truth.rend());
    RC_ASSERT(latestFirst == expected);
    for (trace::Index asked = 0; asked < 41; ++asked) {
      RC_ASSERT(order.TouchedAt(asked) == (touched.count(asked) > 0 ? touched[asked] : 0));
    }
  }
}

struct ListStep {
  bool add = true;
  trace::Address key = 0;
};

// Keys rising (as a heap hands out addresses), falling, or anywhere in a small range, so that
// runs fill, split, empty and go, and keys come back after they were taken out.
rc::Gen<std::vector<ListStep>> ListSteps() {
  return rc::gen::map(
      rc::gen::pair(
          rc::gen::inRange(0, 3),
          rc::gen::container<std::vector<std::pair<std::uint8_t, trace::Address>>>(rc::gen::pair(
              rc::gen::inRange<std::uint8_t>(0, 10), rc::gen::inRange<trace::Address>(0, 5000)))),
      [](const auto& picked) {
        const auto& [order, picks] = picked;
        std::vector<ListStep> steps;
        trace::Address rising = 0;
        trace::Address falling = 1U << 20;
        for (const auto& [what, key] : picks) {
          if (what < 6) {
            const trace::Address made = order == 0 ? rising++ : order == 1 ? falling-- : key;
            // Now and then a burst of 400 keys, enough to fill and split runs.
            for (trace::Address again = 0; again < (what == 0 ? 400U : 1U); ++again) {
              steps.push_back({true, order == 2   ? (made * 7 + 13 * again) % 5000
                                     : order == 0 ? made + again
                                                  : made - again});
            }
            rising += what == 0 ? 400 : 0;
            falling -= what == 0 ? 400 : 0;
          } else {
            steps.push_back({false, order == 2 ? key : (order == 0 ? rising : falling) - key % 50});
          }
        }
        return steps;
      });
}

RC_GTEST_PROP(ExtentList, FindsNeighboursAsAStandardMapDoes, ()) {
  const std::vector<ListStep> steps = *ListSteps();
  trace::ExtentList<std::uint32_t> list;
  std::map<trace::Address, std::uint32_t> truth;
  std::uint32_t value = 0;
  for (const ListStep& step : steps) {
    ++value;
    if (step.add) {
      if (truth.count(step.key) == 0) {
        list.Add(step.key, value);
        truth.emplace(step.key, value);
      }
    } else {
      // Only the entry meant goes: one whose value is not the one asked for stays.
      const bool meant = value % 3 != 0;
      list.Remove(step.key, [&](std::uint32_t) { return meant; });
      if (meant) {
        truth.erase(step.key);
      }
    }
    for (const trace::Address probe : {step.key, step.key + 1, step.key - 1, trace::Address{0}}) {
      const auto around = list.Near(probe);
      const auto next = truth.lower_bound(probe);
      RC_ASSERT((around.next == nullptr) == (next == truth.end()));
      if (around.next != nullptr) {
        RC_ASSERT(around.next->first == next->first);
        RC_ASSERT(around.next->second == next->second);
      }
      RC_ASSERT((around.before == nullptr) == (next == truth.begin()));
      if (around.before != nullptr) {
        RC_ASSERT(around.before->first == std::prev(next)->first);
        RC_ASSERT(around.before->second == std::prev(next)->second);
      }
    }
  }
}

// A whole run of entries taken out, then all of them: the neighbours on either side are found
// across the gap, and the list takes entries again once it is empty.
TEST(ExtentList, FindsNeighboursAcrossARunTakenOutWhole) {
  trace::ExtentList<std::uint32_t> list;
  const auto always = [](std::uint32_t) { return true; };
  constexpr trace::Address kCount = 3000;
  for (trace::Address key = 0; key < kCount; ++key) {
    list.Add(16 * key, static_cast<std::uint32_t>(key));
  }
  for (trace::Address key = 1000; key < 2100; ++key) {
    list.Remove(16 * key, always);
  }
  for (const trace::Address probe : {16 * 1000U, 16 * 1500U, 16 * 2099U + 1}) {
    const auto around = list.Near(probe);
    ASSERT_NE(around.before, nullptr);
    ASSERT_NE(around.next, nullptr);
    EXPECT_EQ(around.before->second, 999U);
    EXPECT_EQ(around.next->second, 2100U);
  }
  for (trace::Address key = 0; key < kCount; ++key) {
    list.Remove(16 * key, always);
  }
  EXPECT_EQ(list.Near(0).next, nullptr);
  list.Add(32, 7);
  ASSERT_NE(list.Near(0).next, nullptr);
  EXPECT_EQ(list.Near(0).next->second, 7U);
  EXPECT_EQ(list.Near(33).before->second, 7U);
}

// Indices, as many blocks as a row takes: each count read back in order, the same after a copy
// and a copy assignment (the copy has storage of its own), and after one more block each.
RC_GTEST_PROP(IndexList, ReadsAsTheVectorOfItsBlocks, ()) {
  const auto count = *rc::gen::inRange<std::size_t>(0, 70);
  trace::IndexList list;
  std::vector<trace::Index> truth;
  const auto same = [&](const trace::IndexList& read) {
    RC_ASSERT(read.size() == truth.size());
    RC_ASSERT(read.empty() == truth.empty());
    RC_ASSERT(std::vector<trace::Index>(read.begin(), read.end()) == truth);
    for (std::size_t at = 0; at < truth.size(); ++at) {
      RC_ASSERT(read[at] == truth[at]);
    }
    if (!truth.empty()) {
      RC_ASSERT(read.front() == truth.front());
      RC_ASSERT(read.back() == truth.back());
    }
  };
  for (std::size_t made = 0; made < count; ++made) {
    list.push_back(static_cast<trace::Index>(3 * made + 1));
    truth.push_back(static_cast<trace::Index>(3 * made + 1));
    same(list);
  }
  trace::IndexList copied(list);
  trace::IndexList assigned;
  assigned.push_back(99);
  assigned = list;
  same(copied);
  same(assigned);
  // Moved, the list reads the same in its new place and the one moved from is empty.
  trace::IndexList moved(std::move(copied));
  same(moved);
  RC_ASSERT(copied.empty());  // NOLINT(bugprone-use-after-move,hicpp-invalid-access-moved)
  copied = std::move(moved);
  same(copied);
  list.push_back(7);
  copied.push_back(7);
  assigned.push_back(7);
  truth.push_back(7);
  same(list);
  same(copied);
  same(assigned);
}

}  // namespace

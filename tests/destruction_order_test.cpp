// The order in which a grid's rows are destroyed. Their destructor lines are all alike, so the
// trace cannot show it; here the array form of operator delete is replaced, so the test sees each
// row's storage being given back, and with it which row went when.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <vector>

#include "arrays.h"
#include "stdout_capture.h"
#include "trace_text.h"

namespace {

// The blocks given back through delete[] while `recording` is set, in order.
bool recording = false;
std::vector<std::uintptr_t>& Released() {
  static std::vector<std::uintptr_t> released;
  return released;
}

void Release(void* block) noexcept {
  if (recording && block != nullptr) {
    recording = false;  // push_back may allocate, though not through new[]
    Released().push_back(reinterpret_cast<std::uintptr_t>(block));
    recording = true;
  }
  std::free(block);
}

}  // namespace

// new[] and delete[] for the whole test program, as a matched pair on malloc and free.
void* operator new[](std::size_t size) {
  if (void* block = std::malloc(size == 0 ? 1 : size)) {
    return block;
  }
  throw std::bad_alloc();
}
void operator delete[](void* block) noexcept { Release(block); }
void operator delete[](void* block, std::size_t /*size*/) noexcept { Release(block); }

namespace {

TEST(GridDestruction, DestroysItsRowsFromTheLastToTheFirst) {
  std::optional<Array2D> grid;
  std::vector<std::uintptr_t> storage;  // each row's storage, row 0 first
  CaptureStdout([&] {
    grid.emplace(3, 2);
    for (int k = 0; k < 3; ++k) {
      storage.push_back(reinterpret_cast<std::uintptr_t>(&(*grid)[k][0]));
    }
  });
  Released().reserve(8);
  recording = true;
  CaptureStdout([&] { grid.reset(); });
  recording = false;
  // Row 2's storage first, row 0's last, and then the array that held the rows.
  ASSERT_EQ(Released().size(), 4U);
  EXPECT_EQ(Released().at(0), storage.at(2));
  EXPECT_EQ(Released().at(1), storage.at(1));
  EXPECT_EQ(Released().at(2), storage.at(0));
}

}  // namespace

// Rows held by std::unique_ptr in a std::vector, one erased from the middle, one reset, the rest
// cleared; and two grids made with new and deleted first made first.
#include <cstdio>
#include <memory>
#include <vector>

#include "arrays.h"
#include "trace_output.h"
#include "truth.h"

using truth::kAny;
using truth::kOwnLine;

namespace {

void Run() {
  std::vector<std::unique_ptr<Array1D>> rows;
  for (int n = 1; n <= 4; ++n) {
    // Each note counts on its statement standing on the very next source line, so not even a
    // comment may come between the two.
    truth::Lines(__LINE__ + 1, {kAny, kAny});
    rows.push_back(std::make_unique<Array1D>(n));
  }
  // Plain addresses are kept because the erase below shifts the vector's slots; made[i] stays the
  // row of length i + 1.
  const std::vector<const void*> made = {rows[0].get(), rows[1].get(), rows[2].get(),
                                         rows[3].get()};
  truth::Lines(__LINE__ + 1, {made[3]});
  int& kept = (*rows[3])[3];
  kept = 44;
  truth::Value(&kept, 44);
  truth::Lines(__LINE__ + 1, {made[1]});
  rows.erase(rows.begin() + 1);
  truth::Lines(__LINE__ + 1, {made[0]});
  rows.front().reset();
  truth::Lines(__LINE__ + 1, {kOwnLine});
  std::printf("erased and reset\n");
  // The reset left a null pointer in the front slot, so of the four rows only these two still
  // print here.
  truth::Lines(__LINE__ + 1, {made[2], made[3]});
  rows.clear();

  // Five lines for one row, as a grid prints 3 * rows + 2 when made.
  truth::Lines(__LINE__ + 1, {kAny, kAny, kAny, kAny, kAny});
  auto* first = new Array2D(1, 2);
  truth::Lines(__LINE__ + 1, {kAny, kAny, kAny, kAny, kAny});
  auto* second = new Array2D(1, 3);
  truth::Lines(__LINE__ + 1, {second});
  Array1D& secondRow = (*second)[0];
  truth::Lines(__LINE__ + 1, {first});
  Array1D& firstRow = (*first)[0];
  truth::Lines(__LINE__ + 1, {first, &firstRow});
  delete first;
  // Written through the row itself, so no line of the grid comes first.
  truth::Lines(__LINE__ + 1, {&secondRow});
  secondRow[2] = 3;
  truth::Lines(__LINE__ + 1, {second, &secondRow});
  delete second;
}

}  // namespace

int main() { return RunTraced(Run); }

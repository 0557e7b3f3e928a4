// A learner keeps references to elements and writes through them later, between other lines:
// the value must be seen from the next line of output on, whichever object that line is of.
#include <cstdio>

#include "arrays.h"
#include "trace_output.h"
#include "truth.h"

using truth::kAny;
using truth::kOwnLine;

namespace {

void Run() {
  truth::Lines(__LINE__ + 1, {kAny, kAny});
  Array1D row(3);
  truth::Lines(__LINE__ + 1, {kAny, kAny});
  Array1D other(2);
  truth::Lines(__LINE__ + 1, {&row});
  int& first = row[0];
  first = 5;
  truth::Value(&first, 5);
  truth::Lines(__LINE__ + 1, {&other});
  int& kept = other[1];
  truth::Lines(__LINE__ + 1, {kOwnLine});
  std::printf("kept a reference\n");
  kept = 7;
  first = 6;
  truth::Value(&kept, 7);
  truth::Value(&first, 6);
  truth::Lines(__LINE__ + 1, {&row});
  int* last = &row[2];
  last[-1] = 8;  // through a pointer, to an element no access handed out
  truth::Value(last - 1, 8);
  *last = 9;
  truth::Value(last, 9);
  truth::Lines(__LINE__ + 1, {&other});
  const int read = other[1];
  truth::Lines(__LINE__ + 1, {kOwnLine});
  std::printf("read %d\n", read);
  truth::Lines(__LINE__ + 1, {&other, &row});
}

}  // namespace

int main() { return RunTraced(Run); }

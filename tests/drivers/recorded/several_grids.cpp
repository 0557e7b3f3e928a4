// Several grids: one in a nested scope, one after it, a static row made before main and destroyed
// after it, and a stack row between.
#include <cstdio>

#include "arrays.h"
#include "trace_output.h"
#include "truth.h"

using truth::kAny;
using truth::kOwnLine;

namespace {

// Its lines come before main's: the notes for them are written first of all.
const bool kNotedStatic = [] {
  truth::Lines(__LINE__ + 3, {kAny, kAny});
  return true;
}();
Array1D atNamespaceScope(2);

}  // namespace

namespace {

void Run() {
  {
    truth::Lines(__LINE__ + 1, {kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny});
    Array2D inner(2, 1);
    truth::Lines(__LINE__ + 1, {&inner});
    Array1D& row = inner[1];
    truth::Lines(__LINE__ + 1, {&inner, &row});
    inner[1][0] = 4;
    truth::Lines(__LINE__ + 1, {&inner, &row, kAny});
  }
  truth::Lines(__LINE__ + 1, {kAny, kAny});
  Array1D between(1);
  truth::Lines(__LINE__ + 1, {kAny, kAny, kAny, kAny, kAny, kAny, kAny, kAny});
  Array2D outer(2, 2);
  truth::Lines(__LINE__ + 1, {&atNamespaceScope});
  atNamespaceScope[1] = 2;
  truth::Lines(__LINE__ + 1, {kOwnLine});
  std::printf("%d\n", kNotedStatic ? 1 : 0);
  truth::Lines(__LINE__ + 2, {&outer, kAny, kAny, &between});
  truth::Lines(0, {&atNamespaceScope});  // after main, with no line of the driver's on the stack
}

}  // namespace

int main() { return RunTraced(Run); }

// A learner's driver that uses rows on their own, without a grid: two rows side by side, one made
// empty and given its length later, one in an inner scope that goes before the end, and values
// written into and read back from each.
#include <cstdio>
#include <iostream>

#include "arrays.h"
#include "trace_output.h"

namespace {

void Run() {
  Array1D a(3);
  Array1D b;
  b.Setlen(5);
  int counter = 10;
  for (int p = 0; p < 3; ++p) {
    std::printf("-  k:0   p:%d   cnt:%d\n", p, counter);
    a[p] = counter;
    std::printf("=\n");
    ++counter;
  }
  {
    Array1D scratch(2);
    std::printf("-  k:0   p:1   cnt:%d\n", counter);
    scratch[1] = counter;
    std::printf("=\n");
    ++counter;
  }  // scratch goes here
  std::printf("-  k:0   p:4   cnt:%d\n", counter);
  b[4] = counter;
  std::printf("=\n");
  const int fromA = a[2];
  std::printf("printf   arr[0][2]   :  %d\n\n", fromA);
  const int fromB = b[4];
  std::cout << "cout     arr[0][4]   :  " << fromB << std::endl;
}

}  // namespace

int main() { return RunTraced(Run); }

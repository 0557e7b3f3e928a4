// A driver that writes through a null pointer after a few lines: the run does not finish.
#include <cstdio>

#include "arrays.h"
#include "trace_output.h"

namespace {

int* Nowhere() { return nullptr; }

}  // namespace

namespace {

void Run() {
  Array1D row(2);
  row[0] = 1;
  std::fprintf(stderr, "crashes: about to write through a null pointer\n");
  *Nowhere() = 2;
  std::printf("never printed\n");
}

}  // namespace

int main() { return RunTraced(Run); }

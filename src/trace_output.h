// How the trace reaches standard output: every address as one whole number, and a last check that
// everything written actually got out.
#ifndef TRACED_GRID_TRACE_OUTPUT_H
#define TRACED_GRID_TRACE_OUTPUT_H

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

// The number printed for an address (with PRIxPTR): the whole pointer value, as wide as a pointer
// is on this platform.
inline std::uintptr_t AddressOf(const void* object) {
  return reinterpret_cast<std::uintptr_t>(object);
}

// The address that element `index` of the array starting at `first` has, or would have. It is
// worked out on the integer, so an index outside the array never forms a pointer; such an address
// is only printed. Unsigned arithmetic wraps around, so index -1 comes out one element below
// `first`.
template <typename T>
std::uintptr_t AddressAt(const T* first, int index) {
  return AddressOf(first) +
         static_cast<std::uintptr_t>(index) * static_cast<std::uintptr_t>(sizeof(T));
}

// Flushes standard output and returns the status to exit with: `exitStatus` when everything written
// reached its destination, otherwise EXIT_FAILURE after one line on standard error. Output that
// could not be written is a failure, not a success with a missing transcript.
[[nodiscard]] inline int FinishOutput(int exitStatus) {
  std::cout.flush();
  const bool flushed = std::fflush(stdout) == 0;
  if (flushed && std::ferror(stdout) == 0 && !std::cout.bad()) {
    return exitStatus;
  }
  // The write that failed, here or at an earlier flush (every std::endl is one), left its cause in
  // errno: the program makes no call after it that sets errno again, except further writes, which
  // fail for the same reason.
  const int cause = errno;
  if (cause != 0) {
    std::fprintf(stderr, "traced-grid: write error: %s\n", std::strerror(cause));
  } else {
    std::fprintf(stderr, "traced-grid: write error\n");
  }
  return EXIT_FAILURE;
}

#endif  // TRACED_GRID_TRACE_OUTPUT_H

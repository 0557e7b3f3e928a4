// How the trace reaches standard output: every address as one whole number, and how a run ends,
// with a last check that everything written actually got out.
#ifndef TRACED_GRID_TRACE_OUTPUT_H
#define TRACED_GRID_TRACE_OUTPUT_H

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>

// The trace is written in two styles, printf and std::cout, and its lines must come out in the
// order they were issued. They do because std::cout is synchronised with C's stdout by default:
// every insertion goes straight to stdout's own buffer. std::ios::sync_with_stdio(false) would give
// std::cout a buffer of its own, and its lines could then overtake the printf lines or lag behind.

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
  // A write that failed, here or at an earlier flush (every std::endl is one), set errno. The C
  // library drops what it could not write, so the final flush above may well succeed; errno still
  // holds the cause, because calls that succeed leave errno alone, and a later write that failed
  // would have failed for the same reason.
  const int cause = errno;
  if (cause != 0) {
    std::fprintf(stderr, "traced-grid: write error: %s\n", std::strerror(cause));
  } else {
    std::fprintf(stderr, "traced-grid: write error\n");
  }
  return EXIT_FAILURE;
}

// Runs `work` and returns the status to exit with. A failed allocation (a negative count or memory
// running out) is still a failure, but it is caught here so that the trace written before it is
// flushed first: left to std::terminate, the process would abort with that trace still in
// stdout's buffer, and a file or a pipe would receive nothing. Automatic objects that `work` made
// are destroyed on the way out, so their destructor lines come before the message.
template <typename Work>
[[nodiscard]] int RunTraced(Work work) {
  try {
    work();
  } catch (const std::bad_alloc& failure) {  // std::bad_array_new_length is one too
    const int status = FinishOutput(EXIT_FAILURE);
    std::fprintf(stderr, "traced-grid: cannot allocate memory: %s\n", failure.what());
    return status;
  }
  return FinishOutput(EXIT_SUCCESS);
}

#endif  // TRACED_GRID_TRACE_OUTPUT_H

// What a recorded driver knows of its own run, written down for the recorder's test
// (tests/diagram_record_test.cpp) in the file that TRACED_GRID_TRUTH names:
//
//   lines LINE N OBJECT...   the next N lines of standard output come from source line LINE,
//                            printed by the object at each OBJECT (0: the driver's own output;
//                            "any": a member of an object that the trace's own text settles)
//   value ADDRESS VALUE      from the next line of output on, the element at ADDRESS holds VALUE
//
// Every line of output is covered by one "lines" note, in order.
#ifndef TRACED_GRID_TESTS_DRIVERS_RECORDED_TRUTH_H
#define TRACED_GRID_TESTS_DRIVERS_RECORDED_TRUTH_H

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

namespace truth {

// The driver's own output line, or a member line whose object the trace's text shows.
inline const void* const kOwnLine = nullptr;
inline const char kAnyObject = 0;
inline const void* const kAny = &kAnyObject;

inline std::FILE* Notes() {
  static std::FILE* const notes = [] {
    const char* path = std::getenv("TRACED_GRID_TRUTH");
    return path != nullptr ? std::fopen(path, "w") : nullptr;
  }();
  return notes;
}

inline void Lines(int line, std::initializer_list<const void*> objects) {
  if (Notes() == nullptr) {
    return;
  }
  std::fprintf(Notes(), "lines %d %zu", line, objects.size());
  for (const void* object : objects) {
    if (object == kAny) {
      std::fprintf(Notes(), " any");
    } else {
      std::fprintf(Notes(), " %" PRIuPTR, reinterpret_cast<std::uintptr_t>(object));
    }
  }
  std::fprintf(Notes(), "\n");
  std::fflush(Notes());
}

inline void Value(const int* element, int value) {
  if (Notes() != nullptr) {
    std::fprintf(Notes(), "value %" PRIuPTR " %d\n", reinterpret_cast<std::uintptr_t>(element),
                 value);
    std::fflush(Notes());
  }
}

}  // namespace truth

#endif  // TRACED_GRID_TESTS_DRIVERS_RECORDED_TRUTH_H

// Linked into traced-grid-diagram in the AddressSanitizer builds only: the defaults with which the
// sanitizers look at this tool's heap. The environment (ASAN_OPTIONS, LSAN_OPTIONS) adds to them
// and can override them.

#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>

extern "C" {

// Graphviz leaves pointers to a graph it has worked on in global variables of its own (cgraph and
// the dot layout plugin both do). Counted as roots, those would keep a graph that this tool never
// closes reachable, and LeakSanitizer would not report it. So the globals are not counted: the
// stacks, the registers and thread-local storage are, and what Graphviz and the libraries it
// loads keep through their globals is suppressed by name instead (diagram/graphviz.supp).
__attribute__((visibility("default"), used)) const char* __lsan_default_options() {
  return "use_globals=0";
}

// Graphviz and the libraries it loads are built without frame pointers, and the fast unwinder
// stops in their frames. The suppressions name Graphviz's entry points, further up the
// stack, so allocation stacks are taken by the slower unwinder that reads the unwind tables.
__attribute__((visibility("default"), used)) const char* __asan_default_options() {
  return "fast_unwind_on_malloc=0";
}

}  // extern "C"

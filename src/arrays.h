// A two-dimensional array built by hand: a grid (Array2D) that owns an array of rows, each row
// (Array1D) owning its own elements. Every construction, re-size, access and destruction writes a
// trace line, so a run shows where each object and each block of storage lives.
#ifndef TRACED_GRID_ARRAYS_H
#define TRACED_GRID_ARRAYS_H

#include <cinttypes>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <new>

#include "trace_output.h"

// Elements, indices and counts are 32-bit signed integers, printed with %d.
static_assert(sizeof(int) * CHAR_BIT == 32, "an int must be a 32-bit integer");

// The two Hangul words of the trace, as EUC-KR bytes.
// saeng-seong-ja, "constructor":
inline constexpr const char* kConstructorWord = "\xBB\xFD\xBC\xBA\xC0\xDA";
// so-myeol-ja, "destructor":
inline constexpr const char* kDestructorWord = "\xBC\xD2\xB8\xEA\xC0\xDA";

// The one way out of a bad index, shared by both classes. The status is a failure. std::exit runs
// the exit handlers, destroys static objects and flushes standard output, so every trace line
// written before the stop still comes out (and FinishOutput reports it should that fail). It does
// not unwind the stack: automatic objects, such as the driver's grid and the rows it owns, are
// never destroyed, so no destructor line follows.
[[noreturn]] inline void StopOutOfRange() {
  std::cout << "Out of index range" << std::endl;
  std::exit(FinishOutput(EXIT_FAILURE));
}

// Lets `index` through when it names one of `length` elements (counted from 0); stops otherwise.
inline void CheckIndex(int index, int length) {
  if (index < 0 || index >= length) {
    StopOutOfRange();
  }
}

// Storage for `count` objects, value-initialised (so a fresh element reads 0). A negative count
// gets the standard failure here instead of being turned into a huge size for operator new[].
template <typename T>
std::unique_ptr<T[]> MakeArray(int count) {
  if (count < 0) {
    throw std::bad_array_new_length();
  }
  return std::make_unique<T[]>(static_cast<std::size_t>(count));
}

// A row of integers in storage that the row owns, handed out one checked element at a time.
class Array1D {
 public:
  explicit Array1D(int n = 0) : arr1(MakeArray<int>(n)), len1(n) {
    std::printf("len1              %d\n", len1);
    // The object and its storage share one line: this print leaves the line open for the next.
    std::printf("this              %" PRIxPTR "    ", AddressOf(this));
    std::printf("%s1 arr1   :  %" PRIxPTR "\n", kConstructorWord, AddressOf(arr1.get()));
  }

  // A row is the one owner of its storage and is never copied. Its std::unique_ptr member already
  // makes the compiler refuse a copy; these lines say so where a reader looks for it.
  Array1D(const Array1D&) = delete;
  Array1D& operator=(const Array1D&) = delete;

  // Gives the row n fresh elements; the old ones are released, not copied over. The new storage is
  // taken before the old is given up, so a re-size that fails leaves the row exactly as it was.
  void Setlen(int n) {
    arr1 = MakeArray<int>(n);
    len1 = n;
    std::printf("len1              %d\n", len1);
  }

  // The trace line comes before the check, so a bad index is always shown, with the address that
  // its element would have.
  int& operator[](int i) {
    std::printf("operator[1]   %" PRIxPTR "    %d   len:%d\n", AddressAt(arr1.get(), i), i, len1);
    CheckIndex(i, len1);
    return arr1[static_cast<std::size_t>(i)];
  }

  // The line is printed here, before the members go: arr1 releases the storage after this body.
  ~Array1D() { std::cout << kDestructorWord << "1 Array1" << std::endl; }

 private:
  std::unique_ptr<int[]> arr1;
  int len1;
};

// A grid of rows x cols integers: one array of contiguous Array1D rows, each holding its own
// elements. grid[k][p] checks k here and p in the row.
class Array2D {
 public:
  // The rows are made first, first to last, each as Array1D(0) printing its own lines; the grid's
  // lines follow, then each row is re-sized to cols. Should a re-size fail, arr2 is already
  // complete, so it is destroyed with every row in it: a failed grid gives back everything it took.
  Array2D(int rows, int cols) : arr2(MakeArray<Array1D>(rows)), len2(rows) {
    std::printf("len2              %d\n", len2);
    std::printf("this2             %" PRIxPTR "    ", AddressOf(this));
    // Row 1's address is printed even when the grid has fewer rows, so it is worked out, not taken.
    std::printf("%s2 arr2    : %" PRIxPTR "  %" PRIxPTR "\n", kConstructorWord,
                AddressAt(arr2.get(), 0), AddressAt(arr2.get(), 1));
    for (int j = 0; j < len2; ++j) {
      arr2[static_cast<std::size_t>(j)].Setlen(cols);
    }
  }

  // Nor is a grid, the one owner of its rows (and again its std::unique_ptr member could not be
  // copied anyway).
  Array2D(const Array2D&) = delete;
  Array2D& operator=(const Array2D&) = delete;

  // As in the row, the trace line comes first, so a bad row index is always shown.
  Array1D& operator[](int i) {
    std::printf("operator[2]   %" PRIxPTR "    %d\n", AddressAt(arr2.get(), i), i);
    CheckIndex(i, len2);
    return arr2[static_cast<std::size_t>(i)];
  }

  // The grid's line comes first; then arr2 destroys the rows, last to first, each printing its own.
  ~Array2D() { std::cout << kDestructorWord << "2 Array2" << std::endl; }

 private:
  std::unique_ptr<Array1D[]> arr2;
  int len2;
};

#endif  // TRACED_GRID_ARRAYS_H

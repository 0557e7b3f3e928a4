// Reading the trace in tests: lines, addresses, and the exact bytes of the two Hangul words.
#ifndef TRACED_GRID_TESTS_TRACE_TEXT_H
#define TRACED_GRID_TESTS_TRACE_TEXT_H

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "arrays.h"

// How a text line ends in standard output and standard error: text streams write "\n" as CR LF
// on Windows.
#ifdef _WIN32
inline const std::string kLineEnd = "\r\n";
#else
inline const std::string kLineEnd = "\n";
#endif

// The strides between neighbouring elements and between neighbouring rows.
inline constexpr auto kElementSize = static_cast<std::uintptr_t>(sizeof(int));
inline constexpr auto kRowSize = static_cast<std::uintptr_t>(sizeof(Array1D));

// Spelled out here rather than taken from the program, so a wrong byte there shows.
// saeng-seong-ja, "constructor":
inline const std::string kConstructorBytes = "\xBB\xFD\xBC\xBA\xC0\xDA";
// so-myeol-ja, "destructor":
inline const std::string kDestructorBytes = "\xBC\xD2\xB8\xEA\xC0\xDA";

// Patterns of the lines that the classes print, for MatchTrace.
inline const std::string kRowObjectLine =
    "this              %x    " + kConstructorBytes + "1 arr1   :  %x";  // {row, storage}
inline const std::string kGridObjectLine =
    "this2             %x    " + kConstructorBytes + "2 arr2    : %x  %x";  // {grid, row 0, row 1}
inline const std::string kRowDestructorLine = kDestructorBytes + "1 Array1";
inline const std::string kGridDestructorLine = kDestructorBytes + "2 Array2";

// A count line, such as "len1              4".
std::string CountLine(const std::string& tag, int count);

// What a row made with `length` elements prints: its count line, then its object line.
std::vector<std::string> RowMadeLines(int length);

// What a grid of `rows` x `cols` prints while it is made: each row's two lines, then the grid's
// count line and object line (line 2 x rows + 2), then one count line for each row's re-size.
std::vector<std::string> GridMadeLines(int rows, int cols);

// `lines` followed by `more`.
std::vector<std::string> Joined(std::vector<std::string> lines,
                                const std::vector<std::string>& more);

// The lines of `text`, each without its kLineEnd. Text after the last line end is a last line of
// its own.
std::vector<std::string> SplitLines(const std::string& text);

// Matches `line` against `pattern`, in which "%x" stands for an address: lower-case hexadecimal
// without prefix or leading zeros. Everything else must match byte for byte. Gives the addresses in
// order when the whole line matches.
std::optional<std::vector<std::uintptr_t>> MatchTrace(const std::string& pattern,
                                                      const std::string& line);

// The addresses of a whole output, looked up by line number (from 1) and position in the line.
class PrintedAddresses {
 public:
  void AddLine(std::vector<std::uintptr_t> addresses) { lines_.push_back(std::move(addresses)); }
  [[nodiscard]] std::uintptr_t operator()(int line, std::size_t which) const {
    return lines_.at(static_cast<std::size_t>(line - 1)).at(which);
  }

 private:
  std::vector<std::vector<std::uintptr_t>> lines_;
};

// Succeeds when `output` has one line for each pattern, each line ended by kLineEnd and matching
// its pattern (see MatchTrace), and then fills `addresses`. Otherwise says which line is wrong.
testing::AssertionResult MatchesLineByLine(const std::string& output,
                                           const std::vector<std::string>& patterns,
                                           PrintedAddresses& addresses);

// The address of a real object, worked out here, not with the program's helper, so the two are
// checked against each other.
inline std::uintptr_t RealAddress(const void* object) {
  return reinterpret_cast<std::uintptr_t>(object);
}

// An address as the trace prints it, made here without the program's code.
std::string Hex(std::uintptr_t address);

#endif  // TRACED_GRID_TESTS_TRACE_TEXT_H

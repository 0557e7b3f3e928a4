// Reading a trace line by line: which of the lines that the traced classes and the demonstration
// driver print each line is, and the numbers in it. The bytes are matched as they are, so the
// EUC-KR words are never taken for UTF-8.
#ifndef TRACED_GRID_DIAGRAM_TRACE_LINES_H
#define TRACED_GRID_DIAGRAM_TRACE_LINES_H

#include <array>
#include <cstdint>
#include <istream>
#include <stdexcept>
#include <string>

namespace trace {

// An address as the trace prints it. 64 bits, so a 64-bit trace can be read anywhere.
using Address = std::uint64_t;

// What a line of the trace says.
enum class LineKind {
  RowCount,         // "len1 ...": a row being made, or re-sized
  RowObject,        // "this ... arr1 : ...": the row's address and its storage's
  GridCount,        // "len2 ..."
  GridObject,       // "this2 ... arr2 : ...": the grid's address, row 0's and row 1's
  RowAccess,        // "operator[1] ...": element address, index, length
  GridAccess,       // "operator[2] ...": row address, index
  RowDestroyed,     // "... Array1"
  GridDestroyed,    // "... Array2"
  OutOfRange,       // "Out of index range"
  DriverWrite,      // "-  k:..   p:..   cnt:..": the value about to be stored
  DriverWritten,    // "=": the store is done
  DriverRule,       // the row of hyphens
  DriverRead,       // "printf   arr[k][p]   :  v" or "cout ...": a value read back
  DriverReadBreak,  // the empty line that ends the printf read's format
};

struct TraceLine {
  LineKind kind = LineKind::DriverRule;
  int number = 0;                       // counted from 1, over every line of the input
  std::array<Address, 3> address{};     // in the order the line prints them
  std::array<std::int32_t, 3> value{};  // the decimal numbers, in order
};

// A line that starts like a trace line but does not read as one, or an input with no trace.
class TraceError : public std::runtime_error {
 public:
  TraceError(int line, const std::string& what)
      : std::runtime_error(line > 0 ? "line " + std::to_string(line) + ": " + what : what),
        line_(line) {}
  [[nodiscard]] int line() const { return line_; }

 private:
  int line_;  // 0 when the error belongs to no one line
};

// Hands out the trace lines of an input one at a time, skipping (and counting) the lines that are
// not trace lines. Keeps only the current line, so it reads an input of any length.
class TraceLineReader {
 public:
  explicit TraceLineReader(std::istream& input) : input_(input) {}

  // The next trace line, or false at the end of the input. Throws TraceError for a line that
  // starts like a trace line but does not read as one, and for an input without trace lines.
  bool Next(TraceLine& line);

  [[nodiscard]] int linesRead() const { return number_; }
  [[nodiscard]] int skippedLines() const { return skipped_; }
  [[nodiscard]] int firstSkippedLine() const { return firstSkipped_; }

 private:
  std::istream& input_;
  std::string text_;
  int number_ = 0;
  int traceLines_ = 0;
  int skipped_ = 0;
  int firstSkipped_ = 0;
  bool afterPrintfRead_ = false;
};

// An address in the trace's own form: lower-case hexadecimal without prefix or leading zeros.
std::string Hex(Address address);

}  // namespace trace

#endif  // TRACED_GRID_DIAGRAM_TRACE_LINES_H

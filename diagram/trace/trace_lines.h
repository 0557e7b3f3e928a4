// Reading one line of a trace: which of the lines that the traced classes and the demonstration
// driver print it is, and the numbers in it. The bytes are matched as they are; the two Hangul
// words are recognised in EUC-KR, as the program writes them, and in UTF-8, as a trace converted
// with iconv has them.
#ifndef TRACED_GRID_DIAGRAM_TRACE_LINES_H
#define TRACED_GRID_DIAGRAM_TRACE_LINES_H

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace trace {

// An address as the trace prints it. 64 bits, so a 64-bit trace can be read anywhere.
using Address = std::uint64_t;
// A line of the input, counted from 1. 64 bits, so no count of lines can overflow.
using LineNumber = std::int64_t;

// What a line of the trace says.
enum class LineKind : std::uint8_t {
  Other,            // not a trace line: the driver's own output, say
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
  LineKind kind = LineKind::Other;
  std::array<Address, 3> address{};     // in the order the line prints them
  std::array<std::int32_t, 3> value{};  // the decimal numbers, in order
};

// A line that starts like a trace line but does not read as one, lines that contradict each
// other, or an input that cannot be read.
class TraceError : public std::runtime_error {
 public:
  TraceError(LineNumber line, const std::string& what)
      : std::runtime_error(line > 0 ? "line " + std::to_string(line) + ": " + what : what),
        line_(line) {}
  [[nodiscard]] LineNumber line() const { return line_; }

 private:
  LineNumber line_;  // 0 when the error belongs to no one line
};

// Reads `text`, one line without its line end (a CR before it is allowed). `afterPrintfRead`
// says whether the line before was the driver's printf read, whose format ends with an empty
// line. Throws TraceError, naming `number`, for a line that starts like a trace line but does not
// read as one.
TraceLine ReadLine(std::string_view text, LineNumber number, bool afterPrintfRead);

// What kind of line `text` is, from its first bytes alone: the numbers are not read, so a line
// that starts like a trace line is taken for one here and refused only by ReadLine.
LineKind KindOf(std::string_view text, LineNumber number, bool afterPrintfRead);

// An address in the trace's own form: lower-case hexadecimal without prefix or leading zeros.
std::string Hex(Address address);

// `text` as UTF-8 for showing: the two Hangul words in EUC-KR become UTF-8, and any other byte
// that is not ASCII or part of valid UTF-8 becomes U+FFFD, so the result is always valid UTF-8.
std::string ForDisplay(std::string_view text);

}  // namespace trace

#endif  // TRACED_GRID_DIAGRAM_TRACE_LINES_H

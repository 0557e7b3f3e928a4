// Reading one line of a trace: which of the lines that the traced classes and the demonstration
// driver print it is, and the numbers in it. The bytes are matched as they are; the two Hangul
// words are recognised in EUC-KR, as the program writes them, and in UTF-8, as a trace converted
// with iconv has them.
#ifndef TRACED_GRID_DIAGRAM_TRACE_LINES_H
#define TRACED_GRID_DIAGRAM_TRACE_LINES_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace trace {

// An address as the trace prints it. 64 bits, so a 64-bit trace can be read anywhere.
using Address = std::uint64_t;
// A line of the input, counted from 1. 32 bits: the input is refused long before 2^31 lines
// (kMostLines), and the model keeps several line numbers for every object it reads.
using LineNumber = std::int32_t;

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
// read as one, unless only its spacing differs (that line is nearly a trace line: Other).
//
// A trace line may also come after the driver's own text on the same output line: in
// `std::cout << "cout     arr[0][0]   :  " << g[0][0] << std::endl` the label is written before
// the accesses print their lines (C++17 sequences `<<` left to right), so the grid's access line
// is glued after it. Such a line reads as the trace line glued there; TraceLineStart says where.
// The driver's markers (its write, store, rule and read lines) are read with any spacing.
TraceLine ReadLine(std::string_view text, LineNumber number, bool afterPrintfRead);

// What kind of line `text` is: the kind ReadLine reads, refusing the lines that ReadLine refuses.
LineKind KindOf(std::string_view text, LineNumber number, bool afterPrintfRead);

// What the input keeps of a line as it takes it in, from one reading of the line: what it says,
// as ReadLine reads it; for a trace line of the classes, where it starts in `text`, as
// TraceLineStart says (npos for any other line); and for a line of kind Other, whether it nearly
// is a trace line, as NearlyATraceLine says. Refuses the lines that ReadLine refuses.
struct LineClass {
  TraceLine line;
  std::size_t traceLineStart = std::string_view::npos;
  bool nearly = false;
};
LineClass Classify(std::string_view text, LineNumber number, bool afterPrintfRead);

// Where the trace line in `text` starts: 0 for a line that is one from its first byte, more for
// one glued after the driver's own text, npos for a line that holds none (a driver's marker too).
std::size_t TraceLineStart(std::string_view text);

// The demonstration's read label with its value still to come, as the driver's own text before a
// glued access line has it ("cout     arr[1][1]   :  ", any spacing): the two indices.
std::optional<std::array<std::int32_t, 2>> ReadLabel(std::string_view text);

// A line that starts with a decimal number, maybe after spacing: the value of a read whose label
// came before its access lines. What follows the number is the driver's own output, printed after
// the value in the same statement ("5 and more").
std::optional<std::int32_t> ReadValueFirst(std::string_view text);

// Whether `text`, a line that is not a trace line, nearly is one: a trace line of the classes
// with other spacing ("len1 4"), which the classes never print. Such lines are counted apart.
bool NearlyATraceLine(std::string_view text);

// An address in the trace's own form: lower-case hexadecimal without prefix or leading zeros.
std::string Hex(Address address);

// `text` as UTF-8 for showing: the two Hangul words in EUC-KR become UTF-8, and any other byte
// that is not ASCII or part of valid UTF-8 becomes U+FFFD, so the result is always valid UTF-8.
std::string ForDisplay(std::string_view text);

}  // namespace trace

#endif  // TRACED_GRID_DIAGRAM_TRACE_LINES_H

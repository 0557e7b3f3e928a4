#include "trace_lines.h"

#include <cstddef>
#include <limits>
#include <optional>
#include <string_view>

namespace trace {
namespace {

// The two Hangul words, as EUC-KR bytes.
// saeng-seong-ja, "constructor":
constexpr std::string_view kConstructorWord = "\xBB\xFD\xBC\xBA\xC0\xDA";
// so-myeol-ja, "destructor":
constexpr std::string_view kDestructorWord = "\xBC\xD2\xB8\xEA\xC0\xDA";

// One kind of line: the text that identifies it (everything before its first number, or the whole
// line), then the rest of its format, in which "%x" stands for an address and "%d" for a decimal.
struct LineFormat {
  LineKind kind;
  std::string lead;
  std::string rest;
  const char* name;  // for error messages
};

const std::array<LineFormat, 13>& Formats() {
  static const std::array<LineFormat, 13> formats = {{
      {LineKind::RowCount, "len1              ", "%d", "a row's count line"},
      {LineKind::RowObject, "this              ",
       "%x    " + std::string(kConstructorWord) + "1 arr1   :  %x", "a row's object line"},
      {LineKind::GridCount, "len2              ", "%d", "a grid's count line"},
      {LineKind::GridObject, "this2             ",
       "%x    " + std::string(kConstructorWord) + "2 arr2    : %x  %x", "a grid's object line"},
      {LineKind::RowAccess, "operator[1]   ", "%x    %d   len:%d", "a row's access line"},
      {LineKind::GridAccess, "operator[2]   ", "%x    %d", "a grid's access line"},
      {LineKind::RowDestroyed, std::string(kDestructorWord) + "1 Array1", "",
       "a row's destructor line"},
      {LineKind::GridDestroyed, std::string(kDestructorWord) + "2 Array2", "",
       "a grid's destructor line"},
      {LineKind::OutOfRange, "Out of index range", "", "the out-of-range message"},
      {LineKind::DriverWrite, "-  k:", "%d   p:%d   cnt:%d", "the driver's write line"},
      {LineKind::DriverRule, "------------------------------------", "", "the driver's rule"},
      {LineKind::DriverRead, "printf   arr[", "%d][%d]   :  %d", "the driver's printf line"},
      {LineKind::DriverRead, "cout     arr[", "%d][%d]   :  %d", "the driver's cout line"},
  }};
  return formats;
}

bool StartsWith(std::string_view text, std::string_view lead) {
  return text.substr(0, lead.size()) == lead;
}

std::optional<unsigned> HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return static_cast<unsigned>(c - '0');
  }
  if (c >= 'a' && c <= 'f') {
    return static_cast<unsigned>(c - 'a' + 10);
  }
  return std::nullopt;
}

// Reads the address at the front of `text`, as %x prints it, and moves past it.
std::optional<Address> ReadAddress(std::string_view& text) {
  std::size_t digits = 0;
  Address value = 0;
  while (digits < text.size()) {
    const std::optional<unsigned> digit = HexDigit(text[digits]);
    if (!digit) {
      break;
    }
    value = value * 16 + *digit;
    ++digits;
  }
  const bool leadingZero = digits > 1 && text[0] == '0';
  if (digits == 0 || digits > 16 || leadingZero) {
    return std::nullopt;
  }
  text.remove_prefix(digits);
  return value;
}

// Reads the 32-bit signed decimal at the front of `text`, as %d prints it, and moves past it.
std::optional<std::int32_t> ReadDecimal(std::string_view& text) {
  const bool negative = !text.empty() && text[0] == '-';
  std::size_t at = negative ? 1 : 0;
  const std::size_t first = at;
  std::int64_t value = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
    value = value * 10 + (text[at] - '0');
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) {
      return std::nullopt;
    }
    ++at;
  }
  const std::size_t digits = at - first;
  if (digits == 0 || (digits > 1 && text[first] == '0')) {
    return std::nullopt;
  }
  value = negative ? -value : value;
  if (value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  text.remove_prefix(at);
  return static_cast<std::int32_t>(value);
}

// Matches `text` (what follows the lead) against `rest`; fills `line` or says what went wrong.
std::optional<std::string> MatchRest(const LineFormat& format, std::string_view text,
                                     TraceLine& line) {
  std::size_t addresses = 0;
  std::size_t values = 0;
  std::string_view pattern = format.rest;
  while (!pattern.empty()) {
    if (StartsWith(pattern, "%x")) {
      const std::optional<Address> address = ReadAddress(text);
      if (!address) {
        return std::string("an address was expected");
      }
      line.address.at(addresses++) = *address;
      pattern.remove_prefix(2);
    } else if (StartsWith(pattern, "%d")) {
      const std::optional<std::int32_t> value = ReadDecimal(text);
      if (!value) {
        return std::string("a number was expected");
      }
      line.value.at(values++) = *value;
      pattern.remove_prefix(2);
    } else if (!text.empty() && text[0] == pattern[0]) {
      text.remove_prefix(1);
      pattern.remove_prefix(1);
    } else {
      return text.empty() ? "the line ends too early" : "unexpected text";
    }
  }
  if (!text.empty()) {
    return std::string("unexpected text at its end");
  }
  return std::nullopt;
}

}  // namespace

bool TraceLineReader::Next(TraceLine& line) {
  while (std::getline(input_, text_)) {
    ++number_;
    std::string_view text = text_;
    if (!text.empty() && text.back() == '\r') {  // a trace written where text lines end in CR LF
      text.remove_suffix(1);
    }
    const bool readBreak = afterPrintfRead_ && text.empty();
    afterPrintfRead_ = false;
    line = TraceLine{};
    line.number = number_;
    if (readBreak) {
      line.kind = LineKind::DriverReadBreak;
      ++traceLines_;
      return true;
    }
    if (text == "=") {
      line.kind = LineKind::DriverWritten;
      ++traceLines_;
      return true;
    }
    for (const LineFormat& format : Formats()) {
      if (!StartsWith(text, format.lead)) {
        continue;
      }
      if (const std::optional<std::string> fault =
              MatchRest(format, text.substr(format.lead.size()), line)) {
        throw TraceError(number_, std::string(format.name) + " that does not read: " + *fault);
      }
      line.kind = format.kind;
      afterPrintfRead_ = format.kind == LineKind::DriverRead && format.lead[0] == 'p';
      ++traceLines_;
      return true;
    }
    // The destructor word opens only the destructor lines: anything else after it is broken.
    if (StartsWith(text, kDestructorWord)) {
      throw TraceError(number_, "a destructor line that does not read: unexpected text");
    }
    ++skipped_;
    if (firstSkipped_ == 0) {
      firstSkipped_ = number_;
    }
  }
  if (number_ == 0) {
    throw TraceError(0, "the trace is empty");
  }
  if (traceLines_ == 0) {
    throw TraceError(0, "no trace line in " + std::to_string(number_) + " lines of input");
  }
  return false;
}

std::string Hex(Address address) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::string text;
  do {
    text.insert(text.begin(), kDigits[address % 16]);
    address /= 16;
  } while (address != 0);
  return text;
}

}  // namespace trace

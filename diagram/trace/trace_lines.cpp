#include "trace_lines.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <optional>

namespace trace {
namespace {

// The two Hangul words, as the program writes them (EUC-KR) and as iconv turns them (UTF-8).
// saeng-seong-ja, "constructor":
constexpr std::string_view kConstructorEucKr = "\xBB\xFD\xBC\xBA\xC0\xDA";
constexpr std::string_view kConstructorUtf8 = "\xEC\x83\x9D\xEC\x84\xB1\xEC\x9E\x90";
// so-myeol-ja, "destructor":
constexpr std::string_view kDestructorEucKr = "\xBC\xD2\xB8\xEA\xC0\xDA";
constexpr std::string_view kDestructorUtf8 = "\xEC\x86\x8C\xEB\xA9\xB8\xEC\x9E\x90";

// One kind of line: the text that identifies it (everything before its first number, or the whole
// line), then the rest of its format, in which "%x" stands for an address, "%d" for a decimal and
// "%w" for the constructor word in either encoding.
struct LineFormat {
  LineKind kind;
  std::string_view lead;
  std::string_view rest;
  const char* name;  // for error messages
};

// The driver's own markers are the learner's text, not the classes': they are read with any
// spacing, and a line that starts like one but does not read is simply the driver's own output.
bool DriverKind(LineKind kind) {
  return kind == LineKind::DriverWrite || kind == LineKind::DriverWritten ||
         kind == LineKind::DriverRule || kind == LineKind::DriverRead;
}

// The row of hyphens that the demonstration prints between its steps.
constexpr std::string_view kRule = "------------------------------------";

constexpr std::array<LineFormat, 12> kFormats = {{
    {LineKind::RowCount, "len1              ", "%d", "a row's count line"},
    {LineKind::RowObject, "this              ", "%x    %w1 arr1   :  %x", "a row's object line"},
    {LineKind::GridCount, "len2              ", "%d", "a grid's count line"},
    {LineKind::GridObject, "this2             ", "%x    %w2 arr2    : %x  %x",
     "a grid's object line"},
    {LineKind::RowAccess, "operator[1]   ", "%x    %d   len:%d", "a row's access line"},
    {LineKind::GridAccess, "operator[2]   ", "%x    %d", "a grid's access line"},
    {LineKind::OutOfRange, "Out of index range", "", "the out-of-range message"},
    {LineKind::DriverWrite, "-  k:", "%d   p:%d   cnt:%d", "the driver's write line"},
    {LineKind::DriverRule, kRule, "", "the driver's rule"},
    {LineKind::DriverRead, "printf   arr[", "%d][%d]   :  %d", "the driver's printf line"},
    {LineKind::DriverRead, "cout     arr[", "%d][%d]   :  %d", "the driver's cout line"},
    {LineKind::DriverWritten, "=", "", "the driver's store line"},
}};

bool StartsWith(std::string_view text, std::string_view lead) {
  return text.substr(0, lead.size()) == lead;
}

// Takes `lead` off the front of `text` when it is there.
bool Take(std::string_view& text, std::string_view lead) {
  if (!StartsWith(text, lead)) {
    return false;
  }
  text.remove_prefix(lead.size());
  return true;
}

// The value of each byte as a hexadecimal digit as %x prints it, -1 for any other byte.
constexpr std::array<std::int8_t, 256> HexDigits() {
  std::array<std::int8_t, 256> digits{};
  for (std::int8_t& digit : digits) {
    digit = -1;
  }
  for (std::int8_t d = 0; d < 10; ++d) {
    digits.at(static_cast<std::size_t>('0' + d)) = d;
  }
  for (std::int8_t d = 0; d < 6; ++d) {
    digits.at(static_cast<std::size_t>('a' + d)) = static_cast<std::int8_t>(10 + d);
  }
  return digits;
}
constexpr std::array<std::int8_t, 256> kHexDigits = HexDigits();

// Reads the address from `at` (up to `end`), as %x prints it, into `value`: where it ends, or
// nullptr when there is none. A run of more digits than an address has is refused whole, so
// what its value wrapped to does not matter.
inline const char* ScanAddress(const char* at, const char* end, Address& value) {
  const char* next = at;
  Address read = 0;
  for (; next != end; ++next) {
    const std::int8_t digit = kHexDigits[static_cast<unsigned char>(*next)];
    if (digit < 0) {
      break;
    }
    read = (read << 4U) | static_cast<Address>(digit);
  }
  const std::ptrdiff_t digits = next - at;
  if (digits == 0 || digits > 16 || (digits > 1 && *at == '0')) {
    return nullptr;
  }
  value = read;
  return next;
}

// Reads the 32-bit signed decimal from `at` (up to `end`), as %d prints it, into `value`: where it
// ends, or nullptr when there is none. A 32-bit number has at most ten digits: a longer run is
// refused whole, so what its value wrapped to does not matter.
inline const char* ScanDecimal(const char* at, const char* end, std::int32_t& value) {
  const bool negative = at != end && *at == '-';
  const char* const first = negative ? at + 1 : at;
  const char* next = first;
  std::uint64_t read = 0;
  for (; next != end; ++next) {
    const auto digit = static_cast<unsigned char>(*next - '0');
    if (digit > 9) {
      break;
    }
    read = read * 10 + digit;
  }
  const std::ptrdiff_t digits = next - first;
  constexpr std::uint64_t kMost = std::numeric_limits<std::int32_t>::max();
  if (digits == 0 || digits > 10 || (digits > 1 && *first == '0') || (negative && read == 0) ||
      read > (negative ? kMost + 1 : kMost)) {
    return nullptr;
  }
  value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(read))
                   : static_cast<std::int32_t>(read);
  return next;
}

// A scanner of one field (ScanAddress or ScanDecimal): where the field ends, or nullptr.
template <typename Value>
using Scanner = const char* (*)(const char*, const char*, Value&);

// Reads the field at the front of `text` with `scan`, and moves past it.
template <typename Value>
std::optional<Value> ReadFront(std::string_view& text, Scanner<Value> scan) {
  Value value{};
  const char* const end = scan(text.data(), text.data() + text.size(), value);
  if (end == nullptr) {
    return std::nullopt;
  }
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

// The address at the front of `text`, as %x prints it; the 32-bit signed decimal, as %d does.
std::optional<Address> ReadAddress(std::string_view& text) { return ReadFront(text, ScanAddress); }
std::optional<std::int32_t> ReadDecimal(std::string_view& text) {
  return ReadFront(text, ScanDecimal);
}

// Whether `c` is spacing: what a run of spaces in a format stands for when spacing may differ.
bool Space(char c) { return c == ' ' || c == '\t'; }

std::size_t Spaces(std::string_view text) {
  std::size_t count = 0;
  while (count < text.size() && Space(text[count])) {
    ++count;
  }
  return count;
}

// Matches `text` against `pattern` to its end: "%x" stands for an address, "%d" for a decimal,
// "%w" for the constructor word in either encoding, "%D" for the destructor word, anything else
// for itself. With `loose`, a run of spaces in the pattern matches any run of spaces and tabs of
// at least `least`, and spacing may come before and after. Fills `line` or says what went wrong.
const char* Match(std::string_view pattern, std::string_view text, TraceLine& line, bool loose,
                  std::size_t least = 0) {
  std::size_t addresses = 0;
  std::size_t values = 0;
  if (loose) {
    text.remove_prefix(Spaces(text));
  }
  while (!pattern.empty()) {
    if (loose && pattern[0] == ' ') {
      const std::size_t run = Spaces(text);
      if (run < least) {
        return "spacing expected";
      }
      text.remove_prefix(run);
      pattern.remove_prefix(Spaces(pattern));
      continue;
    }
    if (pattern[0] != '%') {
      // Fixed text, up to the next field (or, loosely, the next space).
      std::size_t fixed = std::min(pattern.find('%'), pattern.size());
      if (loose) {
        fixed = std::min(fixed, std::min(pattern.find(' '), pattern.size()));
      }
      if (!Take(text, pattern.substr(0, fixed))) {
        return text.size() < fixed ? "the line ends too early" : "unexpected text";
      }
      pattern.remove_prefix(fixed);
      continue;
    }
    const char field = pattern[1];
    pattern.remove_prefix(2);
    if (field == 'x') {
      const std::optional<Address> address = ReadAddress(text);
      if (!address) {
        return "an address was expected";
      }
      line.address.at(addresses++) = *address;
    } else if (field == 'd') {
      const std::optional<std::int32_t> value = ReadDecimal(text);
      if (!value) {
        return "a number was expected";
      }
      line.value.at(values++) = *value;
    } else if (field == 'w') {
      if (!Take(text, kConstructorEucKr) && !Take(text, kConstructorUtf8)) {
        return "the constructor word was expected";
      }
    } else if (!Take(text, kDestructorEucKr) && !Take(text, kDestructorUtf8)) {
      return "the destructor word was expected";
    }
  }
  if (loose) {
    text.remove_prefix(Spaces(text));
  }
  return text.empty() ? nullptr : "unexpected text at its end";
}

const char* MatchRest(const LineFormat& format, std::string_view text, TraceLine& line) {
  return Match(format.rest, text, line, false);
}

// The destructor lines: the word in either encoding, then the class's digit and name.
std::optional<LineKind> DestructorLine(std::string_view text, LineNumber number) {
  if ((text[0] != kDestructorEucKr[0] && text[0] != kDestructorUtf8[0]) ||
      (!Take(text, kDestructorEucKr) && !Take(text, kDestructorUtf8))) {
    return std::nullopt;
  }
  if (text == "1 Array1") {
    return LineKind::RowDestroyed;
  }
  if (text == "2 Array2") {
    return LineKind::GridDestroyed;
  }
  TraceLine ignored;
  if (Match("1 Array1", text, ignored, true, 1) == nullptr ||
      Match("2 Array2", text, ignored, true, 1) == nullptr) {
    return LineKind::Other;  // a destructor line with other spacing: nearly one, not one
  }
  // The destructor word opens only the destructor lines: anything else after it is broken.
  throw TraceError(number, "a destructor line that does not read: unexpected text");
}

// The format whose lead `text` starts with, if any.
const LineFormat* FormatOf(std::string_view text) {
  for (const LineFormat& format : kFormats) {
    // Most lines are told apart by their first two bytes; the whole lead is compared only then.
    if (format.lead[0] != text[0] ||
        (format.lead.size() > 1 && text.size() > 1 && format.lead[1] != text[1]) ||
        !StartsWith(text, format.lead)) {
      continue;
    }
    if (format.kind == LineKind::DriverWritten && text != "=") {
      continue;  // a line that merely starts with "=" is the driver's own
    }
    return &format;
  }
  return nullptr;
}

std::string_view WithoutCarriageReturn(std::string_view text) {
  if (!text.empty() && text.back() == '\r') {  // a trace written where text lines end in CR LF
    text.remove_suffix(1);
  }
  return text;
}

// The driver's markers, read with any spacing: "-  k:0   p:1   cnt:1" as "- k:0 p:1 cnt:1" too.
std::optional<TraceLine> DriverMarker(std::string_view text) {
  static constexpr std::array<std::pair<LineKind, std::string_view>, 5> kMarkers = {{
      {LineKind::DriverWrite, "- k:%d p:%d cnt:%d"},
      {LineKind::DriverRead, "printf arr[%d][%d] : %d"},
      {LineKind::DriverRead, "cout arr[%d][%d] : %d"},
      {LineKind::DriverWritten, "="},
      {LineKind::DriverRule, kRule},
  }};
  for (const auto& [kind, pattern] : kMarkers) {
    TraceLine line;
    if (Match(pattern, text, line, true) == nullptr) {
      line.kind = kind;
      return line;
    }
  }
  return std::nullopt;
}

// A read marker with more of the driver's own output after its value on the same line
// ("printf   arr[0][1]   :  7 (seven)"), read with any spacing: the value is the read's.
std::optional<TraceLine> ReadWithMore(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    return std::nullopt;
  }
  const std::optional<std::array<std::int32_t, 2>> indices = ReadLabel(text.substr(0, colon + 1));
  if (!indices) {
    return std::nullopt;
  }
  const std::optional<std::int32_t> value = ReadValueFirst(text.substr(colon + 1));
  if (!value) {
    return std::nullopt;
  }
  TraceLine line;
  line.kind = LineKind::DriverRead;
  line.value = {(*indices)[0], (*indices)[1], *value};
  return line;
}

// A trace line of the classes in `text` from its first byte, or nothing; throws for one that
// starts like a trace line but does not read, unless only its spacing is off (then it is nearly
// one, and Other).
std::optional<TraceLine> ClassLine(std::string_view text, LineNumber number) {
  TraceLine line;
  if (const std::optional<LineKind> destructor = DestructorLine(text, number)) {
    line.kind = *destructor;
    return line;
  }
  const LineFormat* format = FormatOf(text);
  if (format == nullptr || DriverKind(format->kind)) {
    return std::nullopt;
  }
  if (const char* fault = MatchRest(*format, text.substr(format->lead.size()), line)) {
    TraceLine loose;
    std::string pattern(format->lead);
    pattern += format->rest;
    if (Match(pattern, text, loose, true, 1) == nullptr) {
      return TraceLine{};  // other spacing
    }
    throw TraceError(number, std::string(format->name) + " that does not read: " + fault);
  }
  line.kind = format->kind;
  return line;
}

// Where a trace line of the classes starts inside `text`, after the driver's own output that
// the same output line began with, and the line: only a whole trace line counts.
std::optional<std::pair<std::size_t, TraceLine>> GluedLine(std::string_view text) {
  static constexpr std::array<std::string_view, 9> kLeads = {
      "operator[",          "len1 ",          "len2 ",         "this ", "this2 ",
      "Out of index range", kDestructorEucKr, kDestructorUtf8, "Out of"};
  std::size_t first = std::string_view::npos;
  for (const std::string_view lead : kLeads) {
    const std::size_t at = text.find(lead, 1);
    first = std::min(first, at);
  }
  for (std::size_t at = first; at != std::string_view::npos && at < text.size();) {
    const std::string_view rest = text.substr(at);
    try {
      if (std::optional<TraceLine> line = ClassLine(rest, 0);
          line && line->kind != LineKind::Other) {
        return std::make_pair(at, *line);
      }
    } catch (const TraceError&) {
      // not a whole trace line from here: the driver's own text
    }
    std::size_t next = std::string_view::npos;
    for (const std::string_view lead : kLeads) {
      next = std::min(next, text.find(lead, at + 1));
    }
    at = next;
  }
  return std::nullopt;
}

// The patterns of the classes' lines with their spacing as runs, for telling a line that nearly
// is one.
bool NearlyClassLine(std::string_view text) {
  TraceLine line;
  for (const LineFormat& format : kFormats) {
    if (DriverKind(format.kind)) {
      continue;
    }
    std::string pattern(format.lead);
    pattern += format.rest;
    if (Match(pattern, text, line, true, 1) == nullptr) {
      return true;
    }
  }
  return Match("%D1 Array1", text, line, true, 1) == nullptr ||
         Match("%D2 Array2", text, line, true, 1) == nullptr;
}

// A line read as the classes or the demonstration print it, byte for byte, into `line`: fixed
// text, and fields read as the general matching reads them. Each step does nothing once one has
// failed.
class ExactLine {
 public:
  ExactLine(std::string_view text, TraceLine& line)
      : at_(text.data()), end_(text.data() + text.size()), line_(line) {}

  // Takes `fixed` off the front when it is there, to choose between formats. Written out here,
  // so that the compiler sees the length of each fixed text and compares it in place.
  bool Take(std::string_view fixed) {
    if (static_cast<std::size_t>(end_ - at_) < fixed.size() ||
        std::memcmp(at_, fixed.data(), fixed.size()) != 0) {
      return false;
    }
    at_ += fixed.size();
    return true;
  }

  ExactLine& Then(std::string_view fixed) {
    read_ = read_ && Take(fixed);
    return *this;
  }
  ExactLine& Address() { return Field(ScanAddress, line_.address, addresses_); }
  ExactLine& Decimal() { return Field(ScanDecimal, line_.value, values_); }
  ExactLine& ConstructorWord() {
    read_ = read_ && (Take(kConstructorEucKr) || Take(kConstructorUtf8));
    return *this;
  }
  // Whether all of the line has been read, as a line of `kind`.
  bool As(LineKind kind) {
    if (!read_ || at_ != end_) {
      return false;
    }
    line_.kind = kind;
    return true;
  }

 private:
  // Reads the next field of its kind with `scan` into the next of `fields`.
  template <typename Value, std::size_t kCount>
  ExactLine& Field(Scanner<Value> scan, std::array<Value, kCount>& fields, std::size_t& used) {
    if (read_) {
      const char* const next = scan(at_, end_, fields.at(used++));
      read_ = next != nullptr;
      at_ = read_ ? next : at_;
    }
    return *this;
  }

  const char* at_;
  const char* end_;
  TraceLine& line_;
  std::size_t addresses_ = 0;
  std::size_t values_ = 0;
  bool read_ = true;
};

// Nearly every line of a trace is printed exactly as kFormats has it, and reads the same here as
// through the general matching, told apart by its first byte and read once. Anything else is left
// to the general matching (false, with `read` to be filled again), so a line that does not read is
// refused there.
bool ReadExactly(std::string_view text, TraceLine& read) {
  ExactLine line(text, read);
  switch (text[0]) {
    case 'l':
      if (line.Take("len1              ")) {
        return line.Decimal().As(LineKind::RowCount);
      }
      if (line.Take("len2              ")) {
        return line.Decimal().As(LineKind::GridCount);
      }
      return false;
    case 't':
      if (line.Take("this              ")) {
        return line.Address()
            .Then("    ")
            .ConstructorWord()
            .Then("1 arr1   :  ")
            .Address()
            .As(LineKind::RowObject);
      }
      if (line.Take("this2             ")) {
        return line.Address()
            .Then("    ")
            .ConstructorWord()
            .Then("2 arr2    : ")
            .Address()
            .Then("  ")
            .Address()
            .As(LineKind::GridObject);
      }
      return false;
    case 'o':
      if (line.Take("operator[1]   ")) {
        return line.Address().Then("    ").Decimal().Then("   len:").Decimal().As(
            LineKind::RowAccess);
      }
      if (line.Take("operator[2]   ")) {
        return line.Address().Then("    ").Decimal().As(LineKind::GridAccess);
      }
      return false;
    case 'O':
      return line.Then("Out of index range").As(LineKind::OutOfRange);
    case '-':
      if (line.Take("-  k:")) {
        return line.Decimal().Then("   p:").Decimal().Then("   cnt:").Decimal().As(
            LineKind::DriverWrite);
      }
      return line.Then(kRule).As(LineKind::DriverRule);
    case '=':
      return line.Then("=").As(LineKind::DriverWritten);
    case 'p':
      return line.Then("printf   arr[")
          .Decimal()
          .Then("][")
          .Decimal()
          .Then("]   :  ")
          .Decimal()
          .As(LineKind::DriverRead);
    case 'c':
      return line.Then("cout     arr[")
          .Decimal()
          .Then("][")
          .Decimal()
          .Then("]   :  ")
          .Decimal()
          .As(LineKind::DriverRead);
    default:
      if (line.Take(kDestructorEucKr) || line.Take(kDestructorUtf8)) {
        if (line.Take("1 Array1")) {
          return line.As(LineKind::RowDestroyed);
        }
        return line.Then("2 Array2").As(LineKind::GridDestroyed);
      }
      return false;
  }
}

// A line read, with what the input keeps of it besides its kind (see LineClass).
struct Reading {
  TraceLine line;
  std::size_t traceLineStart = std::string_view::npos;
  bool nearly = false;
};

Reading Read(std::string_view text, LineNumber number, bool afterPrintfRead) {
  text = WithoutCarriageReturn(text);
  Reading read;
  if (text.empty()) {
    read.line.kind = afterPrintfRead ? LineKind::DriverReadBreak : LineKind::Other;
    return read;
  }
  if (ReadExactly(text, read.line)) {
    read.traceLineStart = DriverKind(read.line.kind) ? std::string_view::npos : 0;
    return read;
  }
  read.line = TraceLine{};  // what the exact reading filled in before it failed
  if (std::optional<TraceLine> line = ClassLine(text, number)) {
    read.line = *line;
    read.nearly = line->kind == LineKind::Other;  // a trace line of the classes but for spacing
    read.traceLineStart = read.nearly ? std::string_view::npos : 0;
    return read;
  }
  if (std::optional<TraceLine> marker = DriverMarker(text)) {
    read.line = *marker;
    return read;
  }
  if (std::optional<std::pair<std::size_t, TraceLine>> glued = GluedLine(text)) {
    read.line = glued->second;
    read.traceLineStart = glued->first;
    return read;
  }
  if (std::optional<TraceLine> withMore = ReadWithMore(text)) {
    read.line = *withMore;
    return read;
  }
  read.nearly = NearlyClassLine(text);
  return read;
}

}  // namespace

LineKind KindOf(std::string_view text, LineNumber number, bool afterPrintfRead) {
  return Read(text, number, afterPrintfRead).line.kind;
}

TraceLine ReadLine(std::string_view text, LineNumber number, bool afterPrintfRead) {
  return Read(text, number, afterPrintfRead).line;
}

LineClass Classify(std::string_view text, LineNumber number, bool afterPrintfRead) {
  const Reading read = Read(text, number, afterPrintfRead);
  return {read.line, read.traceLineStart, read.nearly};
}

std::size_t TraceLineStart(std::string_view text) {
  text = WithoutCarriageReturn(text);
  if (text.empty()) {
    return std::string_view::npos;
  }
  try {
    if (std::optional<TraceLine> line = ClassLine(text, 0); line && line->kind != LineKind::Other) {
      return 0;
    }
  } catch (const TraceError&) {
    return std::string_view::npos;
  }
  if (DriverMarker(text)) {
    return std::string_view::npos;
  }
  const std::optional<std::pair<std::size_t, TraceLine>> glued = GluedLine(text);
  return glued ? glued->first : std::string_view::npos;
}

std::optional<std::array<std::int32_t, 2>> ReadLabel(std::string_view text) {
  for (const std::string_view pattern : {"printf arr[%d][%d] : ", "cout arr[%d][%d] : "}) {
    TraceLine line;
    if (Match(pattern, text, line, true) == nullptr) {
      return std::array<std::int32_t, 2>{line.value[0], line.value[1]};
    }
  }
  return std::nullopt;
}

std::optional<std::int32_t> ReadValueFirst(std::string_view text) {
  text.remove_prefix(Spaces(text));
  return ReadDecimal(text);
}

bool NearlyATraceLine(std::string_view text) {
  text = WithoutCarriageReturn(text);
  if (text.empty()) {
    return false;
  }
  try {
    if (ClassLine(text, 0)) {
      // Starts with a lead: nearly a line when it did not read as one.
      return ClassLine(text, 0)->kind == LineKind::Other;
    }
  } catch (const TraceError&) {
    return false;
  }
  return !DriverMarker(text) && !GluedLine(text) && NearlyClassLine(text);
}

std::string Hex(Address address) {
  constexpr std::string_view kDigits = "0123456789abcdef";
  std::array<char, 16> digits{};
  std::size_t count = 0;
  do {
    digits.at(digits.size() - ++count) = kDigits[address % 16];
    address /= 16;
  } while (address != 0);
  return {digits.data() + digits.size() - count, count};
}

namespace {

// The length of the valid UTF-8 sequence at the front of `text`, or 0 when there is none.
std::size_t Utf8Sequence(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned lowest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    lowest = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) {
    return 0;
  }
  unsigned code = lead & (0x7FU >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0U) != 0x80U) {
      return 0;
    }
    code = (code << 6U) | (byte(i) & 0x3FU);
  }
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  return code < lowest || code > 0x10FFFF || surrogate ? 0 : length;
}

}  // namespace

std::string ForDisplay(std::string_view text) {
  constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD, the replacement character
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    if (Take(text, kConstructorEucKr)) {
      shown += kConstructorUtf8;
    } else if (Take(text, kDestructorEucKr)) {
      shown += kDestructorUtf8;
    } else if (static_cast<unsigned char>(text[0]) < 0x80) {
      shown += text[0];
      text.remove_prefix(1);
    } else if (const std::size_t length = Utf8Sequence(text); length > 0) {
      shown += text.substr(0, length);
      text.remove_prefix(length);
    } else {
      shown += kReplacement;
      text.remove_prefix(1);
    }
  }
  return shown;
}

}  // namespace trace

/*
 * Builds the lines a trace should contain and checks real output against them. MatchesLineByLine
 * splits the output, hands each line with its pattern to MatchTrace, and gathers the addresses
 * found there, so a test can compare them by line and position. Splitting and the final line-end
 * check both rely on kLineEnd.
 */
#include "trace_text.h"

#include <cstddef>
#include <ios>
#include <sstream>
#include <utility>

std::string CountLine(const std::string& tag, int count) {
  return tag + "              " + std::to_string(count);
}

std::vector<std::string> RowMadeLines(int length) {
  return {CountLine("len1", length), kRowObjectLine};
}

std::vector<std::string> GridMadeLines(int rows, int cols) {
  std::vector<std::string> lines;
  // Rows are first made with length 0 and only later re-sized to `cols`, so 2 rows of 3 give 4 + 2
  // + 2 = 8 lines.
  for (int j = 0; j < rows; ++j) {
    for (std::string& line : RowMadeLines(0)) {
      lines.push_back(std::move(line));
    }
  }
  lines.push_back(CountLine("len2", rows));
  lines.push_back(kGridObjectLine);
  for (int j = 0; j < rows; ++j) {
    lines.push_back(CountLine("len1", cols));
  }
  return lines;
}

std::vector<std::string> Joined(std::vector<std::string> lines,
                                const std::vector<std::string>& more) {
  lines.insert(lines.end(), more.begin(), more.end());
  return lines;
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find(kLineEnd, start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + kLineEnd.size();
  }
  return lines;
}

namespace {

std::optional<unsigned> HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return static_cast<unsigned>(c - '0');
  }
  if (c >= 'a' && c <= 'f') {
    return static_cast<unsigned>(c - 'a' + 10);
  }
  return std::nullopt;
}

// Reads the address that starts at line[at], moving `at` past it.
std::optional<std::uintptr_t> ReadAddress(const std::string& line, std::size_t& at) {
  constexpr std::size_t kMaxDigits = sizeof(std::uintptr_t) * 2;
  // A leading zero is refused, which also means that a null address printed as "0" never matches.
  if (at >= line.size() || line[at] == '0') {
    return std::nullopt;
  }
  std::uintptr_t value = 0;
  std::size_t digits = 0;
  while (at < line.size()) {
    const std::optional<unsigned> digit = HexDigit(line[at]);
    if (!digit) {
      break;
    }
    // Two digits for each byte is the most that fits, 16 for a 64-bit address, so the sum below
    // cannot overflow.
    if (++digits > kMaxDigits) {
      return std::nullopt;
    }
    // For "1f" the value goes from 1 to 1 * 16 + 15 = 31.
    value = value * 16 + *digit;
    ++at;
  }
  if (digits == 0) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<std::vector<std::uintptr_t>> MatchTrace(const std::string& pattern,
                                                      const std::string& line) {
  std::vector<std::uintptr_t> addresses;
  std::size_t at = 0;
  for (std::size_t p = 0; p < pattern.size(); ++p) {
    if (pattern.compare(p, 2, "%x") == 0) {
      // The address takes every hexadecimal digit it meets, so a pattern must not put one of 0-9
      // or a-f straight after "%x".
      const std::optional<std::uintptr_t> address = ReadAddress(line, at);
      if (!address) {
        return std::nullopt;
      }
      addresses.push_back(*address);
      ++p;
    } else if (at < line.size() && line[at] == pattern[p]) {
      ++at;
    } else {
      return std::nullopt;
    }
  }
  if (at != line.size()) {
    return std::nullopt;
  }
  return addresses;
}

testing::AssertionResult MatchesLineByLine(const std::string& output,
                                           const std::vector<std::string>& patterns,
                                           PrintedAddresses& addresses) {
  // The length is tested first because the subtraction would wrap around on a shorter output.
  // Empty output passes here and then matches only an empty list of patterns.
  if (output.size() < kLineEnd.size()
          ? !output.empty()
          : output.compare(output.size() - kLineEnd.size(), kLineEnd.size(), kLineEnd) != 0) {
    return testing::AssertionFailure() << "the output does not end with a line end:\n" << output;
  }
  const std::vector<std::string> lines = SplitLines(output);
  if (lines.size() != patterns.size()) {
    return testing::AssertionFailure()
           << lines.size() << " lines where " << patterns.size() << " were expected:\n"
           << output;
  }
  // Collected apart from `addresses`, which keeps its old content when a line fails to match.
  PrintedAddresses found;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::optional<std::vector<std::uintptr_t>> inLine = MatchTrace(patterns[i], lines[i]);
    if (!inLine) {
      return testing::AssertionFailure() << "line " << i + 1 << " is \"" << lines[i]
                                         << "\"\n     expected \"" << patterns[i] << "\"";
    }
    found.AddLine(std::move(*inLine));
  }
  addresses = std::move(found);
  return testing::AssertionSuccess();
}

std::string Hex(std::uintptr_t address) {
  std::ostringstream text;
  text << std::hex << address;
  return text.str();
}

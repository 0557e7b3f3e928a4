// Reading the trace in tests: lines, addresses, and the exact bytes of the two Hangul words.
#ifndef TRACED_GRID_TESTS_TRACE_TEXT_H
#define TRACED_GRID_TESTS_TRACE_TEXT_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Spelled out here rather than taken from the program, so a wrong byte there shows.
// saeng-seong-ja, "constructor":
inline const std::string kConstructorBytes = "\xBB\xFD\xBC\xBA\xC0\xDA";
// so-myeol-ja, "destructor":
inline const std::string kDestructorBytes = "\xBC\xD2\xB8\xEA\xC0\xDA";

// The lines of `text`, without their "\n". Text after the last "\n" is a last line of its own.
std::vector<std::string> SplitLines(const std::string& text);

// Matches `line` against `pattern`, in which "%x" stands for an address: lower-case hexadecimal
// without prefix or leading zeros. Everything else must match byte for byte. Gives the addresses in
// order when the whole line matches.
std::optional<std::vector<std::uintptr_t>> MatchTrace(const std::string& pattern,
                                                      const std::string& line);

// An address as the trace prints it, made here without the program's code.
std::string Hex(std::uintptr_t address);

#endif  // TRACED_GRID_TESTS_TRACE_TEXT_H

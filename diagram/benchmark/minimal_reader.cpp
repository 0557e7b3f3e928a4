// The least any reader of a trace has to do, as the yardstick of the diagram tool's own reading:
// the bytes read in large blocks, each line's end found with memchr, and every number on every
// line converted with std::from_chars. Nothing is kept but a count and a sum, printed so that the
// work cannot be left out by the compiler.
//   minimal_reader [FILE]     (standard input when no file is given)
#include <array>
#include <charconv>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 20;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The bytes that may be part of a number: the trace prints decimals and lower-case hexadecimal
// addresses.
constexpr std::array<bool, 256> NumberBytes() {
  std::array<bool, 256> table{};
  for (char c = '0'; c <= '9'; ++c) {
    table[static_cast<unsigned char>(c)] = true;
  }
  for (char c = 'a'; c <= 'f'; ++c) {
    table[static_cast<unsigned char>(c)] = true;
  }
  return table;
}

// Bytes that cannot stand next to a number: a run of number bytes glued to a letter is part of
// a word ("arr1", "len1"), not a number.
constexpr std::array<bool, 256> WordBytes() {
  std::array<bool, 256> table = NumberBytes();
  for (char c = 'a'; c <= 'z'; ++c) {
    table[static_cast<unsigned char>(c)] = true;
  }
  for (char c = 'A'; c <= 'Z'; ++c) {
    table[static_cast<unsigned char>(c)] = true;
  }
  return table;
}

constexpr std::array<bool, 256> kNumber = NumberBytes();
constexpr std::array<bool, 256> kWord = WordBytes();

bool Is(const std::array<bool, 256>& table, char c) { return table[static_cast<unsigned char>(c)]; }

// Every number of the line from `from` to `to`: decimal when it has only digits, hexadecimal
// otherwise.
std::uint64_t SumOfNumbers(const char* from, const char* to) {
  std::uint64_t sum = 0;
  const char* at = from;
  while (at < to) {
    if (!Is(kWord, *at)) {
      ++at;
      continue;
    }
    const char* end = at;
    bool digitsOnly = true;
    while (end < to && Is(kNumber, *end)) {
      digitsOnly = digitsOnly && *end <= '9';
      ++end;
    }
    if (end == at || (end < to && Is(kWord, *end))) {  // a word, not a number
      while (at < to && Is(kWord, *at)) {
        ++at;
      }
      continue;
    }
    std::uint64_t value = 0;
    std::from_chars(at, end, value, digitsOnly ? 10 : 16);
    sum += value;
    at = end;
  }
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  std::unique_ptr<std::FILE, FileCloser> file;
  std::FILE* stream = stdin;
  if (argc > 1) {
    file.reset(std::fopen(argv[1], "rb"));
    if (!file) {
      std::perror(argv[1]);
      return 1;
    }
    stream = file.get();
  }
  // A block, and room before it for the part of a line that the block before left.
  std::vector<char> buffer(2 * kBlockSize);
  std::size_t kept = 0;
  std::uint64_t lines = 0;
  std::uint64_t sum = 0;
  for (;;) {
    if (kept + kBlockSize > buffer.size()) {
      buffer.resize(kept + kBlockSize);  // a line longer than a block
    }
    const std::size_t count = std::fread(buffer.data() + kept, 1, kBlockSize, stream);
    const char* at = buffer.data();
    const char* const end = buffer.data() + kept + count;
    if (count == 0) {
      if (kept > 0) {  // a last line without a line end
        sum += SumOfNumbers(at, end);
        ++lines;
      }
      break;
    }
    while (const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at))) {
      const char* const lineEnd = static_cast<const char*>(found);
      sum += SumOfNumbers(at, lineEnd);
      ++lines;
      at = lineEnd + 1;
    }
    kept = static_cast<std::size_t>(end - at);
    std::memmove(buffer.data(), at, kept);
  }
  if (std::ferror(stream) != 0) {
    std::perror("minimal_reader");
    return 1;
  }
  std::printf("%" PRIu64 " lines, numbers summing to %" PRIu64 "\n", lines, sum);
  return 0;
}

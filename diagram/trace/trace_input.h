// The input of the tool: its bytes, read in large blocks as far as they are needed, split into
// lines and each line read once. What each line says stays in memory, so that any line can be
// looked at again: a later line may settle what an earlier one meant. Its text stays too when a
// view shows it (the page and the sentences show every line); a picture or a state needs only
// what the lines say.
#ifndef TRACED_GRID_DIAGRAM_TRACE_INPUT_H
#define TRACED_GRID_DIAGRAM_TRACE_INPUT_H

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "trace_lines.h"

namespace trace {

// Where the bytes come from.
class ByteSource {
 public:
  ByteSource() = default;
  ByteSource(const ByteSource&) = delete;
  ByteSource& operator=(const ByteSource&) = delete;
  virtual ~ByteSource() = default;
  // Up to `most` bytes into `into`; 0 at the end. Throws TraceError when reading fails.
  virtual std::size_t Read(char* into, std::size_t most) = 0;
};

// A C stream, not owned. A read error (a directory, a device failing part-way) is an error, never
// taken for the end of the input.
class StreamSource final : public ByteSource {
 public:
  StreamSource(std::FILE* stream, std::string name) : stream_(stream), name_(std::move(name)) {}
  std::size_t Read(char* into, std::size_t most) override;

 private:
  std::FILE* stream_;
  std::string name_;
};

// Bytes already in memory, for the tests.
class TextSource final : public ByteSource {
 public:
  explicit TextSource(std::string_view text) : text_(text) {}
  std::size_t Read(char* into, std::size_t most) override;

 private:
  std::string_view text_;
};

// The most lines the tool takes in: beyond this it refuses the trace rather than run out of
// memory part-way.
inline constexpr LineNumber kMostLines = LineNumber{1} << 24;

// An array of plain values (bytes, offsets, kinds) that grows without setting its new room to
// anything first, so that bytes can be read straight into it, and grows through realloc, which
// for large arrays can move the pages rather than copy them: what it takes of the memory is what
// has been written into it. Its values are implicit-lifetime types, which malloc and realloc
// create by themselves.
template <typename T>
class GrowingArray {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_default_constructible_v<T>);

 public:
  [[nodiscard]] std::size_t size() const { return size_; }
  [[nodiscard]] const T* data() const { return data_.get(); }
  const T& operator[](std::size_t at) const { return data_.get()[at]; }

  // Room for `count` more values after the last, to be written through tail() and then taken
  // in with Extend.
  void Reserve(std::size_t count) {
    if (capacity_ - size_ >= count) {
      return;
    }
    constexpr std::size_t kMost = std::numeric_limits<std::size_t>::max() / sizeof(T);
    constexpr std::size_t kLeast = 4096 / sizeof(T);
    if (count > kMost - size_) {
      throw std::bad_alloc();
    }
    // Twice as much each time, so that every value is moved a bounded number of times.
    const std::size_t twice = capacity_ <= kMost / 2 ? 2 * capacity_ : kMost;
    const std::size_t wanted = std::max({size_ + count, twice, kLeast});
    T* const had = data_.release();
    void* const grown = std::realloc(had, wanted * sizeof(T));
    if (grown == nullptr) {
      data_.reset(had);  // realloc leaves the block as it was when it fails
      throw std::bad_alloc();
    }
    data_.reset(static_cast<T*>(grown));
    capacity_ = wanted;
  }
  [[nodiscard]] T* tail() { return data_.get() + size_; }
  void Extend(std::size_t count) { size_ += count; }
  // Takes out the first `count` values, and moves the rest to the front.
  void DropFront(std::size_t count) {
    if (count == 0) {
      return;
    }
    std::memmove(data_.get(), data_.get() + count, (size_ - count) * sizeof(T));
    size_ -= count;
  }
  void PushBack(T value) {
    Reserve(1);
    data_.get()[size_++] = value;
  }

 private:
  struct Free {
    void operator()(T* values) const { std::free(values); }
  };
  std::unique_ptr<T, Free> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// Whether the input keeps the text of its lines, besides what they say.
enum class Text : std::uint8_t { Kept, Dropped };

class TraceInput {
 public:
  explicit TraceInput(ByteSource& source, Text text = Text::Kept);

  // Reads on until line `number` has been read; false when the input ends before it.
  bool Reach(LineNumber number);
  // Reads the whole input.
  void ReadAll() { Reach(kMostLines + 1); }

  // The lines read so far, and whether they are all there are.
  [[nodiscard]] LineNumber lines() const { return static_cast<LineNumber>(kinds_.size()); }
  [[nodiscard]] bool ended() const { return ended_; }
  // How many of the lines read so far are of `kind`.
  [[nodiscard]] LineNumber count(LineKind kind) const {
    return counts_[static_cast<std::size_t>(kind)];
  }

  // Line `number` (from 1 up to lines()): what kind it is, what it says, and its text without the
  // line end, which only an input that keeps the text has (std::logic_error otherwise). What a
  // line says is kept without the text, and read again from it with the text: the memory for a
  // long trace is its bytes and little more, or a few bytes a line.
  [[nodiscard]] LineKind kind(LineNumber number) const {
    return kinds_[static_cast<std::size_t>(number - 1)];
  }
  [[nodiscard]] TraceLine line(LineNumber number) const;
  [[nodiscard]] bool textKept() const { return text_ == Text::Kept; }
  [[nodiscard]] std::string_view text(LineNumber number) const;

  // Lines that are not trace lines: how many, and the first of them (0 when there is none).
  [[nodiscard]] LineNumber skipped() const { return skipped_; }
  [[nodiscard]] LineNumber firstSkipped() const { return firstSkipped_; }
  // Of those, the lines that nearly are trace lines: the words and numbers of one of the classes'
  // lines with other spacing ("len1 4"), which the classes never print. They are skipped like
  // the others, and worth a warning: a changed copy of the classes, or a learner's imitation.
  [[nodiscard]] LineNumber nearMisses() const { return nearMisses_; }
  [[nodiscard]] LineNumber firstNearMiss() const { return firstNearMiss_; }
  // The last line, when the input ends in the middle of a trace line (no line end after it, and
  // it does not read as one): it is left out, as a line of kind Other; 0 when there is none.
  [[nodiscard]] LineNumber cutShort() const { return cutShort_; }

  // A read whose label came before its access lines and whose value came on a line of its own:
  // `std::cout << "cout     arr[0][0]   :  " << g[0][0] << std::endl` writes the label, then the
  // access lines (the first glued after the label), then the value alone. The value's line is
  // read as the driver's read (DriverRead), with the indices of the label.
  struct SplitRead {
    LineNumber valueLine = 0;
    LineNumber labelLine = 0;
    std::int32_t row = 0;
    std::int32_t element = 0;
    std::int32_t value = 0;
  };
  [[nodiscard]] const std::vector<SplitRead>& splitReads() const { return splitReads_; }

 private:
  std::size_t FindLineEnd();
  bool ReadBlock();
  void TakeLine(std::size_t end);
  void KeepWhatItSays(const TraceLine& said);
  [[nodiscard]] TraceLine ReadAgain(LineNumber number) const;

  // A read label glued before an access line, waiting for its value.
  struct Label {
    LineNumber line = 0;
    std::array<std::int32_t, 2> indices{};
  };
  void FollowSplitRead(LineNumber number, std::string_view text, std::size_t traceLineStart,
                       LineKind& kind);

  ByteSource& source_;
  Text text_;
  // The input read so far; when the text is dropped, only from the first line not yet taken in.
  GrowingArray<char> bytes_;
  std::size_t bytesRead_ = 0;
  std::size_t scanned_ = 0;   // bytes_ before this are split into lines
  std::size_t searched_ = 0;  // and up to this there is no line end after scanned_
  // Where each line ends in bytes_, when the text is kept: at its line feed, or at the end of the
  // input for a last line without one; the next line starts after it. Four bytes are enough, as
  // the input is refused long before it reaches 4 GiB.
  GrowingArray<std::uint32_t> ends_;
  GrowingArray<LineKind> kinds_;
  // What each line says, when the text is dropped (else it is read again from the text when
  // asked for): its addresses and decimals in 32-bit words, an address in two (the low half
  // first), as many as its kind has (a destructor line none); and where each line's words start.
  // A line of a long trace takes a few words, where its text takes some thirty bytes.
  GrowingArray<std::uint32_t> words_;
  GrowingArray<std::uint32_t> firstWord_;
  bool lastWasPrintfRead_ = false;  // the line taken last: its format ends with an empty line
  std::array<LineNumber, 16> counts_{};
  bool ended_ = false;
  LineNumber traceLines_ = 0;
  LineNumber skipped_ = 0;
  LineNumber firstSkipped_ = 0;
  LineNumber nearMisses_ = 0;
  LineNumber firstNearMiss_ = 0;
  LineNumber cutShort_ = 0;
  std::optional<Label> label_;
  std::vector<SplitRead> splitReads_;
};

}  // namespace trace

#endif  // TRACED_GRID_DIAGRAM_TRACE_INPUT_H

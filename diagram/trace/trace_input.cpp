#include "trace_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace trace {
namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 20;

// The most bytes the tool takes in, for the same reason as kMostLines.
constexpr std::size_t kMostBytes = std::size_t{1} << 30;

// The line ends are kept in four bytes: the most the tool reads, with the block read past it,
// fits.
static_assert(kMostBytes + kBlockSize <= std::numeric_limits<std::uint32_t>::max());

// How many addresses and decimals a line of `kind` says, in the order ReadLine gives them.
struct Numbers {
  std::size_t addresses = 0;
  std::size_t values = 0;
};
Numbers NumbersOf(LineKind kind) {
  switch (kind) {
    case LineKind::RowCount:
    case LineKind::GridCount:
      return {0, 1};
    case LineKind::RowObject:
      return {2, 0};
    case LineKind::GridObject:
      return {3, 0};
    case LineKind::RowAccess:
      return {1, 2};
    case LineKind::GridAccess:
      return {1, 1};
    case LineKind::DriverWrite:
    case LineKind::DriverRead:
      return {0, 3};
    default:
      return {};
  }
}

constexpr unsigned kHalf = 32;

// Whether a driver's read line is the printf one, whose format ends with an empty line, rather
// than the cout one: they differ in their first word.
bool PrintfRead(std::string_view text) {
  const std::size_t first = text.find_first_not_of(" \t");
  return first != std::string_view::npos && text[first] == 'p';
}

}  // namespace

std::size_t StreamSource::Read(char* into, std::size_t most) {
  const std::size_t count = std::fread(into, 1, most, stream_);
  if (count == 0 && std::ferror(stream_) != 0) {
    const int cause = errno;
    throw TraceError(
        0, "cannot read " + name_ + ": " + (cause != 0 ? std::strerror(cause) : "read error"));
  }
  return count;
}

std::size_t TextSource::Read(char* into, std::size_t most) {
  const std::size_t count = std::min(most, text_.size());
  std::copy_n(text_.data(), count, into);
  text_.remove_prefix(count);
  return count;
}

TraceInput::TraceInput(ByteSource& source, Text text) : source_(source), text_(text) {}

bool TraceInput::Reach(LineNumber number) {
  while (lines() < number && !ended_) {
    const std::size_t end = FindLineEnd();
    if (end != std::string_view::npos) {
      TakeLine(end);
      scanned_ = end + 1;
      continue;
    }
    if (!ReadBlock()) {
      if (scanned_ < bytes_.size()) {  // a last line without a line end
        TakeLine(bytes_.size());
        scanned_ = bytes_.size();
      }
      ended_ = true;
    }
  }
  if (ended_ && number > lines()) {
    if (lines() == 0) {
      throw TraceError(0, "the trace is empty");
    }
    if (traceLines_ == 0) {
      throw TraceError(0, "no trace line in " + std::to_string(lines()) + " lines of input");
    }
  }
  return lines() >= number;
}

// The line feed that ends the line at scanned_, if it has been read. The bytes already searched
// for it are not searched again when a line is longer than a block.
std::size_t TraceInput::FindLineEnd() {
  const std::size_t from = std::max(scanned_, searched_);
  if (from < bytes_.size()) {
    const char* const begin = bytes_.data();
    if (const void* found = std::memchr(begin + from, '\n', bytes_.size() - from)) {
      return static_cast<std::size_t>(static_cast<const char*>(found) - begin);
    }
  }
  searched_ = bytes_.size();
  return std::string_view::npos;
}

// Reads the next block straight into the room after the bytes read so far. Without the text,
// the lines already taken in make room first.
bool TraceInput::ReadBlock() {
  if (bytesRead_ >= kMostBytes) {
    throw TraceError(0, "the trace is longer than " + std::to_string(kMostBytes >> 20) +
                            " MiB, more than this tool reads");
  }
  if (text_ == Text::Dropped) {
    bytes_.DropFront(scanned_);
    searched_ = std::max(searched_, scanned_) - scanned_;
    scanned_ = 0;
  }
  bytes_.Reserve(kBlockSize);
  const std::size_t count = source_.Read(bytes_.tail(), kBlockSize);
  bytes_.Extend(count);
  bytesRead_ += count;
  return count > 0;
}

void TraceInput::TakeLine(std::size_t end) {
  if (lines() >= kMostLines) {
    throw TraceError(0, "the trace has more than " + std::to_string(kMostLines) +
                            " lines, more than this tool reads");
  }
  const LineNumber number = lines() + 1;
  std::string_view text(bytes_.data() + scanned_, end - scanned_);
  if (!text.empty() && text.back() == '\r') {
    text.remove_suffix(1);
  }
  LineClass read;
  try {
    read = Classify(text, number, lastWasPrintfRead_);
  } catch (const TraceError&) {
    if (end != bytes_.size()) {
      throw;
    }
    // The output ends in the middle of a trace line (a driver that crashed with its output in a
    // file, or a file cut off): the line is left out, and the trace read as cut before it.
    cutShort_ = number;
  }
  TraceLine& said = read.line;
  LineKind& kind = said.kind;
  if (kind == LineKind::RowAccess || kind == LineKind::GridAccess || label_) {
    FollowSplitRead(number, text, read.traceLineStart, kind);
    if (kind == LineKind::DriverRead && !splitReads_.empty() &&
        splitReads_.back().valueLine == number) {
      const SplitRead& split = splitReads_.back();
      said.value = {split.row, split.element, split.value};
    }
  }
  lastWasPrintfRead_ = kind == LineKind::DriverRead && PrintfRead(text);
  if (cutShort_ == number) {
    // neither a trace line nor the driver's own
  } else if (kind == LineKind::Other) {
    ++skipped_;
    if (firstSkipped_ == 0) {
      firstSkipped_ = number;
    }
    if (read.nearly) {
      ++nearMisses_;
      if (firstNearMiss_ == 0) {
        firstNearMiss_ = number;
      }
    }
  } else {
    ++traceLines_;
  }
  ++counts_[static_cast<std::size_t>(kind)];
  if (text_ == Text::Kept) {
    ends_.PushBack(static_cast<std::uint32_t>(end));
  }
  kinds_.PushBack(kind);
  if (text_ == Text::Dropped) {
    KeepWhatItSays(said);
  }
}

void TraceInput::KeepWhatItSays(const TraceLine& said) {
  firstWord_.PushBack(static_cast<std::uint32_t>(words_.size()));
  const Numbers numbers = NumbersOf(said.kind);
  const std::size_t count = 2 * numbers.addresses + numbers.values;
  words_.Reserve(count);
  std::uint32_t* word = words_.tail();
  for (std::size_t at = 0; at < numbers.addresses; ++at) {
    *word++ = static_cast<std::uint32_t>(said.address[at]);
    *word++ = static_cast<std::uint32_t>(said.address[at] >> kHalf);
  }
  for (std::size_t at = 0; at < numbers.values; ++at) {
    // The bits as they are: a negative decimal becomes its two's complement, and back.
    *word++ = static_cast<std::uint32_t>(said.value[at]);
  }
  words_.Extend(count);
}

// A read label glued before an access line waits through the access lines for its value, which
// starts the next line of the driver's own; any other output ends the wait. That includes the
// driver's text glued before a later access line ("7, " in `<< g[1][0] << ", " << g[0][1]`): the
// value it starts with is not taken, as that line is read as the access, and the wait ends so the
// next value is not given to this label.
void TraceInput::FollowSplitRead(LineNumber number, std::string_view text,
                                 std::size_t traceLineStart, LineKind& kind) {
  if (kind == LineKind::RowAccess || kind == LineKind::GridAccess) {
    if (traceLineStart != 0 && traceLineStart != std::string_view::npos) {
      const auto indices = ReadLabel(text.substr(0, traceLineStart));
      label_.reset();
      if (indices) {
        label_ = Label{number, *indices};
      }
    }
    return;
  }
  if (kind == LineKind::Other && label_) {
    if (const std::optional<std::int32_t> value = ReadValueFirst(text)) {
      splitReads_.push_back({number, label_->line, label_->indices[0], label_->indices[1], *value});
      kind = LineKind::DriverRead;
    }
  }
  label_.reset();
}

TraceLine TraceInput::line(LineNumber number) const {
  const auto at = static_cast<std::size_t>(number - 1);
  TraceLine said;
  said.kind = kinds_[at];
  const Numbers numbers = NumbersOf(said.kind);
  if (numbers.addresses + numbers.values == 0) {
    return said;
  }
  if (text_ == Text::Kept) {
    return ReadAgain(number);
  }
  const std::uint32_t* word = words_.data() + firstWord_[at];
  for (std::size_t address = 0; address < numbers.addresses; ++address, word += 2) {
    said.address[address] = Address{word[0]} | Address{word[1]} << kHalf;
  }
  for (std::size_t value = 0; value < numbers.values; ++value, ++word) {
    std::memcpy(&said.value[value], word, sizeof(std::int32_t));
  }
  return said;
}

// A line with numbers, from its text. The value line of a read whose label came before its
// access lines says only the value: the label's indices were kept with it.
TraceLine TraceInput::ReadAgain(LineNumber number) const {
  if (kind(number) == LineKind::DriverRead && !splitReads_.empty() &&
      splitReads_.back().valueLine >= number) {
    const auto split =
        std::lower_bound(splitReads_.begin(), splitReads_.end(), number,
                         [](const SplitRead& read, LineNumber at) { return read.valueLine < at; });
    if (split != splitReads_.end() && split->valueLine == number) {
      TraceLine read;
      read.kind = LineKind::DriverRead;
      read.value = {split->row, split->element, split->value};
      return read;
    }
  }
  // Only an empty line reads otherwise after a printf read, and it says nothing but its kind.
  return ReadLine(text(number), number, false);
}

std::string_view TraceInput::text(LineNumber number) const {
  if (text_ != Text::Kept) {
    throw std::logic_error("the text of the trace's lines was not kept");
  }
  const auto at = static_cast<std::size_t>(number - 1);
  const std::size_t from = at == 0 ? 0 : std::size_t{ends_[at - 1]} + 1;
  std::string_view line(bytes_.data() + from, ends_[at] - from);
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  return line;
}

}  // namespace trace

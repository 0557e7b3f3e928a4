#include "trace_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>

namespace trace {
namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 20;

// The most bytes the tool takes in, for the same reason as kMostLines.
constexpr std::size_t kMostBytes = std::size_t{1} << 30;

// The line ends are kept in four bytes: the most the tool reads, with the block read past it,
// fits.
static_assert(kMostBytes + kBlockSize <= std::numeric_limits<std::uint32_t>::max());

// Whether a line of `kind` says nothing but its kind: a line that is no trace line, a
// destructor line, the stop, and the driver's markers without numbers. Such a line was read
// for its kind when it was taken in, and need not be read again.
bool NothingButItsKind(LineKind kind) {
  switch (kind) {
    case LineKind::Other:
    case LineKind::RowDestroyed:
    case LineKind::GridDestroyed:
    case LineKind::OutOfRange:
    case LineKind::DriverWritten:
    case LineKind::DriverRule:
    case LineKind::DriverReadBreak:
      return true;
    default:
      return false;
  }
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

TraceInput::TraceInput(ByteSource& source) : source_(source) {}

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

// Reads the next block straight into the room after the bytes read so far.
bool TraceInput::ReadBlock() {
  if (bytes_.size() >= kMostBytes) {
    throw TraceError(0, "the trace is longer than " + std::to_string(kMostBytes >> 20) +
                            " MiB, more than this tool reads");
  }
  bytes_.Reserve(kBlockSize);
  const std::size_t count = source_.Read(bytes_.tail(), kBlockSize);
  bytes_.Extend(count);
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
    read = Classify(text, number, AfterPrintfRead(number));
  } catch (const TraceError&) {
    if (end != bytes_.size()) {
      throw;
    }
    // The output ends in the middle of a trace line (a driver that crashed with its output in a
    // file, or a file cut off): the line is left out, and the trace read as cut before it.
    cutShort_ = number;
  }
  LineKind kind = read.kind;
  if (kind == LineKind::RowAccess || kind == LineKind::GridAccess || label_) {
    FollowSplitRead(number, text, read.traceLineStart, kind);
  }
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
  ends_.PushBack(static_cast<std::uint32_t>(end));
  kinds_.PushBack(kind);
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

// The driver's two reads differ in their first word.
bool TraceInput::PrintfRead(LineNumber number) const {
  const std::string_view read = text(number);
  const std::size_t first = read.find_first_not_of(" \t");
  return first != std::string_view::npos && read[first] == 'p';
}

TraceLine TraceInput::line(LineNumber number) const {
  if (NothingButItsKind(kind(number))) {
    TraceLine said;
    said.kind = kind(number);
    return said;
  }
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
  return ReadLine(text(number), number, AfterPrintfRead(number));
}

std::string_view TraceInput::text(LineNumber number) const {
  const auto at = static_cast<std::size_t>(number - 1);
  const std::size_t from = at == 0 ? 0 : std::size_t{ends_[at - 1]} + 1;
  std::string_view line(bytes_.data() + from, ends_[at] - from);
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  return line;
}

}  // namespace trace

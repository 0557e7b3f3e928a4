#include "trace_input.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace trace {
namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 20;

// The most bytes the tool takes in, for the same reason as kMostLines.
constexpr std::size_t kMostBytes = std::size_t{1} << 30;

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

std::size_t StreamSource::SizeHint() const {
  struct stat status {};
  const int descriptor = fileno(stream_);
  if (descriptor < 0 || fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode) ||
      status.st_size <= 0) {
    return 0;
  }
  return static_cast<std::size_t>(status.st_size);
}

std::size_t TextSource::Read(char* into, std::size_t most) {
  const std::size_t count = std::min(most, text_.size());
  std::copy_n(text_.data(), count, into);
  text_.remove_prefix(count);
  return count;
}

TraceInput::TraceInput(ByteSource& source) : source_(source) {
  // Room for the whole input taken at once, when its size is known: growing step by step would
  // copy everything read so far each time. The lines' tables grow as lines come.
  const std::size_t size = std::min(source_.SizeHint(), kMostBytes);
  bytes_.reserve(size + kBlockSize);
}

bool TraceInput::Reach(LineNumber number) {
  while (lines() < number && !ended_) {
    const std::size_t end = bytes_.find('\n', scanned_);
    if (end != std::string::npos) {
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

bool TraceInput::ReadBlock() {
  if (bytes_.size() >= kMostBytes) {
    throw TraceError(0, "the trace is longer than " + std::to_string(kMostBytes >> 20) +
                            " MiB, more than this tool reads");
  }
  const std::size_t had = bytes_.size();
  bytes_.resize(had + kBlockSize);
  const std::size_t count = source_.Read(bytes_.data() + had, kBlockSize);
  bytes_.resize(had + count);
  return count > 0;
}

void TraceInput::TakeLine(std::size_t end) {
  if (lines() >= kMostLines) {
    throw TraceError(0, "the trace has more than " + std::to_string(kMostLines) +
                            " lines, more than this tool reads");
  }
  const LineNumber number = lines() + 1;
  start_.push_back(scanned_);
  std::string_view text(bytes_.data() + scanned_, end - scanned_);
  if (!text.empty() && text.back() == '\r') {
    text.remove_suffix(1);
  }
  LineKind kind = KindOf(text, number, AfterPrintfRead(number));
  FollowSplitRead(number, text, kind);
  if (kind == LineKind::Other) {
    ++skipped_;
    if (firstSkipped_ == 0) {
      firstSkipped_ = number;
    }
    if (NearlyATraceLine(text)) {
      ++nearMisses_;
      if (firstNearMiss_ == 0) {
        firstNearMiss_ = number;
      }
    }
  } else {
    ++traceLines_;
  }
  ++counts_[static_cast<std::size_t>(kind)];
  kinds_.push_back(kind);
}

// A read label glued before an access line waits through the access lines for its value, which
// comes alone on a line; any other line ends the wait.
void TraceInput::FollowSplitRead(LineNumber number, std::string_view text, LineKind& kind) {
  if (kind == LineKind::RowAccess || kind == LineKind::GridAccess) {
    const std::size_t start = TraceLineStart(text);
    if (start != 0 && start != std::string_view::npos) {
      if (const auto indices = ReadLabel(text.substr(0, start))) {
        label_ = Label{number, *indices};
      }
    }
    return;
  }
  if (kind == LineKind::Other && label_) {
    if (const std::optional<std::int32_t> value = ReadValueAlone(text)) {
      splitReads_.push_back({number, label_->line, label_->indices[0], label_->indices[1], *value});
      kind = LineKind::DriverRead;
    }
  }
  label_.reset();
}

// Whether the line before `number` is the driver's printf read, whose format ends with an empty
// line.
bool TraceInput::AfterPrintfRead(LineNumber number) const {
  if (number <= 1 || kind(number - 1) != LineKind::DriverRead) {
    return false;
  }
  const std::string_view before = text(number - 1);
  const std::size_t first = before.find_first_not_of(" \t");
  return first != std::string_view::npos && before[first] == 'p';
}

TraceLine TraceInput::line(LineNumber number) const {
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
  const std::size_t from = start_[static_cast<std::size_t>(number - 1)];
  std::size_t to = bytes_.find('\n', from);
  if (to == std::string::npos) {
    to = bytes_.size();
  }
  std::string_view line(bytes_.data() + from, to - from);
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  return line;
}

}  // namespace trace

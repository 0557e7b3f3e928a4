// Taking a trace in: however its bytes arrive (in pieces of any size, a line longer than a block,
// a carriage return at a block's end, a file that grows while it is read), the input has the same
// lines, and each line reads as the classes' own lines read.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "arrays.h"
#include "stdout_capture.h"
#include "trace_input.h"
#include "trace_lines.h"
#include "trace_text.h"

namespace {

using trace::LineKind;

// The size of the blocks the input reads: what a line must be longer than to span them.
constexpr std::size_t kBlock = std::size_t{1} << 20;

// Hands out the bytes of `text` in pieces of the given sizes in turn, as a pipe or a terminal
// may, never more than asked for.
class PiecesSource final : public trace::ByteSource {
 public:
  PiecesSource(std::string_view text, std::vector<std::size_t> pieces)
      : text_(text), pieces_(std::move(pieces)) {}
  std::size_t Read(char* into, std::size_t most) override {
    const std::size_t count = std::min({most, pieces_[turn_++ % pieces_.size()], text_.size()});
    std::copy_n(text_.data(), count, into);
    text_.remove_prefix(count);
    return count;
  }

 private:
  std::string_view text_;
  std::vector<std::size_t> pieces_;
  std::size_t turn_ = 0;
};

// Everything the input holds (its text when `withText`), one line of text for each of its lines
// and one for its counts, so that two inputs can be compared whole and a difference shows where
// it is.
std::vector<std::string> Everything(const trace::TraceInput& input, bool withText = true) {
  std::vector<std::string> held;
  for (trace::LineNumber n = 1; n <= input.lines(); ++n) {
    std::string line =
        std::to_string(n) + " kind " + std::to_string(static_cast<int>(input.kind(n)));
    if (withText) {
      line += " [" + std::string(input.text(n)) + "]";
    }
    const trace::TraceLine read = input.line(n);
    for (const trace::Address address : read.address) {
      line += " " + trace::Hex(address);
    }
    for (const std::int32_t value : read.value) {
      line += " " + std::to_string(value);
    }
    held.push_back(line);
  }
  std::string counts = "counts";
  for (std::size_t kind = 0; kind <= static_cast<std::size_t>(LineKind::DriverReadBreak); ++kind) {
    counts += " " + std::to_string(input.count(static_cast<LineKind>(kind)));
  }
  counts += " skipped " + std::to_string(input.skipped()) + " from " +
            std::to_string(input.firstSkipped()) + " nearly " + std::to_string(input.nearMisses()) +
            " from " + std::to_string(input.firstNearMiss());
  for (const trace::TraceInput::SplitRead& split : input.splitReads()) {
    counts += " split " + std::to_string(split.valueLine) + "<" + std::to_string(split.labelLine) +
              " " + std::to_string(split.row) + "," + std::to_string(split.element) + "=" +
              std::to_string(split.value);
  }
  held.push_back(counts);
  return held;
}

std::vector<std::string> EverythingRead(trace::ByteSource& source) {
  trace::TraceInput input(source);
  input.ReadAll();
  EXPECT_TRUE(input.ended());
  return Everything(input);
}

// A learner's driver with a line of every kind: a grid and a row on its own, re-sizes, the
// demonstration's writes and both of its reads (the cout read split around its access lines),
// the learner's own lines, one that nearly is a trace line, and an out-of-range stop; some lines
// end in CR LF, as a trace copied from Windows has them.
std::string EveryKindOfLine() {
  std::string text = CaptureStdout([] {
    Array2D grid(2, 3);
    Array1D row(2);
    std::printf("my own line\n");
    std::printf("-  k:1   p:2   cnt:7\n");
    grid[1][2] = 7;
    std::printf("=\n");
    std::printf("------------------------------------\n");
    std::printf("printf   arr[1][2]   :  %d\n\n", grid[1][2]);
    std::cout << "cout     arr[1][2]   :  " << grid[1][2] << std::endl;
    row.Setlen(4);
    row[3] = -5;
    std::printf("len1 4\n");  // the classes never print this: nearly a count line
  });
  // A CR before every other line end (and none other: where stdout is caught in text mode, as on
  // Windows, every line end comes with its CR already).
  std::string withCarriageReturns;
  bool before = false;
  for (const char c : text) {
    if (c == '\r') {
      continue;
    }
    if (c == '\n' && (before = !before)) {
      withCarriageReturns += '\r';
    }
    withCarriageReturns += c;
  }
  return withCarriageReturns;
}

TEST(TraceInput, HoldsTheSameLinesHoweverTheBytesArriveInPieces) {
  const std::string text = EveryKindOfLine();
  trace::TextSource whole(text);
  const std::vector<std::string> expected = EverythingRead(whole);
  ASSERT_GT(expected.size(), 20U);
  // Every piece boundary at every byte (a CR at the end of a piece among them), a few odd sizes,
  // and everything but the last byte at once.
  const std::vector<std::vector<std::size_t>> ways = {
      {1}, {2, 3}, {7}, {64, 1}, {text.size() - 1, 1}};
  for (const std::vector<std::size_t>& pieces : ways) {
    SCOPED_TRACE("pieces of " + std::to_string(pieces[0]));
    PiecesSource source(text, pieces);
    EXPECT_EQ(EverythingRead(source), expected);
  }
}

TEST(TraceInput, KeepsEachLinesTextAndWhatItSays) {
  const std::string text = EveryKindOfLine();
  trace::TextSource source(text);
  trace::TraceInput input(source);
  input.ReadAll();
  std::vector<LineKind> kinds;
  std::vector<std::string_view> texts;
  for (trace::LineNumber n = 1; n <= input.lines(); ++n) {
    kinds.push_back(input.kind(n));
    texts.push_back(input.text(n));
  }
  // The lines a driver printed itself, in the order printed, none with its CR. A line that is not
  // there is past the end, which at() refuses.
  const auto at = [&](std::string_view wanted) {
    return static_cast<std::size_t>(std::find(texts.begin(), texts.end(), wanted) - texts.begin());
  };
  EXPECT_EQ(kinds.at(at("my own line")), LineKind::Other);
  EXPECT_EQ(kinds.at(at("-  k:1   p:2   cnt:7")), LineKind::DriverWrite);
  // The store that follows the write: grid[1] and then [2] of its row of 3.
  const auto write = static_cast<trace::LineNumber>(at("-  k:1   p:2   cnt:7")) + 1;
  const trace::TraceLine gridAccess = input.line(write + 1);
  EXPECT_EQ(gridAccess.kind, LineKind::GridAccess);
  EXPECT_NE(gridAccess.address[0], 0U);
  EXPECT_EQ(gridAccess.value[0], 1);
  const trace::TraceLine rowAccess = input.line(write + 2);
  EXPECT_EQ(rowAccess.kind, LineKind::RowAccess);
  EXPECT_EQ(rowAccess.value[0], 2);
  EXPECT_EQ(rowAccess.value[1], 3);
  EXPECT_EQ(input.kind(write + 3), LineKind::DriverWritten);
  EXPECT_EQ(kinds.at(at("=")), LineKind::DriverWritten);
  EXPECT_EQ(kinds.at(at("------------------------------------")), LineKind::DriverRule);
  const std::size_t printfRead = at("printf   arr[1][2]   :  7");
  EXPECT_EQ(kinds.at(printfRead), LineKind::DriverRead);
  EXPECT_EQ(kinds.at(printfRead + 1), LineKind::DriverReadBreak);
  EXPECT_EQ(texts.at(printfRead + 1), "");
  const std::size_t nearly = at("len1 4");
  EXPECT_EQ(kinds.at(nearly), LineKind::Other);
  EXPECT_EQ(input.firstNearMiss(), static_cast<trace::LineNumber>(nearly) + 1);
  EXPECT_EQ(input.nearMisses(), 1);
  EXPECT_EQ(input.skipped(), 2);
  // The cout read: its value alone on a line, read with the indices of its label.
  ASSERT_EQ(input.splitReads().size(), 1U);
  const trace::TraceInput::SplitRead& split = input.splitReads()[0];
  EXPECT_EQ(texts[static_cast<std::size_t>(split.valueLine - 1)], "7");
  EXPECT_EQ(input.line(split.valueLine).value, (std::array<std::int32_t, 3>{1, 2, 7}));
  // What the lines of the classes say: the last access of the grid, and the row re-sized.
  const trace::LineNumber resize = split.valueLine + 1;
  EXPECT_EQ(input.kind(resize), LineKind::RowCount);
  EXPECT_EQ(input.line(resize).value[0], 4);
  const trace::TraceLine access = input.line(resize + 1);
  EXPECT_EQ(access.kind, LineKind::RowAccess);
  EXPECT_EQ(access.value[0], 3);
  EXPECT_EQ(access.value[1], 4);
  for (std::size_t n = 0; n < texts.size(); ++n) {
    EXPECT_TRUE(texts[n].empty() || texts[n].back() != '\r') << "line " << n + 1;
  }
  EXPECT_EQ(input.count(LineKind::GridObject), 1);
  EXPECT_EQ(input.count(LineKind::RowObject), 3);  // the grid's two rows and the row on its own
}

// A driver that crashes with its output in a file leaves it cut anywhere, the middle of a line
// too: every cut of a real trace reads, its last piece of a line left out. The same piece with a
// line end after it is no cut, and is refused.
TEST(TraceInput, ReadsATraceCutInTheMiddleOfALineLeavingThatLineOut) {
  const std::string text = EveryKindOfLine();
  // From the end of its first trace line on: an input with no trace line is refused anyway.
  const std::size_t firstLineEnd = text.find('\n', text.find("len1")) + 1;
  for (std::size_t cut = firstLineEnd; cut < text.size(); ++cut) {
    SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
    const std::string part = text.substr(0, cut);
    trace::TextSource source(part);
    trace::TraceInput input(source);
    ASSERT_NO_THROW(input.ReadAll());
    const trace::LineNumber last = input.lines();
    const bool ended = part.back() == '\n';
    if (input.cutShort() != 0) {
      EXPECT_FALSE(ended);
      EXPECT_EQ(input.cutShort(), last);
      EXPECT_EQ(input.kind(last), LineKind::Other);
      EXPECT_EQ(input.line(last).kind, LineKind::Other);
      // The line with its end is refused: only the end of the output makes it a cut.
      const std::string withLineEnd = part + "\n";
      trace::TextSource whole(withLineEnd);
      trace::TraceInput withItsEnd(whole);
      EXPECT_THROW(withItsEnd.ReadAll(), trace::TraceError);
    }
  }
  // A last line that is whole, or a driver's own, is read as it is.
  trace::TextSource own("len1              2\nmy own line");
  trace::TraceInput input(own);
  input.ReadAll();
  EXPECT_EQ(input.cutShort(), 0);
  EXPECT_EQ(input.skipped(), 1);
}

// The line feed, or the CR before it, right at the end of a block; and a line longer than a
// block, ending in either.
TEST(TraceInput, ReadsLinesAcrossTheEndsOfItsBlocks) {
  const std::string row = "len1              0\n";
  struct Case {
    const char* name;
    std::size_t ownLine;  // the length of the driver's line before the count line
    const char* lineEnd;
  };
  const std::vector<Case> cases = {
      {"LineFeedLastInTheBlock", kBlock - 1, "\n"},
      {"LineFeedFirstInTheNext", kBlock, "\n"},
      {"CarriageReturnLastInTheBlock", kBlock - 1, "\r\n"},
      {"CarriageReturnFirstInTheNext", kBlock, "\r\n"},
      {"ThreeBlocksLong", 3 * kBlock + 5, "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string own(c.ownLine, 'x');
    std::string text = own;
    text += c.lineEnd;
    text += row;
    text += own;  // the last line without a line end
    trace::TextSource source(text);
    trace::TraceInput input(source);
    input.ReadAll();
    ASSERT_EQ(input.lines(), 3);
    EXPECT_EQ(input.text(1), own);
    EXPECT_EQ(input.kind(1), LineKind::Other);
    EXPECT_EQ(input.text(2), "len1              0");
    EXPECT_EQ(input.kind(2), LineKind::RowCount);
    EXPECT_EQ(input.text(3), own);
    EXPECT_EQ(input.skipped(), 2);
  }
}

// A picture needs only what the lines say: an input that drops their text keeps all else as one
// that keeps it, however the bytes arrive (a piece may end inside a line that waits while the
// lines before it make room for more), with lines across the ends of its blocks and one longer
// than three blocks.
TEST(TraceInput, KeepsWhatEachLineSaysWhenItDropsTheirText) {
  std::string text = EveryKindOfLine();
  text += std::string(kBlock - 1 - text.size() % kBlock, 'x') + "\n";  // ends a block
  text += EveryKindOfLine() + std::string(3 * kBlock + 5, 'x') + "\r\n" + EveryKindOfLine();
  text += "len1              2\nthis              55ab08    ";  // a trace line cut short
  trace::TextSource whole(text);
  trace::TraceInput kept(whole);
  kept.ReadAll();
  const std::vector<std::string> expected = Everything(kept, false);
  ASSERT_EQ(kept.cutShort(), kept.lines());
  ASSERT_GT(kept.splitReads().size(), 2U);
  for (const std::size_t piece : {text.size(), std::size_t{1}, std::size_t{7}, kBlock - 3}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    PiecesSource source(text, {piece});
    trace::TraceInput dropped(source, trace::Text::Dropped);
    dropped.ReadAll();
    EXPECT_EQ(Everything(dropped, false), expected);
    EXPECT_FALSE(dropped.textKept());
    EXPECT_THROW(static_cast<void>(dropped.text(1)), std::logic_error);
  }
}

TEST(TraceInput, ReadsAFileToItsEndThoughItGrewAfterItWasOpened) {
  // Longer than a block, so that the first read leaves some of it unread.
  std::string start;
  while (start.size() <= 2 * kBlock) {
    start += "=\n";
  }
  const auto lines = static_cast<trace::LineNumber>(start.size() / 2);
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() /
      ("traced-grid-growing-" + std::to_string(std::random_device{}()) + ".txt");
  std::ofstream(path, std::ios::binary) << start;
  struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.string().c_str(), "rb"));
  ASSERT_TRUE(file);
  trace::StreamSource source(file.get(), path.string());
  trace::TraceInput input(source);
  ASSERT_TRUE(input.Reach(1));
  std::ofstream(path, std::ios::binary | std::ios::app) << "Out of index range\nthe last line";
  input.ReadAll();
  file.reset();  // closed first: an open file cannot be removed everywhere
  std::filesystem::remove(path);
  ASSERT_EQ(input.lines(), lines + 2);
  EXPECT_EQ(input.kind(lines), LineKind::DriverWritten);
  EXPECT_EQ(input.kind(lines + 1), LineKind::OutOfRange);
  EXPECT_EQ(input.text(lines + 2), "the last line");
}

// Lines as the classes and the driver print them, and lines that differ from those by a byte: a
// line reads as the classes' own line only when it is one in full; a line that starts like one
// and does not read is refused, unless only its spacing differs.
TEST(TraceLines, ReadsALineOnlyWhenItIsOneInFull) {
  enum class Read { Kind, Nearly, Refused };
  struct Case {
    std::string text;
    Read read;
    LineKind kind;
    std::array<trace::Address, 3> address;
    std::array<std::int32_t, 3> value;
  };
  const std::string made = "    " + kConstructorBytes;
  const std::vector<Case> cases = {
      {"len1              4", Read::Kind, LineKind::RowCount, {}, {4, 0, 0}},
      {"len1              2147483647", Read::Kind, LineKind::RowCount, {}, {2147483647, 0, 0}},
      {"len1              -2147483648", Read::Kind, LineKind::RowCount, {}, {-2147483648, 0, 0}},
      {"len1              2147483648", Read::Refused, {}, {}, {}},
      {"len1              -0", Read::Refused, {}, {}, {}},
      {"len1              04", Read::Refused, {}, {}, {}},
      {"len1              4 ", Read::Nearly, {}, {}, {}},
      {"len1              4x", Read::Refused, {}, {}, {}},
      {"len1              99999999999", Read::Refused, {}, {}, {}},
      {"len2              0", Read::Kind, LineKind::GridCount, {}, {}},
      {"this              55aa10" + made + "1 arr1   :  0",
       Read::Kind,
       LineKind::RowObject,
       {0x55aa10, 0, 0},
       {}},
      {"this              ffffffffffffffff" + made + "1 arr1   :  1",
       Read::Kind,
       LineKind::RowObject,
       {0xffffffffffffffff, 1, 0},
       {}},
      {"this              1ffffffffffffffff" + made + "1 arr1   :  1", Read::Refused, {}, {}, {}},
      {"this              55aa10" + made + "1 arr1   :  55aa4",
       Read::Kind,
       LineKind::RowObject,
       {0x55aa10, 0x55aa4, 0},
       {}},
      {"this              55aa10" + made + "1 arr1   :  55aa4 ", Read::Nearly, {}, {}, {}},
      {"this              55aa10" + made + "1 arr1  :  55aa4", Read::Nearly, {}, {}, {}},
      {"this2             7ff0" + made + "2 arr2    : 55ab08  55ab18",
       Read::Kind,
       LineKind::GridObject,
       {0x7ff0, 0x55ab08, 0x55ab18},
       {}},
      {"this2             7ff0" + made + "2 arr2    : 55ab08  55aB18", Read::Refused, {}, {}, {}},
      {"operator[1]   55aa40    3   len:4",
       Read::Kind,
       LineKind::RowAccess,
       {0x55aa40, 0, 0},
       {3, 4, 0}},
      {"operator[1]   55aa40    -1   len:4",
       Read::Kind,
       LineKind::RowAccess,
       {0x55aa40, 0, 0},
       {-1, 4, 0}},
      {"operator[1]   55aa40    3   len:", Read::Refused, {}, {}, {}},
      {"operator[2]   55ab08    1", Read::Kind, LineKind::GridAccess, {0x55ab08, 0, 0}, {1, 0, 0}},
      {"operator[2]   055ab08    1", Read::Refused, {}, {}, {}},
      {"operator[2]   55ab08    1    ", Read::Nearly, {}, {}, {}},
      {"Out of index range", Read::Kind, LineKind::OutOfRange, {}, {}},
      {"Out of index range!", Read::Refused, {}, {}, {}},
      {kDestructorBytes + "1 Array1", Read::Kind, LineKind::RowDestroyed, {}, {}},
      {kDestructorBytes + "2 Array2", Read::Kind, LineKind::GridDestroyed, {}, {}},
      {kDestructorBytes + "2 Array1", Read::Refused, {}, {}, {}},
      {kDestructorBytes + "1  Array1", Read::Nearly, {}, {}, {}},
      {"-  k:0   p:1   cnt:2", Read::Kind, LineKind::DriverWrite, {}, {0, 1, 2}},
      {"- k:0 p:1 cnt:2 ", Read::Kind, LineKind::DriverWrite, {}, {0, 1, 2}},
      {"-  k:0   p:1   cnt:2x", Read::Kind, LineKind::Other, {}, {}},
      {"=", Read::Kind, LineKind::DriverWritten, {}, {}},
      {"==", Read::Kind, LineKind::Other, {}, {}},
      {"------------------------------------", Read::Kind, LineKind::DriverRule, {}, {}},
      {"-------------------------------------", Read::Kind, LineKind::Other, {}, {}},
      {"printf   arr[1][2]   :  -7", Read::Kind, LineKind::DriverRead, {}, {1, 2, -7}},
      {"cout     arr[1][2]   :  7", Read::Kind, LineKind::DriverRead, {}, {1, 2, 7}},
      {"cout     arr[1][2]   :  ", Read::Kind, LineKind::Other, {}, {}},
      {"len1              4\r", Read::Kind, LineKind::RowCount, {}, {4, 0, 0}},
      {"my own operator[2]   55ab08    1",
       Read::Kind,
       LineKind::GridAccess,
       {0x55ab08, 0, 0},
       {1, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.read == Read::Refused) {
      EXPECT_THROW(trace::ReadLine(c.text, 9, false), trace::TraceError);
      EXPECT_THROW(trace::Classify(c.text, 9, false), trace::TraceError);
      continue;
    }
    const trace::TraceLine line = trace::ReadLine(c.text, 9, false);
    const trace::LineClass told = trace::Classify(c.text, 9, false);
    EXPECT_EQ(told.line.kind, line.kind);
    EXPECT_EQ(told.line.address, line.address);
    EXPECT_EQ(told.line.value, line.value);
    EXPECT_EQ(told.line.kind, trace::KindOf(c.text, 9, false));
    if (c.read == Read::Nearly) {
      EXPECT_EQ(line.kind, LineKind::Other);
      EXPECT_TRUE(told.nearly);
      EXPECT_TRUE(trace::NearlyATraceLine(c.text));
      continue;
    }
    EXPECT_EQ(line.kind, c.kind);
    EXPECT_EQ(line.address, c.address);
    EXPECT_EQ(line.value, c.value);
    EXPECT_FALSE(told.nearly);
    EXPECT_FALSE(trace::NearlyATraceLine(c.text));
    if (line.kind != LineKind::Other) {
      EXPECT_EQ(told.traceLineStart, trace::TraceLineStart(c.text));
    }
  }
}

}  // namespace

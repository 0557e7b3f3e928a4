// traced-grid-diagram: reads a trace that the traced classes wrote and draws the objects in it as
// a heap-stack diagram, in SVG or as Graphviz's DOT source.
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <string_view>

#include "diagram.h"
#include "trace_lines.h"
#include "trace_model.h"

namespace {

constexpr const char* kUsage =
    "usage: traced-grid-diagram [--dot] [--at N] [FILE]\n"
    "Draws a traced-grid trace as a heap-stack diagram: the objects, their addresses and what\n"
    "each owns. Reads FILE, or standard input when FILE is absent or -, and writes SVG to\n"
    "standard output.\n"
    "  --dot     write the Graphviz DOT source instead of SVG\n"
    "  --at N    draw the state after line N of the trace; without it, the last moment when\n"
    "            everything is alive (just before the first destructor line, or at the\n"
    "            out-of-range stop)\n"
    "  --help    show this help\n";

constexpr int kBadInput = 1;
constexpr int kBadUsage = 2;

struct Options {
  draw::Format format = draw::Format::Svg;
  trace::Moment moment;
  std::string file = "-";
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

int PositiveNumber(std::string_view text) {
  int value = 0;
  if (text.empty() || text.size() > 9 || text[0] == '0') {
    throw UsageError("--at needs a line number from 1 up, not '" + std::string(text) + "'");
  }
  for (const char c : text) {
    if (c < '0' || c > '9') {
      throw UsageError("--at needs a line number from 1 up, not '" + std::string(text) + "'");
    }
    value = value * 10 + (c - '0');
  }
  return value;
}

// Returns nothing when the usage was asked for.
std::optional<Options> ReadOptions(int argc, char** argv) {
  Options options;
  bool haveFile = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help") {
      return std::nullopt;
    }
    if (argument == "--dot") {
      options.format = draw::Format::Dot;
    } else if (argument == "--at") {
      if (i + 1 == argc) {
        throw UsageError("--at needs a line number");
      }
      options.moment.afterLine = PositiveNumber(argv[++i]);
    } else if (argument.size() > 1 && argument[0] == '-') {
      throw UsageError("unknown option '" + std::string(argument) + "'");
    } else if (haveFile) {
      throw UsageError("only one trace can be drawn at a time");
    } else {
      options.file = argument;
      haveFile = true;
    }
  }
  return options;
}

// Standard input as a stream, read in large blocks. std::cin, kept in step with C's stdio, hands
// over one character at a time, which makes a long trace three times slower to read.
class StandardInputBuffer : public std::streambuf {
 protected:
  int_type underflow() override {
    const std::size_t count = std::fread(buffer_.data(), 1, buffer_.size(), stdin);
    if (count == 0) {
      return traits_type::eof();
    }
    setg(buffer_.data(), buffer_.data(), buffer_.data() + count);
    return traits_type::to_int_type(buffer_[0]);
  }

 private:
  std::array<char, 1 << 16> buffer_{};
};

int Fail(int status, const std::string& message, bool withUsage) {
  std::cerr << "traced-grid-diagram: " << message << "\n";
  if (withUsage) {
    std::cerr << kUsage;
  }
  return status;
}

int Run(int argc, char** argv) {
  std::optional<Options> options;
  try {
    options = ReadOptions(argc, argv);
  } catch (const UsageError& error) {
    return Fail(kBadUsage, error.what(), true);
  }
  if (!options) {
    std::cout << kUsage;
    return EXIT_SUCCESS;
  }

  trace::TraceModel model(options->moment);
  trace::ReadSummary read;
  try {
    if (options->file == "-") {
      StandardInputBuffer buffer;
      std::istream input(&buffer);
      read = trace::ReadInto(input, model);
    } else {
      std::ifstream file(options->file, std::ios::binary);
      if (!file) {
        return Fail(kBadInput, "cannot read " + options->file + ": " + std::strerror(errno), false);
      }
      read = trace::ReadInto(file, model);
    }
  } catch (const trace::TraceError& error) {
    return Fail(kBadInput, error.what(), false);
  }
  if (options->moment.afterLine && *options->moment.afterLine > read.linesRead) {
    return Fail(kBadUsage,
                "--at " + std::to_string(*options->moment.afterLine) + ": the trace has only " +
                    std::to_string(read.linesRead) + " lines",
                true);
  }
  if (read.skipped > 0) {
    std::cerr << "traced-grid-diagram: note: skipped " << read.skipped
              << (read.skipped == 1 ? " line that is not a trace line"
                                    : " lines that are not trace lines")
              << ", the first at line " << read.firstSkipped << "\n";
  }

  const std::string picture = draw::Draw(model, read, options->format);
  std::cout << picture;
  std::cout.flush();
  if (!std::cout) {
    return Fail(kBadInput, std::string("write error: ") + std::strerror(errno), false);
  }
  return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& error) {
    return Fail(kBadInput, error.what(), false);
  }
}

// traced-grid-diagram: reads a trace that the traced classes wrote and shows the objects in it at
// one moment: as a heap-stack diagram in SVG, as Graphviz's DOT source, or as JSON.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "diagram.h"
#include "state_json.h"
#include "trace_input.h"
#include "trace_lines.h"
#include "trace_model.h"

namespace {

constexpr const char* kUsage =
    "usage: traced-grid-diagram [--dot | --json] [--at N] [FILE]\n"
    "Shows the objects of a traced-grid trace at one moment: their addresses, what each owns\n"
    "and what it gave back. Reads FILE, or standard input when FILE is absent or -, and writes\n"
    "a heap-stack diagram in SVG to standard output.\n"
    "  --dot     write the Graphviz DOT source of the diagram instead\n"
    "  --json    write the state as one JSON object instead\n"
    "  --at N    the state after line N of the trace; without it, the latest moment at which\n"
    "            the most grids and rows are alive (for a whole run, just before the first\n"
    "            destructor line)\n"
    "  --help    show this help\n";

constexpr int kBadInput = 1;
constexpr int kBadUsage = 2;

enum class Output { Svg, Dot, Json };

struct Options {
  Output output = Output::Svg;
  std::optional<trace::LineNumber> moment;
  std::string file = "-";
};

class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A line number from 1 up. Any such number is taken, however large: whether the trace has that
// many lines is known only once it is read.
trace::LineNumber LineNumberOption(std::string_view text) {
  constexpr std::size_t kMostDigits = 18;  // far beyond any trace, and within 64 bits
  const bool digitsOnly =
      !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  if (!digitsOnly || text[0] == '0' || text.size() > kMostDigits) {
    throw UsageError("--at needs a line number from 1 up, not '" + std::string(text) + "'");
  }
  trace::LineNumber value = 0;
  for (const char c : text) {
    value = value * 10 + (c - '0');
  }
  return value;
}

void SetOutput(Options& options, Output output, bool& chosen) {
  if (chosen) {
    throw UsageError("choose one of --dot and --json");
  }
  options.output = output;
  chosen = true;
}

// Returns nothing when the usage was asked for.
std::optional<Options> ReadOptions(int argc, char** argv) {
  Options options;
  bool haveFile = false;
  bool outputChosen = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help") {
      return std::nullopt;
    }
    if (argument == "--dot") {
      SetOutput(options, Output::Dot, outputChosen);
    } else if (argument == "--json") {
      SetOutput(options, Output::Json, outputChosen);
    } else if (argument == "--at") {
      if (i + 1 == argc) {
        throw UsageError("--at needs a line number");
      }
      options.moment = LineNumberOption(argv[++i]);
    } else if (argument.size() > 1 && argument[0] == '-') {
      throw UsageError("unknown option '" + std::string(argument) + "'");
    } else if (haveFile) {
      throw UsageError("only one trace can be read at a time");
    } else {
      options.file = argument;
      haveFile = true;
    }
  }
  return options;
}

int Fail(int status, const std::string& message, bool withUsage) {
  std::cerr << "traced-grid-diagram: " << message << "\n";
  if (withUsage) {
    std::cerr << kUsage;
  }
  return status;
}

// Writes `text` to standard output; a write that fails (a full disk, a closed output) is a
// failure, not a success with a missing picture.
int Write(const std::string& text) {
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
  if (written && std::fflush(stdout) == 0 && std::ferror(stdout) == 0) {
    return EXIT_SUCCESS;
  }
  const int cause = errno;
  return Fail(kBadInput, std::string("write error") + (cause != 0 ? ": " : "") +
                             (cause != 0 ? std::strerror(cause) : ""),
              false);
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string Show(const trace::TraceModel& model, trace::LineNumber moment, Output output) {
  switch (output) {
    case Output::Json:
      return json::State(model, moment);
    case Output::Dot:
      return draw::Draw(model, moment, draw::Format::Dot);
    case Output::Svg:
      break;
  }
  return draw::Draw(model, moment, draw::Format::Svg);
}

int Run(int argc, char** argv) {
  std::optional<Options> options;
  try {
    options = ReadOptions(argc, argv);
  } catch (const UsageError& error) {
    return Fail(kBadUsage, error.what(), true);
  }
  if (!options) {
    return Write(kUsage);
  }

  std::unique_ptr<std::FILE, FileCloser> file;
  std::FILE* stream = stdin;
  std::string name = "standard input";
  if (options->file != "-") {
    file.reset(std::fopen(options->file.c_str(), "rb"));
    if (!file) {
      return Fail(kBadInput, "cannot read " + options->file + ": " + std::strerror(errno), false);
    }
    stream = file.get();
    name = options->file;
  }
  trace::StreamSource source(stream, name);
  trace::TraceInput input(source);
  std::optional<trace::TraceModel> model;
  try {
    model = trace::TraceModel::Read(input, options->moment, trace::TraceModel::Keep::Objects);
  } catch (const trace::TraceError& error) {
    return Fail(kBadInput, error.what(), false);
  }
  if (options->moment && *options->moment > model->lines()) {
    return Fail(kBadUsage,
                "--at " + std::to_string(*options->moment) + ": the trace has only " +
                    std::to_string(model->lines()) + " lines",
                true);
  }
  if (input.skipped() > 0) {
    std::cerr << "traced-grid-diagram: note: skipped " << input.skipped()
              << (input.skipped() == 1 ? " line that is not a trace line"
                                       : " lines that are not trace lines")
              << ", the first at line " << input.firstSkipped() << "\n";
  }
  const trace::LineNumber moment = options->moment.value_or(model->DefaultMoment());
  return Write(Show(*model, moment, options->output));
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    return Fail(kBadInput, "out of memory: the trace is too large to show", false);
  } catch (const std::exception& error) {
    return Fail(kBadInput, error.what(), false);
  }
}

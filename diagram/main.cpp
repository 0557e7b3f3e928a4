// traced-grid-diagram: reads a trace that the traced classes wrote and shows the objects in it at
// one moment, as a heap-stack diagram in SVG, as Graphviz's DOT source or as JSON; or the whole
// run, as a sentence for each line (--explain) or as a page that steps through it (--html). With
// --run it makes the trace itself: it compiles a driver, records it running, and shows that run,
// each line tied to the source line that printed it.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "diagram.h"
#include "explain.h"
#include "page.h"
#if TRACED_GRID_HAS_RUN
#include "run_driver.h"
#endif
#include "state_json.h"
#include "trace_input.h"
#include "trace_lines.h"
#include "trace_model.h"

namespace {

constexpr const char* kUsage =
    "usage: traced-grid-diagram [--dot | --json | --explain | --html] [--at N] [FILE]\n"
    "       traced-grid-diagram --run DRIVER.cpp [--timeout S] [--dot | --json | --explain |\n"
    "                           --html] [--at N] [-- COMPILER-FLAGS...]\n"
    "Shows the objects of a traced-grid trace at one moment: their addresses, what each owns\n"
    "and what it gave back. Reads FILE, or standard input when FILE is absent or -, and writes\n"
    "a heap-stack diagram in SVG to standard output.\n"
    "  --run DRIVER.cpp\n"
    "            compile DRIVER.cpp against the traced classes with $CXX (else c++), run it\n"
    "            under gdb and show that run, each line tied to the driver's source line;\n"
    "            the words after -- are added to the compiler's command line\n"
    "  --timeout S\n"
    "            with --run, stop the compiler or the driver after S seconds (default 60)\n"
    "  --dot     write the Graphviz DOT source of the diagram instead\n"
    "  --json    write the state as one JSON object instead\n"
    "  --explain write every line of the trace instead, each followed by a sentence saying\n"
    "            what it shows\n"
    "  --html    write one self-contained page instead, that steps through the whole trace:\n"
    "            its lines, the picture after each, and each line's sentence; with --at N it\n"
    "            opens at line N\n"
    "  --at N    the state after line N of the trace; without it, the latest moment at which\n"
    "            the most grids and rows are alive (for a whole run, just before the first\n"
    "            destructor line)\n"
    "  --help    show this help\n";

constexpr int kBadInput = 1;
constexpr int kBadUsage = 2;

enum class Output { Svg, Dot, Json, Explain, Html };

struct Options {
  Output output = Output::Svg;
  std::optional<trace::LineNumber> moment;
  std::string file = "-";
  std::optional<std::string> driver;       // --run
  std::vector<std::string> compilerFlags;  // after --
  std::chrono::seconds limit{60};          // --timeout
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

// A time limit in whole seconds, from 1 to a day.
std::chrono::seconds SecondsOption(std::string_view text) {
  constexpr long kMostSeconds = 24L * 60 * 60;
  const bool digitsOnly = !text.empty() && text.size() <= 6 &&
                          text.find_first_not_of("0123456789") == std::string_view::npos;
  const long seconds = digitsOnly ? std::stol(std::string(text)) : 0;
  if (seconds < 1 || seconds > kMostSeconds) {
    throw UsageError("--timeout needs a number of seconds from 1 to 86400, not '" +
                     std::string(text) + "'");
  }
  return std::chrono::seconds(seconds);
}

// The value of an option that takes one: `what` it needs.
std::string_view ValueOf(int argc, char** argv, int& i, const char* what) {
  if (i + 1 == argc) {
    throw UsageError(std::string(argv[i]) + " needs " + what);
  }
  return argv[++i];
}

void SetOutput(Options& options, Output output, bool& chosen) {
  if (chosen) {
    throw UsageError("choose one of --dot, --json, --explain and --html");
  }
  options.output = output;
  chosen = true;
}

// Returns nothing when the usage was asked for.
std::optional<Options> ReadOptions(int argc, char** argv) {
  Options options;
  bool haveFile = false;
  bool outputChosen = false;
  bool limitGiven = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--help") {
      return std::nullopt;
    }
    if (argument == "--dot") {
      SetOutput(options, Output::Dot, outputChosen);
    } else if (argument == "--json") {
      SetOutput(options, Output::Json, outputChosen);
    } else if (argument == "--explain") {
      SetOutput(options, Output::Explain, outputChosen);
    } else if (argument == "--html") {
      SetOutput(options, Output::Html, outputChosen);
    } else if (argument == "--at") {
      options.moment = LineNumberOption(ValueOf(argc, argv, i, "a line number"));
    } else if (argument == "--run") {
      options.driver = std::string(ValueOf(argc, argv, i, "the driver's source file"));
    } else if (argument == "--timeout") {
      options.limit = SecondsOption(ValueOf(argc, argv, i, "a number of seconds"));
      limitGiven = true;
    } else if (argument == "--" && options.driver) {
      options.compilerFlags.assign(argv + i + 1, argv + argc);
      break;
    } else if (argument.size() > 1 && argument[0] == '-') {
      throw UsageError("unknown option '" + std::string(argument) + "'");
    } else if (haveFile) {
      throw UsageError("only one trace can be read at a time");
    } else {
      options.file = argument;
      haveFile = true;
    }
  }
  if (options.driver && haveFile) {
    throw UsageError("--run makes its own trace: no FILE goes with it");
  }
  if (limitGiven && !options.driver) {
    throw UsageError("--timeout goes with --run");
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

// Writes what `write` hands out, a piece at a time, to standard output, as Write does: long
// outputs (a page, the explanation of a long trace) are not gathered into one string first.
int WriteStreamed(const std::function<void(const explain::Sink&)>& write) {
  errno = 0;
  bool written = true;
  write([&](std::string_view piece) {
    written = written && std::fwrite(piece.data(), 1, piece.size(), stdout) == piece.size();
  });
  if (written && std::fflush(stdout) == 0 && std::ferror(stdout) == 0) {
    return EXIT_SUCCESS;
  }
  const int cause = errno;
  return Fail(kBadInput,
              std::string("write error") + (cause != 0 ? ": " : "") +
                  (cause != 0 ? std::strerror(cause) : ""),
              false);
}

// Writes `text` to standard output, as WriteStreamed does.
int Write(const std::string& text) {
  return WriteStreamed([&](const explain::Sink& sink) { sink(text); });
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string Show(const trace::TraceModel& model, trace::LineNumber moment, Output output) {
  switch (output) {
    case Output::Dot:
      return draw::Draw(model, moment, draw::Format::Dot);
    case Output::Svg:
    case Output::Json:
    case Output::Explain:
    case Output::Html:
      break;
  }
  return draw::Draw(model, moment, draw::Format::Svg);
}

int ShowTrace(const Options& options, trace::ByteSource& source,
              std::shared_ptr<const trace::Recording> recording);

// --run: the driver compiled and recorded, and that run shown.
int RecordAndShow(const Options& options) {
#if TRACED_GRID_HAS_RUN
  record::RecordedRun run;
  try {
    run = record::RecordDriver({*options.driver, options.compilerFlags, options.limit});
  } catch (const record::RunError& error) {
    return Fail(kBadInput, error.what(), false);
  }
  if (run.exitStatus != 0) {
    std::cerr << "traced-grid-diagram: note: " << *options.driver << " ended with exit status "
              << run.exitStatus << "\n";
  }
  trace::TextSource source(run.trace);
  return ShowTrace(options, source, run.recording);
#else
  return Fail(kBadUsage, "--run is not available in this build: it needs nlohmann-json", false);
#endif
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

  if (options->output == Output::Explain && options->moment) {
    return Fail(kBadUsage, "--explain explains every line: --at does not go with it", true);
  }
  if (options->driver) {
    return RecordAndShow(*options);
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
  return ShowTrace(*options, source, nullptr);
}

// Shows the trace that `source` gives, with what a recorder saw of it when there is that.
int ShowTrace(const Options& options, trace::ByteSource& source,
              std::shared_ptr<const trace::Recording> recording) {
  // The sentences and the page are of every line: they need the whole trace, its text, and what
  // each line did.
  const bool everyLine = options.output == Output::Explain || options.output == Output::Html;
  trace::TraceInput input(source, everyLine ? trace::Text::Kept : trace::Text::Dropped);
  // The picture keeps what the moment's line acted on among the ends of a long run, from what that
  // line did; the JSON state needs only the objects.
  using Keep = trace::TraceModel::Keep;
  const Keep keep = everyLine                        ? Keep::ObjectsAndMeanings
                    : options.output == Output::Json ? Keep::Objects
                                                     : Keep::ObjectsAndTheMomentsMeaning;
  std::optional<trace::TraceModel> model;
  try {
    model = everyLine ? trace::TraceModel::Read(input, std::nullopt, keep, std::move(recording))
                      : trace::TraceModel::Read(input, options.moment, keep, std::move(recording));
  } catch (const trace::TraceError& error) {
    return Fail(kBadInput, error.what(), false);
  }
  if (options.moment && *options.moment > model->lines()) {
    return Fail(kBadUsage,
                "--at " + std::to_string(*options.moment) + ": the trace has only " +
                    std::to_string(model->lines()) + " lines",
                true);
  }
  if (input.skipped() > 0) {
    std::cerr << "traced-grid-diagram: note: skipped " << input.skipped()
              << (input.skipped() == 1 ? " line that is not a trace line"
                                       : " lines that are not trace lines")
              << ", the first at line " << input.firstSkipped() << "\n";
  }
  if (input.nearMisses() > 0) {
    std::cerr << "traced-grid-diagram: warning: " << input.nearMisses()
              << (input.nearMisses() == 1 ? " line reads" : " lines read")
              << " like a trace line with other spacing, which the traced classes never print,"
                 " the first at line "
              << input.firstNearMiss() << ": it is skipped, not read\n";
  }
  if (input.cutShort() > 0) {
    std::cerr << "traced-grid-diagram: warning: the trace ends in the middle of line "
              << input.cutShort() << " (no line end after it, and what there is does not read as"
              << " a trace line): the output was cut short there, and the line is left out\n";
  }
  const trace::LineNumber moment = options.moment.value_or(model->DefaultMoment());
  if (options.output == Output::Explain) {
    return WriteStreamed(
        [&](const explain::Sink& sink) { explain::WriteExplanation(*model, input, sink); });
  }
  if (options.output == Output::Json) {
    return WriteStreamed([&](const explain::Sink& sink) {
      json::Output out(sink);
      json::State(*model, moment, out);
      out.Finish();
    });
  }
  if (options.output == Output::Html) {
    // A reader steps from the start: without --at, the page opens at the first line.
    const trace::LineNumber opening = options.moment.value_or(1);
    return WriteStreamed(
        [&](const explain::Sink& sink) { page::WritePage(*model, input, opening, sink); });
  }
  return Write(Show(*model, moment, options.output));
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

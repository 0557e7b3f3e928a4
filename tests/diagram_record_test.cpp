// traced-grid-diagram --run: learners' drivers (tests/drivers/recorded/) recorded under GDB, and
// the recording compared, at every line of output, with what each driver notes of its own run
// (see truth.h): the source line behind the line, the object that printed it, the values that
// writes through kept references left behind. The recording is checked against the trace's own
// text too: each object and access line names addresses that the recorded object and storage
// must give. The trace itself must be the driver's output, byte for byte, as a plain run of the
// same driver writes it (addresses aside, which differ from run to run). Then the tool from
// outside: the JSON fields of a recorded moment, and the runs that must fail.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "arrays.h"
#include "child_process.h"
#include "facts.h"
#include "process.h"
#include "run_driver.h"
#include "trace_input.h"
#include "trace_lines.h"

namespace {

using trace::Address;
using trace::LineKind;

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::string Driver(const std::string& name) {
  return std::string(TRACED_GRID_RECORDED_DRIVERS) + "/" + name + ".cpp";
}

// Why gdb cannot record here, or nothing when it can: it may be missing, or not be let to follow
// a program (in a container without ptrace, say).
std::string WithoutGdb() {
  static const std::string reason = [] {
    if (std::string(TRACED_GRID_GDB).empty()) {
      return std::string("gdb is not installed");
    }
    const ChildResult probe = RunProgram(TRACED_GRID_GDB, Destination::Pipe,
                                         {"-batch", "-nx", "-ex", "run", "--args", "/bin/true"});
    return probe.out.find("exited normally") != std::string::npos
               ? std::string()
               : "gdb cannot run a program here: " + probe.err;
  }();
  return reason;
}

#define SKIP_WITHOUT_GDB()                                           \
  if (!WithoutGdb().empty()) {                                       \
    GTEST_SKIP() << WithoutGdb() << ": --run cannot be tested here"; \
  }

// Sets an environment variable for as long as it lives.
class Variable {
 public:
  Variable(const char* name, const std::string& value) : name_(name) {
    const char* earlier = std::getenv(name);
    if (earlier != nullptr) {
      earlier_ = earlier;
    }
    ::setenv(name, value.c_str(), 1);
  }
  Variable(const Variable&) = delete;
  Variable& operator=(const Variable&) = delete;
  ~Variable() {
    if (earlier_) {
      ::setenv(name_, earlier_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> earlier_;
};

// ---------------------------------------------------------------------------------------------
// What the driver noted.

struct LinesNote {
  std::uint32_t line = 0;
  std::vector<std::optional<Address>> objects;  // 0: the driver's own line; nothing: any
};

struct ValueNote {
  std::size_t beforeLine = 0;  // the line of output (from 0) that the value is seen from
  Address element = 0;
  std::int32_t value = 0;
};

struct Truth {
  std::vector<LinesNote> lines;
  std::vector<ValueNote> values;
};

Truth ReadTruth(const std::string& text) {
  Truth truth;
  std::istringstream notes(text);
  std::string kind;
  std::size_t covered = 0;
  while (notes >> kind) {
    if (kind == "lines") {
      LinesNote note;
      std::size_t count = 0;
      notes >> note.line >> count;
      for (std::size_t i = 0; i < count; ++i) {
        std::string object;
        notes >> object;
        note.objects.push_back(object == "any" ? std::nullopt
                                               : std::optional<Address>(std::stoull(object)));
      }
      covered += count;
      truth.lines.push_back(std::move(note));
    } else if (kind == "value") {
      ValueNote note;
      note.beforeLine = covered;
      notes >> note.element >> note.value;
      truth.values.push_back(note);
    } else {
      ADD_FAILURE() << "a note that does not read: " << kind;
      break;
    }
  }
  return truth;
}

// ---------------------------------------------------------------------------------------------
// Recording a driver, with its notes.

struct Recorded {
  record::RecordedRun run;
  Truth truth;
};

Recorded RecordWithTruth(const std::string& name) {
  const record::TemporaryDirectory directory;
  const std::string notes = directory.File("truth");
  Recorded recorded;
  {
    const Variable variable("TRACED_GRID_TRUTH", notes);
    recorded.run = record::RecordDriver({Driver(name), {}, record::kDefaultLimit});
  }
  recorded.truth = ReadTruth(ReadFile(notes));
  return recorded;
}

// The member that prints a line of each kind.
bool MemberFits(LineKind kind, const std::string& member) {
  switch (kind) {
    case LineKind::RowCount:
      return member == "Array1D::Array1D" || member == "Array1D::Setlen";
    case LineKind::RowObject:
      return member == "Array1D::Array1D";
    case LineKind::GridCount:
    case LineKind::GridObject:
      return member == "Array2D::Array2D";
    case LineKind::RowAccess:
      return member == "Array1D::operator[]";
    case LineKind::GridAccess:
      return member == "Array2D::operator[]";
    case LineKind::RowDestroyed:
      return member == "Array1D::~Array1D";
    case LineKind::GridDestroyed:
      return member == "Array2D::~Array2D";
    case LineKind::OutOfRange:
      return member == "Array1D::operator[]" || member == "Array2D::operator[]";
    default:
      return member.empty();
  }
}

std::string LineOf(const std::string& text, std::uint32_t number) {
  std::istringstream lines(text);
  std::string line;
  for (std::uint32_t n = 0; n < number && std::getline(lines, line); ++n) {
  }
  return line;
}

// The recorded source and object of every line, against the driver's notes.
void CheckLines(const Recorded& recorded, const std::string& name) {
  const trace::Recording& recording = *recorded.run.recording;
  ASSERT_FALSE(recording.files.empty());
  EXPECT_EQ(recording.files[0].path, Driver(name));
  EXPECT_EQ(recording.files[0].text, ReadFile(Driver(name)));
  std::size_t line = 0;
  for (const LinesNote& note : recorded.truth.lines) {
    for (const std::optional<Address>& object : note.objects) {
      ASSERT_LT(line, recording.lines.size()) << "the notes go past the output";
      SCOPED_TRACE("line " + std::to_string(line + 1) + " of the output");
      const trace::RecordedLine& facts = recording.lines[line];
      ASSERT_TRUE(facts.source.has_value());
      EXPECT_EQ(facts.source->driver.file, 0U);
      EXPECT_EQ(facts.source->driver.line, note.line);
      if (object && *object == 0) {
        EXPECT_FALSE(facts.object.has_value());
        EXPECT_TRUE(facts.source->member.empty());
      } else {
        ASSERT_TRUE(facts.object.has_value());
        if (object) {
          EXPECT_EQ(*facts.object, *object);
        }
        ASSERT_TRUE(facts.source->memberLine.has_value());
        const trace::SourceFile& header = recording.files.at(facts.source->memberLine->file);
        EXPECT_EQ(std::filesystem::path(header.path).filename(), "arrays.h");
        const std::string printing = LineOf(header.text, facts.source->memberLine->line);
        EXPECT_TRUE(printing.find("printf") != std::string::npos ||
                    printing.find("std::cout") != std::string::npos ||
                    printing.find("CheckIndex(") != std::string::npos)
            << "the member's line is not one that prints: " << printing;
      }
      ++line;
    }
  }
  EXPECT_EQ(line, recording.lines.size()) << "lines of output that no note covers";
}

// The recording against the addresses that the trace's own lines print.
void CheckAgainstTrace(const Recorded& recorded) {
  const trace::Recording& recording = *recorded.run.recording;
  trace::TextSource source(recorded.run.trace);
  trace::TraceInput input(source);
  input.ReadAll();
  ASSERT_EQ(static_cast<std::size_t>(input.lines()), recording.lines.size());
  constexpr Address kRowSize = sizeof(Array1D);
  std::vector<Address> gridRows;  // rows of the grid being made, whose re-sizes come next
  for (trace::LineNumber n = 1; n <= input.lines(); ++n) {
    SCOPED_TRACE("line " + std::to_string(n) + ": " + std::string(input.text(n)));
    const trace::TraceLine line = input.line(n);
    const trace::RecordedLine& facts = *recording.At(n);
    ASSERT_TRUE(facts.source.has_value());
    EXPECT_TRUE(MemberFits(line.kind, facts.source->member)) << facts.source->member;
    switch (line.kind) {
      case LineKind::RowObject:
      case LineKind::GridObject:
        EXPECT_EQ(facts.object, line.address[0]);
        EXPECT_EQ(facts.storage, line.address[1]);
        break;
      case LineKind::RowAccess:
        ASSERT_TRUE(facts.storage.has_value());
        EXPECT_EQ(*facts.storage + 4 * static_cast<Address>(line.value[0]), line.address[0]);
        break;
      case LineKind::GridAccess:
        ASSERT_TRUE(facts.storage.has_value());
        EXPECT_EQ(*facts.storage + kRowSize * static_cast<Address>(line.value[0]), line.address[0]);
        break;
      default:
        break;
    }
    if (line.kind == LineKind::GridObject) {
      ASSERT_TRUE(n > 1 && input.line(n - 1).kind == LineKind::GridCount);
      gridRows.clear();
      for (std::int32_t j = input.line(n - 1).value[0] - 1; j >= 0; --j) {
        gridRows.push_back(line.address[1] + kRowSize * static_cast<Address>(j));
      }
    } else if (line.kind == LineKind::RowCount && !gridRows.empty() &&
               facts.source->member == "Array1D::Setlen") {
      EXPECT_EQ(facts.object, gridRows.back()) << "the grid's constructor re-sizes its rows";
      gridRows.pop_back();
    }
  }
}

// Every value the driver noted, in the recording's values by the line it is seen from.
void CheckValues(const Recorded& recorded) {
  const trace::Recording& recording = *recorded.run.recording;
  std::map<Address, std::int32_t> elements;
  std::size_t applied = 0;  // lines whose values are in `elements`
  for (const ValueNote& note : recorded.truth.values) {
    for (; applied <= note.beforeLine && applied < recording.lines.size(); ++applied) {
      for (const trace::ElementValue& value : recording.lines[applied].values) {
        elements[value.block + 4 * static_cast<Address>(value.element)] = value.value;
      }
    }
    SCOPED_TRACE("at line " + std::to_string(note.beforeLine + 1));
    const auto found = elements.find(note.element);
    ASSERT_NE(found, elements.end()) << "no value recorded at " << trace::Hex(note.element);
    EXPECT_EQ(found->second, note.value);
  }
}

// The trace with every address (a run of 6 or more hexadecimal digits) masked, as addresses
// differ from run to run.
std::string WithoutAddresses(const std::string& trace) {
  static const std::regex kAddress("[0-9a-f]{6,}");
  return std::regex_replace(trace, kAddress, "ADDRESS");
}

struct DriverCase {
  const char* name;
  const char* program;  // the same driver built as a plain program
  std::size_t values;   // how many values the driver notes, at the least
  int exitStatus;
};

void PrintTo(const DriverCase& driver, std::ostream* out) { *out << driver.name; }

class RecordedDriver : public testing::TestWithParam<DriverCase> {};

TEST_P(RecordedDriver, TiesEveryLineToItsSourceObjectAndValues) {
  SKIP_WITHOUT_GDB();
  const DriverCase& driver = GetParam();
  const Recorded recorded = RecordWithTruth(driver.name);
  EXPECT_GE(recorded.truth.values.size(), driver.values);
  EXPECT_EQ(recorded.run.exitStatus, driver.exitStatus);
  CheckLines(recorded, driver.name);
  CheckAgainstTrace(recorded);
  CheckValues(recorded);
  const ChildResult plain = RunProgram(driver.program, Destination::File);
  EXPECT_EQ(WithoutAddresses(recorded.run.trace), WithoutAddresses(plain.out));
}

std::string CaseName(const testing::TestParamInfo<DriverCase>& info) {
  std::string name = info.param.name;
  name.erase(std::remove(name.begin(), name.end(), '_'), name.end());
  return name;
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, RecordedDriver,
    testing::Values(DriverCase{"kept_references", TRACED_GRID_RECORDED_kept_references, 5, 0},
                    DriverCase{"resizes_in_loops", TRACED_GRID_RECORDED_resizes_in_loops, 6, 0},
                    DriverCase{"rows_deleted_in_any_order",
                               TRACED_GRID_RECORDED_rows_deleted_in_any_order, 1, 0},
                    DriverCase{"several_grids", TRACED_GRID_RECORDED_several_grids, 0, 0},
                    DriverCase{"stops_out_of_range", TRACED_GRID_RECORDED_stops_out_of_range, 0,
                               EXIT_FAILURE}),
    CaseName);

// ---------------------------------------------------------------------------------------------
// The recorder's facts read into a recording, without gdb: each fact goes to the line that
// begins at its byte, as the trace's reader counts lines.

struct FactsCase {
  const char* name;
  std::string output;
  std::string facts;
  std::vector<std::uint32_t> sourceLines;  // per line of output; 0: no facts
  record::RunEnd::Kind end;
};

void PrintTo(const FactsCase& facts, std::ostream* out) { *out << facts.name; }

class FactsReading : public testing::TestWithParam<FactsCase> {};

TEST_P(FactsReading, PutsEachFactAtTheLineItsByteBegins) {
  const FactsCase& test = GetParam();
  std::istringstream facts(test.facts);
  const record::Facts read = record::ReadFacts(
      facts, test.output, "d.cpp", [](const std::string& name) { return "text of " + name; });
  ASSERT_EQ(read.recording.lines.size(), test.sourceLines.size());
  for (std::size_t i = 0; i < test.sourceLines.size(); ++i) {
    SCOPED_TRACE("line " + std::to_string(i + 1));
    const trace::RecordedLine& line = read.recording.lines[i];
    if (test.sourceLines[i] == 0) {
      EXPECT_FALSE(line.source.has_value());
    } else {
      ASSERT_TRUE(line.source.has_value());
      EXPECT_EQ(line.source->driver.line, test.sourceLines[i]);
      EXPECT_EQ(line.source->driver.file, 0U);
    }
  }
  EXPECT_EQ(read.end.kind, test.end);
  ASSERT_FALSE(read.recording.files.empty());
  EXPECT_EQ(read.recording.files[0].path, "d.cpp");
  EXPECT_EQ(read.recording.files[0].text, "text of d.cpp");
}

std::string FactsCaseName(const testing::TestParamInfo<FactsCase>& test) { return test.param.name; }

std::string Fact(std::size_t at, std::uint32_t line) {
  return R"({"at":)" + std::to_string(at) + R"(,"file":"d.cpp","line":)" + std::to_string(line) +
         R"(,"values":[]})" + "\n";
}

const std::string kExit = R"({"end":"exit","status":0})"
                          "\n";

INSTANTIATE_TEST_SUITE_P(
    Facts, FactsReading,
    testing::Values(
        FactsCase{"EveryLine",
                  "ab\ncd\n",
                  Fact(0, 5) + Fact(3, 6) + kExit,
                  {5, 6},
                  record::RunEnd::Kind::Exited},
        // CR LF ends, a last line without its end, a line no write began (it came with the
        // write before), and a fact inside a line, which belongs to no line of its own.
        FactsCase{"ShapesOfLines",
                  "a\r\nbb\ncc\nd",
                  Fact(0, 1) + Fact(3, 2) + Fact(7, 3) + Fact(9, 4) + kExit,
                  {1, 2, 0, 4},
                  record::RunEnd::Kind::Exited},
        FactsCase{"FirstFactOfALineCounts",
                  "x\n",
                  Fact(0, 7) + Fact(0, 8) + kExit,
                  {7},
                  record::RunEnd::Kind::Exited},
        FactsCase{"RecorderFaultStays",
                  "x\n",
                  Fact(0, 7) + R"({"end":"error","message":"m"})" + "\n" + kExit,
                  {7},
                  record::RunEnd::Kind::RecorderError},
        FactsCase{"NoEnd", "x\n", Fact(0, 7), {7}, record::RunEnd::Kind::Unknown}),
    FactsCaseName);

TEST(FactsReading, RefusesFactsThatDoNotRead) {
  for (const std::string& text : {std::string("{\"at\":"), std::string(R"({"at":"0"})")}) {
    std::istringstream facts(text + "\n");
    EXPECT_THROW(record::ReadFacts(facts, "x\n", "d.cpp", [](const std::string&) { return ""; }),
                 record::FactsError)
        << text;
  }
}

// ---------------------------------------------------------------------------------------------
// The tool from outside.

ChildResult Tool(const std::vector<std::string>& arguments) {
  return RunProgram(TRACED_GRID_DIAGRAM, Destination::Pipe, arguments);
}

TEST(RunOption, JsonSaysWhereTheMomentsLineCameFrom) {
  SKIP_WITHOUT_GDB();
  const std::string driver = Driver("kept_references");
  // Line 5: row[0], an access by the row; line 7: the driver's own printf.
  const ChildResult access = Tool({"--run", driver, "--json", "--at", "5"});
  ASSERT_EQ(access.exitStatus, 0) << access.err;
  const nlohmann::json state = nlohmann::json::parse(access.out);
  EXPECT_EQ(state.at("recorded"), true);
  EXPECT_EQ(state.at("source").at("file"), driver);
  const std::string text = ReadFile(driver);
  EXPECT_NE(
      LineOf(text, state.at("source").at("line").get<std::uint32_t>()).find("int& first = row[0];"),
      std::string::npos);
  EXPECT_EQ(state.at("source").at("member").at("name"), "Array1D::operator[]");
  EXPECT_GT(state.at("source").at("member").at("line").get<int>(), 0);

  const ChildResult own = Tool({"--run", driver, "--json", "--at", "7"});
  ASSERT_EQ(own.exitStatus, 0) << own.err;
  const nlohmann::json ownState = nlohmann::json::parse(own.out);
  EXPECT_NE(LineOf(text, ownState.at("source").at("line").get<std::uint32_t>())
                .find("std::printf(\"kept a reference\\n\");"),
            std::string::npos);
  EXPECT_TRUE(ownState.at("source").at("member").is_null());
}

// A recorded re-size knows its new block from its own line: its sentence names the block where
// the recorder saw it, the address every other view shows from that line, and never points at a
// later access for it (a block no line accesses included).
TEST(RunOption, ReSizeSentencesNameTheBlockTheRecorderSaw) {
  SKIP_WITHOUT_GDB();
  const std::string driver = Driver("resizes_in_loops");
  const ChildResult explained = Tool({"--run", driver, "--explain"});
  ASSERT_EQ(explained.exitStatus, 0) << explained.err;
  // Every block the run made, with its address, as the JSON gives it at the last line.
  std::map<std::uint32_t, std::string> madeAt;
  const std::string lineCount =
      std::to_string(std::count(explained.out.begin(), explained.out.end(), '\n') / 2);
  const ChildResult last = Tool({"--run", driver, "--json", "--at", lineCount});
  ASSERT_EQ(last.exitStatus, 0) << last.err;
  const nlohmann::json state = nlohmann::json::parse(last.out);
  for (const nlohmann::json& block : state.at("blocks")) {
    madeAt[block.at("made").get<std::uint32_t>()] = block.at("address").get<std::string>();
  }
  const std::string saw = "the recorder saw the new block at ";
  std::istringstream lines(explained.out);
  std::string line;
  std::uint32_t number = 0;
  int resizes = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("    ", 0) != 0) {
      number = static_cast<std::uint32_t>(std::stoul(line));  // "N  the trace line"
      continue;
    }
    if (line.find("(Setlen)") == std::string::npos) {
      continue;
    }
    ++resizes;
    EXPECT_EQ(line.find("the first access to it"), std::string::npos) << number << ": " << line;
    const std::size_t at = line.find(saw);
    ASSERT_NE(at, std::string::npos) << number << ": " << line;
    const std::size_t from = at + saw.size();
    EXPECT_EQ(line.substr(from, line.find_first_of(".;", from) - from), madeAt[number]) << number;
  }
  // Three of the row on its own; then each row of the grid, as the grid is made and through it.
  EXPECT_EQ(resizes, 9);
}

TEST(RunOption, PlainTraceIsNotRecorded) {
  const ChildResult plain = RunProgram(TRACED_GRID_EXECUTABLE, Destination::File);
  const ChildResult state =
      RunProgram(TRACED_GRID_DIAGRAM, Destination::Pipe, {"--json"}, plain.out);
  ASSERT_EQ(state.exitStatus, 0) << state.err;
  const nlohmann::json json = nlohmann::json::parse(state.out);
  EXPECT_EQ(json.at("recorded"), false);
  EXPECT_FALSE(json.contains("source"));
}

TEST(RunOption, OutOfRangeStopIsShownWithANote) {
  SKIP_WITHOUT_GDB();
  const ChildResult result = Tool({"--run", Driver("stops_out_of_range"), "--json"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_NE(result.err.find("ended with exit status 1"), std::string::npos) << result.err;
  EXPECT_FALSE(nlohmann::json::parse(result.out).at("stop").is_null());
}

// A run that did not finish: the status fails, one line says why, the program's own messages are
// passed on, and nothing is drawn.
void ExpectFailure(const ChildResult& result, const std::vector<std::string>& saying) {
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.exitStatus, 1);
  EXPECT_TRUE(result.out.empty()) << result.out;
  for (const std::string& words : saying) {
    EXPECT_NE(result.err.find(words), std::string::npos) << result.err;
  }
}

// The 1-based number of the first line of `text` that holds `words`.
std::uint32_t LineHolding(const std::string& text, const std::string& words) {
  std::istringstream lines(text);
  std::string line;
  for (std::uint32_t number = 1; std::getline(lines, line); ++number) {
    if (line.find(words) != std::string::npos) {
      return number;
    }
  }
  ADD_FAILURE() << "no line holds " << words;
  return 0;
}

TEST(RunOption, CrashFailsWithTheProgramsMessage) {
  SKIP_WITHOUT_GDB();
  const std::string driver = Driver("crashes");
  const std::uint32_t crash = LineHolding(ReadFile(driver), "*Nowhere() = 2;");
  ExpectFailure(Tool({"--run", driver}),
                {"crashes: about to write through a null pointer",
                 "crashes.cpp crashed: SIGSEGV (Segmentation fault) at " + driver + ":" +
                     std::to_string(crash) + ", after 3 lines of output"});
}

// A driver written into a directory of the test's own.
std::string WriteDriver(const record::TemporaryDirectory& directory, const std::string& text) {
  std::string path = directory.File("driver.cpp");
  std::ofstream(path) << text;
  return path;
}

TEST(RunOption, DriverThatDoesNotCompileFailsWithTheCompilersMessages) {
  const record::TemporaryDirectory directory;
  const std::string driver = WriteDriver(
      directory, "#include \"arrays.h\"\nint main() { Array1D row(2); row.Resize(3); }\n");
  ExpectFailure(Tool({"--run", driver}), {"Resize", driver + " does not compile"});
}

TEST(RunOption, CompilerFlagsAfterTheDoubleDashReachTheCompiler) {
  SKIP_WITHOUT_GDB();
  const record::TemporaryDirectory directory;
  const std::string driver = WriteDriver(
      directory, "#include \"arrays.h\"\nint main() { Array1D row(LENGTH); return row[0]; }\n");
  const ChildResult result = Tool({"--run", driver, "--json", "--", "-DLENGTH=3"});
  ASSERT_EQ(result.exitStatus, 0) << result.err;
  EXPECT_EQ(nlohmann::json::parse(result.out).at("rows").at(0).at("length"), 3);
}

TEST(RunOption, DriverThatRunsTooLongIsStopped) {
  SKIP_WITHOUT_GDB();
  const record::TemporaryDirectory directory;
  const std::string driver = WriteDriver(directory,
                                         "#include <cstdio>\n#include <unistd.h>\n"
                                         "#include \"arrays.h\"\n"
                                         "int main() { Array1D row(1);\n"
                                         "  std::fprintf(stderr, \"pid %d\\n\", (int)getpid());\n"
                                         "  for (;;) { row[0] = 1; } }\n");
  // The limit holds for the compile and for the run, each: it leaves room for both on a busy
  // machine, where gdb alone can take seconds to start.
  const auto started = std::chrono::steady_clock::now();
  const ChildResult result = Tool({"--run", driver, "--timeout", "8"});
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(40));
  ExpectFailure(result, {"ran longer than 8 s"});
  const std::size_t at = result.err.find("pid ");
  ASSERT_NE(at, std::string::npos) << result.err;
  const std::string pid = std::to_string(std::stoi(result.err.substr(at + 4)));
  // Gone, or ended and waiting for a parent to collect it (a container's first process may never).
  const std::string status = ReadFile("/proc/" + pid + "/stat");
  EXPECT_TRUE(status.empty() || status.find(") Z ") != std::string::npos)
      << "the driver is still running: " << status;
}

// The program called `name` on PATH.
std::string OnPath(const std::string& name) {
  std::istringstream path(std::getenv("PATH") != nullptr ? std::getenv("PATH") : "");
  std::string directory;
  while (std::getline(path, directory, ':')) {
    std::string candidate = directory;
    candidate += '/';
    candidate += name;
    if (::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
  }
  return {};
}

TEST(RunOption, MissingGdbOrCompilerSaysSo) {
  const record::TemporaryDirectory directory;
  {
    // A PATH with the assembler and the linker that the compiler runs, and no gdb.
    for (const char* tool : {"as", "ld"}) {
      ASSERT_FALSE(OnPath(tool).empty()) << tool;
      std::filesystem::create_symlink(OnPath(tool), directory.File(tool));
    }
    const Variable path("PATH", directory.path());
    const Variable compiler("CXX", TRACED_GRID_COMPILER);
    ExpectFailure(Tool({"--run", Driver("kept_references")}), {"cannot run gdb"});
  }
  const Variable compiler("CXX", directory.File("no-such-compiler"));
  ExpectFailure(Tool({"--run", Driver("kept_references")}),
                {"cannot run " + directory.File("no-such-compiler")});
}

TEST(RunOption, WrongUsesOfTheOptions) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--timeout", "5"},
        std::vector<std::string>{"--run", Driver("crashes"), "trace.txt"},
        std::vector<std::string>{"--run", Driver("crashes"), "--timeout", "0"},
        std::vector<std::string>{"--run"}}) {
    const ChildResult result = Tool(arguments);
    EXPECT_EQ(result.exitStatus, 2) << result.err;
    EXPECT_TRUE(result.out.empty());
  }
}

}  // namespace

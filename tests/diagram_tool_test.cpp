// traced-grid-diagram from outside: the picture of a real run, its DOT source, and how it refuses
// what it cannot read, each with its status, its message and nothing on standard output.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "trace_text.h"

namespace {

ChildResult Tool(const std::vector<std::string>& arguments,
                 const std::optional<std::string>& input = std::nullopt) {
  return RunProgram(TRACED_GRID_DIAGRAM, Destination::Pipe, arguments, input);
}

std::string ProgramRun() {
  const ChildResult run = RunProgram(TRACED_GRID_EXECUTABLE, Destination::Pipe);
  EXPECT_TRUE(run.exited && run.exitStatus == 0);
  return run.out;
}

// Every address the trace prints: each run of six or more hexadecimal digits.
std::set<std::string> AddressesIn(const std::string& trace) {
  static const std::regex address("\\b[0-9a-f]{6,16}\\b");
  std::set<std::string> found;
  for (auto match = std::sregex_iterator(trace.begin(), trace.end(), address);
       match != std::sregex_iterator(); ++match) {
    found.insert(match->str());
  }
  return found;
}

// Runs `checker` (xmllint or dot) on `text`, given as standard input.
ChildResult Check(const std::string& checker, const std::vector<std::string>& arguments,
                  const std::string& text) {
  return RunProgram(checker, Destination::Pipe, arguments, text);
}

TEST(DiagramTool, DrawsTheProgramsRunAsWellFormedSvgHoldingEveryAddress) {
  const std::string run = ProgramRun();
  const ChildResult svg = Tool({}, run);  // standard input, as in traced-grid | traced-grid-diagram
  ASSERT_TRUE(svg.exited);
  EXPECT_EQ(svg.exitStatus, 0);
  EXPECT_EQ(svg.err, "");
  const ChildResult wellFormed = Check(TRACED_GRID_XMLLINT, {"--noout", "-"}, svg.out);
  EXPECT_EQ(wellFormed.exitStatus, 0) << wellFormed.err;
  const std::set<std::string> addresses = AddressesIn(run);
  EXPECT_GE(addresses.size(), 12U);  // the grid, 4 rows, their first blocks, 4 elements used
  for (const std::string& address : addresses) {
    // As a word of the picture's text, not as part of some longer number.
    EXPECT_TRUE(std::regex_search(svg.out, std::regex("[> ]" + address + "[< ,]")))
        << address << " is not in the picture";
  }
}

// A file with a name, removed when the test is done.
class NamedFile {
 public:
  explicit NamedFile(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
  NamedFile(const NamedFile&) = delete;
  NamedFile& operator=(const NamedFile&) = delete;
  ~NamedFile() { std::filesystem::remove(path_); }
  [[nodiscard]] std::string path() const { return path_.string(); }

 private:
  std::filesystem::path path_ =
      std::filesystem::temp_directory_path() /
      ("traced-grid-diagram-test-" + std::to_string(std::random_device()()));
};

TEST(DiagramTool, ReadsAFileAndWritesDotSourceThatGraphvizAccepts) {
  const NamedFile trace(ProgramRun());
  const ChildResult source = Tool({"--dot", trace.path()});
  ASSERT_TRUE(source.exited);
  EXPECT_EQ(source.exitStatus, 0);
  EXPECT_EQ(source.err, "");
  EXPECT_EQ(source.out.rfind("digraph traced_grid {", 0), 0U);
  const ChildResult laidOut = Check(TRACED_GRID_DOT, {"-Tsvg", "-o", "/dev/null"}, source.out);
  EXPECT_EQ(laidOut.exitStatus, 0) << laidOut.err;
  EXPECT_EQ(laidOut.err, "");
}

// A line that reads like a trace line with other spacing is skipped with a warning that names it,
// beside the note of lines skipped: a learner who imitates a trace line by hand learns it is not
// read.
TEST(DiagramTool, WarnsOfALineThatNearlyIsATraceLine) {
  const std::string run = ProgramRun() + "a line of my own\nlen1 4\n";
  const ChildResult drawn = Tool({"--json"}, run);
  ASSERT_TRUE(drawn.exited);
  EXPECT_EQ(drawn.exitStatus, 0);
  EXPECT_EQ(drawn.err,
            "traced-grid-diagram: note: skipped 2 lines that are not trace lines, the first at "
            "line 45\n"
            "traced-grid-diagram: warning: 1 line reads like a trace line with other spacing, "
            "which the traced classes never print, the first at line 46: it is skipped, not "
            "read\n");
  const auto state = nlohmann::ordered_json::parse(drawn.out);
  EXPECT_EQ(state.at("lines"), 46);
  EXPECT_EQ(state.at("rows").size(), 4U) << "the line nearly a count line makes no row";
}

// The lines are counted as the input has them, the skipped one too: the demonstration's grid goes
// at its line 40, here 41, and its rows after it, last first, the row array with row 0.
TEST(DiagramTool, DrawsTheMomentAskedForAndNotesSkippedLines) {
  const std::string run = "a line of my own\n" + ProgramRun();
  const std::string skipped =
      "traced-grid-diagram: note: skipped 1 line that is not a trace line, the first at line 1\n";
  const ChildResult atEnd = Tool({"--at", "45"}, run);
  ASSERT_TRUE(atEnd.exited);
  EXPECT_EQ(atEnd.exitStatus, 0);
  EXPECT_NE(atEnd.out.find("destroyed at line 41"), std::string::npos);
  EXPECT_EQ(atEnd.err, skipped);

  const ChildResult json = Tool({"--json", "--at", "45"}, run);
  ASSERT_TRUE(json.exited);
  EXPECT_EQ(json.exitStatus, 0);
  EXPECT_EQ(json.err, skipped);
  const auto state = nlohmann::ordered_json::parse(json.out);
  EXPECT_EQ(state.at("line"), 45);
  ASSERT_EQ(state.at("grids").size(), 1U);
  const auto& grid = state.at("grids")[0];
  EXPECT_EQ(grid.at("destroyed"), 41);
  EXPECT_EQ(grid.at("row_array_state"), "given back");
  EXPECT_EQ(grid.at("assumed"), false);
  ASSERT_EQ(state.at("rows").size(), 4U);
  for (std::size_t k = 0; k < 4; ++k) {
    const auto& row = state.at("rows")[k];
    EXPECT_EQ(row.at("grid"), grid.at("id")) << "row " << k;
    EXPECT_EQ(row.at("index"), k);
    EXPECT_EQ(row.at("destroyed"), 45 - k) << "row " << k;
  }
  EXPECT_TRUE(state.at("stop").is_null());
}

struct Refusal {
  const char* name;
  std::vector<std::string> arguments;
  std::string input;
  int status;
  std::string message;  // the start of standard error
  bool withUsage;
};

TEST(DiagramTool, RefusesWhatItCannotReadWithAMessageAndNothingOnStandardOutput) {
  const std::string row = "len1              0\n";
  const std::vector<Refusal> refusals = {
      {"UnknownOption", {"--svg"}, "", 2, "traced-grid-diagram: unknown option '--svg'\n", true},
      {"AtWithoutNumber", {"--at"}, "", 2, "traced-grid-diagram: --at needs a line number\n", true},
      {"AtNotANumber",
       {"--at", "x"},
       "",
       2,
       "traced-grid-diagram: --at needs a line number from 1 up, not 'x'\n",
       true},
      {"AtPastTheEnd",
       {"--at", "3"},
       row,
       2,
       "traced-grid-diagram: --at 3: the trace has only 1 lines\n",
       true},
      {"TwoFiles",
       {"a", "b"},
       "",
       2,
       "traced-grid-diagram: only one trace can be read at a time\n",
       true},
      {"MissingFile",
       {"/nonexistent/trace"},
       "",
       1,
       "traced-grid-diagram: cannot read /nonexistent/trace: No such file or directory\n",
       false},
      {"BadAddress",
       {},
       row + "this              5x    " + kConstructorBytes + "1 arr1   :  10\n",
       1,
       "traced-grid-diagram: line 2: a row's object line that does not read: unexpected text\n",
       false},
      {"MissingField",
       {},
       "operator[2]   55aa10\n",
       1,
       "traced-grid-diagram: line 1: a grid's access line that does not read: the line ends too "
       "early\n",
       false},
      {"TwoOutputs",
       {"--dot", "--json"},
       "",
       2,
       "traced-grid-diagram: choose one of --dot, --json, --explain and --html\n",
       true},
      {"Empty", {}, "", 1, "traced-grid-diagram: the trace is empty\n", false},
      {"NoTraceLine",
       {},
       "hello\n",
       1,
       "traced-grid-diagram: no trace line in 1 lines of input\n",
       false},
  };
  for (const Refusal& refusal : refusals) {
    SCOPED_TRACE(refusal.name);
    const ChildResult tool = Tool(refusal.arguments, refusal.input);
    ASSERT_TRUE(tool.exited);
    EXPECT_EQ(tool.exitStatus, refusal.status);
    EXPECT_EQ(tool.out, "");
    EXPECT_EQ(tool.err.substr(0, refusal.message.size()), refusal.message);
    EXPECT_EQ(tool.err.find("usage: traced-grid-diagram") != std::string::npos, refusal.withUsage)
        << tool.err;
  }
}

TEST(DiagramTool, HelpPrintsTheUsage) {
  const ChildResult help = Tool({"--help"});
  ASSERT_TRUE(help.exited);
  EXPECT_EQ(help.exitStatus, 0);
  EXPECT_EQ(help.out.rfind("usage: traced-grid-diagram [", 0), 0U);
  for (const char* option : {"--dot", "--json", "--at N", "--help"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
}

// Output that cannot be written is a failure, whatever is written: the usage, a picture or JSON.
TEST(DiagramTool, AnOutputThatCannotBeWrittenEndsWithAFailure) {
  const std::string run = ProgramRun();
  std::vector<Destination> unwritable = {Destination::Closed};
#ifndef _WIN32
  unwritable.push_back(Destination::FullDevice);
#endif
  for (const Destination destination : unwritable) {
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"--help"}, {"--json"}, {"--dot"}, {}}) {
      SCOPED_TRACE(NameOf(destination) + (arguments.empty() ? "" : " " + arguments[0]));
      const ChildResult tool = RunProgram(TRACED_GRID_DIAGRAM, destination, arguments, run);
      ASSERT_TRUE(tool.exited);
      EXPECT_EQ(tool.exitStatus, 1);
      EXPECT_EQ(tool.err.rfind("traced-grid-diagram: write error", 0), 0U) << tool.err;
    }
  }
}

}  // namespace

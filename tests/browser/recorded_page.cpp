// Writes the page of a trace as a recorder would have seen its driver run, from what the driver
// notes of itself: each statement that prints says in a comment, "out: K", how many lines it
// prints, in the order they run, so each trace line's source is the driver line that notes it.
// The member behind a traced line is the first line of the classes' header whose string holds
// the line's first word. This lets the browser tests check the page's source pane without a
// debugger; `traced-grid-diagram --run` is the recorder itself.
//   recorded_page TRACE DRIVER ARRAYS_H > page.html
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "page.h"
#include "recording.h"
#include "trace_input.h"
#include "trace_model.h"

namespace {

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error(std::string("cannot read ") + path);
  }
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// The driver's lines, one for each line it prints, in the order its notes give.
std::vector<std::uint32_t> NotedLines(const std::vector<std::string>& driver) {
  static const std::regex kNote(R"(//\s*out:\s*([0-9]+))");
  std::vector<std::uint32_t> noted;
  for (std::size_t k = 0; k < driver.size(); ++k) {
    std::smatch match;
    if (std::regex_search(driver[k], match, kNote)) {
      noted.insert(noted.end(), std::stoul(match[1].str()), static_cast<std::uint32_t>(k + 1));
    }
  }
  return noted;
}

// Whether a member of the traced classes prints lines of this kind (not the driver).
bool Traced(trace::LineKind kind) {
  switch (kind) {
    case trace::LineKind::RowCount:
    case trace::LineKind::RowObject:
    case trace::LineKind::GridCount:
    case trace::LineKind::GridObject:
    case trace::LineKind::RowAccess:
    case trace::LineKind::GridAccess:
    case trace::LineKind::RowDestroyed:
    case trace::LineKind::GridDestroyed:
    case trace::LineKind::OutOfRange:
      return true;
    default:
      return false;
  }
}

std::string_view FirstWord(std::string_view text) {
  const std::size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    return {};
  }
  const std::size_t end = text.find(' ', start);
  return text.substr(start, end == std::string_view::npos ? end : end - start);
}

// The header's first line that holds `words`, counted from 1; 0 for none.
std::uint32_t LineHolding(const std::vector<std::string>& header, const std::string& words) {
  for (std::size_t k = 0; k < header.size(); ++k) {
    if (header[k].find(words) != std::string::npos) {
      return static_cast<std::uint32_t>(k + 1);
    }
  }
  return 0;
}

// The line of the member that printed `text`: the one whose string starts with the line's first
// word, or (a destructor's line starts with a Hangul word) ends with its last.
std::uint32_t MemberLine(const std::vector<std::string>& header, std::string_view text) {
  const std::string_view first = FirstWord(text);
  const std::uint32_t starting = first.empty() ? 0 : LineHolding(header, "\"" + std::string(first));
  if (starting != 0) {
    return starting;
  }
  const std::size_t space = text.find_last_of(' ');
  const std::string_view last = space == std::string_view::npos ? text : text.substr(space + 1);
  return last.empty() ? 0 : LineHolding(header, std::string(last) + "\"");
}

int Run(const char* tracePath, const char* driverPath, const char* headerPath) {
  const std::string traceText = ReadFile(tracePath);
  auto recording = std::make_shared<trace::Recording>();
  recording->files.push_back({driverPath, ReadFile(driverPath)});
  recording->files.push_back({headerPath, ReadFile(headerPath)});
  const std::vector<std::string> driver = Lines(recording->files[0].text);
  const std::vector<std::string> header = Lines(recording->files[1].text);
  const std::vector<std::uint32_t> noted = NotedLines(driver);

  trace::TextSource source(traceText);
  trace::TraceInput input(source);
  input.ReadAll();
  recording->lines.resize(static_cast<std::size_t>(input.lines()));
  for (trace::LineNumber n = 1; n <= input.lines(); ++n) {
    const auto at = static_cast<std::size_t>(n - 1);
    if (at >= noted.size()) {
      break;
    }
    trace::LineSource line;
    line.driver = {0, noted[at]};
    if (Traced(input.kind(n))) {
      const std::uint32_t member = MemberLine(header, input.text(n));
      if (member != 0) {
        line.member = "the traced classes";
        line.memberLine = trace::SourceLine{1, member};
      }
    }
    recording->lines[at].source = line;
  }
  const trace::TraceModel model = trace::TraceModel::Read(
      input, std::nullopt, trace::TraceModel::Keep::ObjectsAndMeanings, recording);
  page::WritePage(model, input, model.DefaultMoment(), [](std::string_view piece) {
    std::fwrite(piece.data(), 1, piece.size(), stdout);
  });
  return std::fflush(stdout) == 0 ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: recorded_page TRACE DRIVER ARRAYS_H\n";
    return 2;
  }
  try {
    return Run(argv[1], argv[2], argv[3]);
  } catch (const std::exception& error) {
    std::cerr << "recorded_page: " << error.what() << "\n";
    return 1;
  }
}

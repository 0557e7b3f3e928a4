/*
 * Turns the recorder's JSON objects into a trace::Recording with one entry for each line of the
 * driver's output. ReadFacts finds where the output's lines begin, then moves through the facts
 * and those beginnings together, forward only, so facts must come in rising order of their byte
 * offset. LineOf builds an entry and passes file names to one shared Files, which adds to the same
 * recording and gives back the index that the entry keeps.
 */
#include "facts.h"

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

namespace record {
namespace {

using nlohmann::json;

// Where each line of `output` begins, as the trace's reader counts lines: a line ends at a line
// feed, and bytes after the last one are a last line of their own.
std::vector<std::size_t> LineStarts(std::string_view output) {
  std::vector<std::size_t> starts;
  if (output.empty()) {
    return starts;
  }
  starts.push_back(0);
  // A line feed that is the last byte begins no further line: "a\nb\n" and "a\nb" both give 0 and
  // 2.
  for (std::size_t at = output.find('\n'); at != std::string_view::npos && at + 1 < output.size();
       at = output.find('\n', at + 1)) {
    starts.push_back(at + 1);
  }
  return starts;
}

template <typename T>
T Number(const json& object, const char* key) {
  const json& value = object.at(key);
  // Refuses 3.0 and "3" alike. A missing key throws a json exception from at() instead, which
  // ReadFacts turns into a FactsError.
  if (!value.is_number_integer()) {
    throw FactsError(std::string("the recorder's \"") + key + "\" is not a whole number");
  }
  return value.get<T>();
}

std::string Text(const json& object, const char* key) {
  const auto found = object.find(key);
  return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// The recording's files, each once, the driver first.
class Files {
 public:
  Files(trace::Recording& recording, const std::string& driver, const FileReader& readFile)
      : recording_(recording), driver_(driver), readFile_(readFile) {
    // The driver takes index 0 before a fact is read; LineOf relies on this when a fact names no
    // file.
    recording_.files.push_back({driver, readFile_(driver)});
    indices_[driver] = 0;
  }

  std::uint32_t Index(const std::string& name) {
    const auto known = indices_.find(name);
    if (known != indices_.end()) {
      return known->second;
    }
    std::error_code error;
    // Compares the files themselves, not their spelling, so a relative and an absolute path to the
    // driver both give 0. A name that cannot be looked up sets the error and gets an entry of its
    // own.
    const bool isDriver = std::filesystem::equivalent(name, driver_, error) && !error;
    const auto index = isDriver ? 0U : static_cast<std::uint32_t>(recording_.files.size());
    if (!isDriver) {
      recording_.files.push_back({name, readFile_(name)});
    }
    // Kept for another spelling of the driver too, so each name is looked up on disk once.
    indices_[name] = index;
    return index;
  }

 private:
  trace::Recording& recording_;
  const std::string& driver_;
  const FileReader& readFile_;
  std::map<std::string, std::uint32_t> indices_;
};

trace::RecordedLine LineOf(const json& fact, Files& files) {
  trace::RecordedLine line;
  trace::LineSource source;
  const std::string file = Text(fact, "file");
  source.driver = {file.empty() ? 0U : files.Index(file), Number<std::uint32_t>(fact, "line")};
  if (fact.contains("member")) {
    source.member = Text(fact, "member");
    source.memberLine = trace::SourceLine{files.Index(Text(fact, "member_file")),
                                          Number<std::uint32_t>(fact, "member_line")};
    line.object = Number<trace::Address>(fact, "object");
    line.storage = Number<trace::Address>(fact, "storage");
  }
  line.source = std::move(source);
  for (const json& value : fact.at("values")) {
    line.values.push_back({value.at(0).get<trace::Address>(), value.at(1).get<std::int32_t>(),
                           value.at(2).get<std::int32_t>()});
  }
  return line;
}

// An "end" that is neither "exit" nor "signal", even one that is not a string, counts as the
// recorder's own error.
RunEnd EndOf(const json& fact) {
  RunEnd end;
  const std::string kind = Text(fact, "end");
  if (kind == "exit") {
    end.kind = RunEnd::Kind::Exited;
    end.status = Number<int>(fact, "status");
  } else if (kind == "signal") {
    end.kind = RunEnd::Kind::Signalled;
    end.signal = Text(fact, "signal");
    end.description = Text(fact, "description");
    end.file = Text(fact, "file");
    end.line = Number<std::uint32_t>(fact, "line");
  } else {
    end.kind = RunEnd::Kind::RecorderError;
    end.message = Text(fact, "message");
  }
  return end;
}

}  // namespace

Facts ReadFacts(std::istream& facts, std::string_view output, const std::string& driver,
                const FileReader& readFile) {
  Facts read;
  const std::vector<std::size_t> starts = LineStarts(output);
  // Sized before any fact is read, so a line without facts keeps a default entry and the later
  // ones keep their numbers.
  read.recording.lines.resize(starts.size());
  Files files(read.recording, driver, readFile);
  std::vector<bool> noted(starts.size(), false);
  std::size_t line = 0;  // the line the facts have reached, from 0
  std::string text;
  while (std::getline(facts, text)) {
    json fact;
    try {
      fact = json::parse(text);
      if (fact.contains("end")) {
        // A fault of the recorder's part-way makes the whole recording doubtful, however the
        // driver ended after it.
        if (read.end.kind != RunEnd::Kind::RecorderError) {
          read.end = EndOf(fact);
        }
        continue;
      }
      const auto at = Number<std::size_t>(fact, "at");
      // With lines beginning at 0, 6 and 12, a fact at 12 moves on to the third line; one at 8
      // stops at the second, and is then passed over because 6 is not 8.
      while (line + 1 < starts.size() && starts[line + 1] <= at) {
        ++line;
      }
      // Facts come only for writes that begin a line; the first of them is the line's.
      if (line < starts.size() && starts[line] == at && !noted[line]) {
        read.recording.lines[line] = LineOf(fact, files);
        noted[line] = true;
      }
    } catch (const json::exception& error) {
      throw FactsError(std::string("the recorder's facts do not read: ") + error.what());
    }
  }
  return read;
}

}  // namespace record

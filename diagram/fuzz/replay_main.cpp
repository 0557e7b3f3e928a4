// The fuzz target without libFuzzer: runs LLVMFuzzerTestOneInput once on each input named, so that
// every build, with any compiler, checks the inputs that once failed and the seed traces.
//
//   trace_fuzz_replay [--accepted] [--read-again-once] PATH...
//
// Each input is checked at every moment, and read again as far as each moment needs; with
// --read-again-once, read again as far as one moment needs, chosen from its bytes. Each PATH is a
// file, a directory whose files are each one input (in name order), or - for standard input. With
// --accepted, every input must also be read as a trace without being refused: for the seeds, which
// are real runs. A directory's .md files are its notes, not inputs. Fails when no input was found
// at all, so that a directory emptied by mistake does not pass.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_target.h"
#include "trace_input.h"
#include "trace_model.h"

namespace {

bool ReadFile(const std::filesystem::path& path, std::string& bytes) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream read;
  read << file.rdbuf();
  bytes = read.str();
  return !file.bad() && file.is_open();
}

// Whether the model reads `bytes` as a trace; says why not otherwise.
bool Accepted(const std::string& bytes, const std::string& name) {
  trace::TextSource source(bytes);
  trace::TraceInput input(source);
  try {
    (void)trace::TraceModel::Read(input);
    return true;
  } catch (const trace::TraceError& error) {
    std::cerr << name << ": refused: " << error.what() << "\n";
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool mustBeAccepted = false;
  std::vector<std::filesystem::path> inputs;
  bool fromStandardInput = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--accepted") {
      mustBeAccepted = true;
    } else if (argument == "--read-again-once") {
      fuzz::ReadAgainAtEveryMoment(false);
    } else if (argument == "-") {
      fromStandardInput = true;
    } else if (std::filesystem::is_directory(argument)) {
      std::vector<std::filesystem::path> files;
      for (const auto& entry : std::filesystem::directory_iterator(argument)) {
        // A folder's notes on its inputs (README.md) are not one of them.
        if (entry.is_regular_file() && entry.path().extension() != ".md") {
          files.push_back(entry.path());
        }
      }
      std::sort(files.begin(), files.end());
      inputs.insert(inputs.end(), files.begin(), files.end());
    } else if (std::filesystem::is_regular_file(argument)) {
      inputs.emplace_back(argument);
    } else {
      std::cerr << "trace_fuzz_replay: no such file or directory: " << argument << "\n";
      return 2;
    }
  }

  fuzz::CheckEveryMoment(true);
  std::size_t run = 0;
  bool refused = false;
  const auto replay = [&](const std::string& bytes, const std::string& name) {
    std::cerr << "replaying " << name << " (" << bytes.size() << " bytes)\n";
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    ++run;
    if (mustBeAccepted && !Accepted(bytes, name)) {
      refused = true;
    }
  };
  if (fromStandardInput) {
    replay(std::string(std::istreambuf_iterator<char>(std::cin), {}), "standard input");
  }
  for (const std::filesystem::path& path : inputs) {
    std::string bytes;
    if (!ReadFile(path, bytes)) {
      std::cerr << "trace_fuzz_replay: cannot read " << path.string() << "\n";
      return 2;
    }
    replay(bytes, path.string());
  }
  std::cerr << "replayed " << run << (run == 1 ? " input" : " inputs") << "\n";
  if (run == 0) {
    std::cerr << "trace_fuzz_replay: no input to replay\n";
    return 1;
  }
  return refused ? 1 : 0;
}

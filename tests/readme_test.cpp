// The sample run printed in the README against a real run: the same lines, addresses aside, so the
// README cannot drift away from the program.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "child_process.h"
#include "trace_text.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at)) {
    text.replace(at, from.size(), to);
    at += to.size();
  }
}

// The text block after the heading "## A sample run", turned back from UTF-8 into the program's
// EUC-KR bytes. Empty when the README has no such block.
std::string SampleRun(const std::string& readme) {
  const std::string opening = "```text\n";
  const std::size_t heading = readme.find("\n## A sample run\n");
  const std::size_t start = readme.find(opening, heading);
  const std::size_t end = readme.find("```\n", start + opening.size());
  if (heading == std::string::npos || start == std::string::npos || end == std::string::npos) {
    return "";
  }
  std::string sample = readme.substr(start + opening.size(), end - start - opening.size());
  // saeng-seong-ja, "constructor", in UTF-8:
  ReplaceAll(sample, "\xEC\x83\x9D\xEC\x84\xB1\xEC\x9E\x90", kConstructorBytes);
  // so-myeol-ja, "destructor", in UTF-8:
  ReplaceAll(sample, "\xEC\x86\x8C\xEB\xA9\xB8\xEC\x9E\x90", kDestructorBytes);
  return sample;
}

// Every address replaced by "ADDR". No other word of the trace is six or more hexadecimal digits.
std::string MaskAddresses(const std::string& text) {
  static const std::regex address("\\b[0-9a-f]{6,16}\\b");
  return std::regex_replace(text, address, "ADDR");
}

TEST(Readme, SampleRunIsWhatTheProgramPrintsAddressesAside) {
  const std::string sample = SampleRun(ReadFile(TRACED_GRID_README));
  ASSERT_NE(sample, "") << "no sample run found in " << TRACED_GRID_README;
  const ChildResult run = RunProgram(TRACED_GRID_EXECUTABLE, Destination::Pipe);
  ASSERT_TRUE(run.exited);
  ASSERT_EQ(run.exitStatus, 0);
  std::string output = run.out;
  ReplaceAll(output, kLineEnd, "\n");  // the README's lines end as a Unix text file's do
  EXPECT_EQ(MaskAddresses(sample), MaskAddresses(output));
}

}  // namespace

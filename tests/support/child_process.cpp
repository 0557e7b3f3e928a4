/*
 * Starts child processes and, inside such a child, finds and runs the code it was asked for.
 * RunInChild starts this same executable with one argument, the option prefix and a body's name.
 * In the new process RunChildBodyIfAsked looks that name up in the map, which the same
 * registrations have filled again. The name is therefore all that tells the child what to run.
 */
#include "child_process.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <string_view>
#include <utility>

#include "platform.h"

namespace {

constexpr std::string_view kChildOption = "--traced-grid-child=";

std::map<std::string, std::function<void()>>& ChildBodies() {
  // Built on first use, so a registration made from another file's initialiser finds the map ready
  // whatever order those initialisers run in.
  static std::map<std::string, std::function<void()>> bodies;
  return bodies;
}

}  // namespace

void FlushStandardOutput() {
  std::cout.flush();
  std::fflush(nullptr);
}

std::string NameOf(Destination destination) {
  switch (destination) {
    case Destination::Pipe:
      return "Pipe";
    case Destination::File:
      return "File";
    case Destination::Terminal:
      return "Terminal";
    case Destination::FullDevice:
      return "FullDevice";
    case Destination::Closed:
      return "Closed";
  }
  return "Unknown";
}

bool RegisterChildBody(const std::string& name, std::function<void()> body) {
  // A name already taken keeps its first body, and the result is then false.
  return ChildBodies().emplace(name, std::move(body)).second;
}

ChildResult RunInChild(Destination destination, const std::string& name) {
  if (ChildBodies().count(name) == 0) {
    throw std::invalid_argument("no child body is registered as " + name);
  }
  // Whatever this process has buffered must not reach the child's output.
  FlushStandardOutput();
  return platform::RunProcess({platform::OwnExecutable(), std::string(kChildOption) + name},
                              destination, std::nullopt);
}

void RunChildBodyIfAsked(int argc, char** argv) {
  if (argc != 2 || std::string_view(argv[1]).substr(0, kChildOption.size()) != kChildOption) {
    return;
  }
  const auto body = ChildBodies().find(std::string(argv[1] + kChildOption.size()));
  if (body == ChildBodies().end()) {
    std::fprintf(stderr, "no child body is registered as %s\n", argv[1]);
    std::_Exit(EXIT_FAILURE);
  }
  try {
    body->second();
  } catch (...) {
    std::_Exit(kChildBodyThrew);
  }
  // _Exit flushes no streams and runs no static destructors, so the flush must come first or the
  // body's buffered output would be lost.
  FlushStandardOutput();
  std::_Exit(kChildBodyReturned);
}

ChildResult RunProgram(const std::string& path, Destination destination,
                       const std::vector<std::string>& arguments,
                       const std::optional<std::string>& input) {
  std::vector<std::string> command = {path};
  command.insert(command.end(), arguments.begin(), arguments.end());
  FlushStandardOutput();
  return platform::RunProcess(command, destination, input);
}

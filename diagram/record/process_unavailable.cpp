// Where this tool does not yet know how to start and watch a program under a debugger (Windows,
// so far), recording is not available; everything else of the tool works as before.
#include "process.h"

namespace record {
namespace {

[[noreturn]] void Unavailable() {
  throw SystemError("--run is not available on this system: it needs POSIX processes and gdb");
}

}  // namespace

bool ProcessesAvailable() { return false; }

TemporaryDirectory::TemporaryDirectory() { Unavailable(); }
TemporaryDirectory::~TemporaryDirectory() = default;
std::string TemporaryDirectory::File(const std::string& name) const { return path_ + "/" + name; }

Ending Run(const Command& /*command*/, std::chrono::milliseconds /*limit*/,
           const std::function<void()>& /*whileRunning*/) {
  Unavailable();
}

std::string OwnExecutable() { return {}; }
bool ErrorsGoToTerminal() { return false; }
std::string SignalName(int signal) { return "signal " + std::to_string(signal); }

}  // namespace record

// Starting and watching other programs on POSIX systems: posix_spawnp with an argv vector, never
// a shell, each child in a process group of its own so that a time limit or an interrupt can end
// it with everything it started.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <thread>

#include "process.h"

extern char** environ;  // NOLINT(readability-redundant-declaration): POSIX declares it nowhere

namespace record {
namespace {

constexpr std::chrono::milliseconds kPollInterval{20};

std::string Cause(int error) { return std::strerror(error); }

// The attributes and file actions of posix_spawn, released however the start goes.
class SpawnSetup {
 public:
  SpawnSetup() {
    if (::posix_spawnattr_init(&attributes_) != 0 ||
        ::posix_spawn_file_actions_init(&actions_) != 0) {
      throw SystemError("cannot prepare to start a program");
    }
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  ~SpawnSetup() {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attributes_);
  }

  posix_spawnattr_t attributes_{};
  posix_spawn_file_actions_t actions_{};
};

void CheckSetup(int result) {
  if (result != 0) {
    throw SystemError("cannot prepare to start a program: " + Cause(result));
  }
}

// Words as the C strings that exec takes; `words` must outlive the result.
std::vector<char*> CStrings(std::vector<std::string>& words) {
  std::vector<char*> strings;
  strings.reserve(words.size() + 1);
  for (std::string& word : words) {
    strings.push_back(word.data());
  }
  strings.push_back(nullptr);
  return strings;
}

// This process's environment with `added` put in, each replacing a variable of its name.
std::vector<std::string> Environment(
    const std::vector<std::pair<std::string, std::string>>& added) {
  std::vector<std::string> variables;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable = *entry;
    bool replaced = false;
    for (const auto& [name, value] : added) {
      replaced = replaced || variable.substr(0, variable.find('=')) == name;
    }
    if (!replaced) {
      variables.emplace_back(variable);
    }
  }
  for (const auto& [name, value] : added) {
    std::string variable = name;
    variable += '=';
    variable += value;
    variables.push_back(std::move(variable));
  }
  return variables;
}

// An interrupt (Ctrl-C) or a termination request while a child runs: noted here, so that the
// child is ended and the working directory removed before this process goes the same way.
volatile std::sig_atomic_t stopRequest = 0;

extern "C" void NoteStopRequest(int signal) { stopRequest = signal; }

// Catches SIGINT and SIGTERM while it lives, and puts the earlier handling back.
class StopRequests {
 public:
  StopRequests() {
    stopRequest = 0;
    struct sigaction action {};
    action.sa_handler = NoteStopRequest;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGINT, &action, &interrupt_);
    ::sigaction(SIGTERM, &action, &terminate_);
  }
  StopRequests(const StopRequests&) = delete;
  StopRequests& operator=(const StopRequests&) = delete;
  ~StopRequests() {
    ::sigaction(SIGINT, &interrupt_, nullptr);
    ::sigaction(SIGTERM, &terminate_, nullptr);
  }

 private:
  struct sigaction interrupt_ {};
  struct sigaction terminate_ {};
};

// Ends the child's whole process group and collects the child.
void EndGroup(pid_t child) {
  ::kill(-child, SIGKILL);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

pid_t Start(const Command& command) {
  SpawnSetup setup;
  CheckSetup(::posix_spawnattr_setflags(&setup.attributes_, POSIX_SPAWN_SETPGROUP));
  CheckSetup(::posix_spawnattr_setpgroup(&setup.attributes_, 0));
  CheckSetup(
      ::posix_spawn_file_actions_addopen(&setup.actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0));
  if (command.outputFile) {
    CheckSetup(::posix_spawn_file_actions_addopen(&setup.actions_, STDOUT_FILENO,
                                                  command.outputFile->c_str(),
                                                  O_WRONLY | O_CREAT | O_TRUNC, S_IRUSR | S_IWUSR));
  } else if (command.outputToErrors) {
    CheckSetup(::posix_spawn_file_actions_adddup2(&setup.actions_, STDERR_FILENO, STDOUT_FILENO));
  }
  std::vector<std::string> words = command.argv;
  std::vector<char*> argv = CStrings(words);
  std::vector<std::string> variables = Environment(command.environment);
  std::vector<char*> envp = CStrings(variables);
  pid_t child = 0;
  const int result = ::posix_spawnp(&child, argv[0], &setup.actions_, &setup.attributes_,
                                    argv.data(), envp.data());
  if (result != 0) {
    throw SystemError("cannot run " + command.argv[0] + ": " + Cause(result));
  }
  return child;
}

Ending EndingOf(int status) {
  if (WIFSIGNALED(status)) {
    return {Ending::Kind::Signalled, WTERMSIG(status)};
  }
  return {Ending::Kind::Exited, WEXITSTATUS(status)};
}

}  // namespace

bool ProcessesAvailable() { return true; }

TemporaryDirectory::TemporaryDirectory() {
  std::error_code error;
  std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) {
    base = "/tmp";
  }
  std::string pattern = (base / "traced-grid-run-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw SystemError("cannot make a working directory in " + base.string() + ": " + Cause(errno));
  }
  path_ = pattern;
}

TemporaryDirectory::~TemporaryDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TemporaryDirectory::File(const std::string& name) const { return path_ + "/" + name; }

Ending Run(const Command& command, std::chrono::milliseconds limit,
           const std::function<void()>& whileRunning) {
  const StopRequests requests;
  const pid_t child = Start(command);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (true) {
    int status = 0;
    const pid_t ended = ::waitpid(child, &status, WNOHANG);
    if (ended == child) {
      return EndingOf(status);
    }
    if (ended < 0 && errno != EINTR) {
      EndGroup(child);
      throw SystemError("cannot wait for " + command.argv[0] + ": " + Cause(errno));
    }
    if (stopRequest != 0) {
      const int signal = stopRequest;
      EndGroup(child);
      return {Ending::Kind::Interrupted, signal};
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      EndGroup(child);
      return {Ending::Kind::TimedOut, 0};
    }
    if (whileRunning) {
      whileRunning();
    }
    std::this_thread::sleep_for(kPollInterval);
  }
}

std::string OwnExecutable() {
  std::error_code error;
  const std::filesystem::path own = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string() : own.string();
}

bool ErrorsGoToTerminal() { return ::isatty(STDERR_FILENO) == 1; }

std::string SignalName(int signal) {
  const char* description = ::strsignal(signal);
  return "signal " + std::to_string(signal) +
         (description != nullptr ? std::string(" (") + description + ")" : std::string());
}

}  // namespace record

// The test helpers' system part for POSIX systems: fork and exec, pipes, a pseudo-terminal,
// /dev/full and temporary files.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "platform.h"

namespace {

// Throws std::system_error with errno when a call did not succeed.
void CheckCall(bool succeeded, const char* what) {
  if (!succeeded) {
    throw std::system_error(errno, std::generic_category(), what);
  }
}

// A file descriptor that closes itself.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { Close(); }

  [[nodiscard]] int get() const { return fd_; }
  void Close() {
    if (fd_ >= 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }

 private:
  int fd_ = -1;
};

// A new, empty file that no other process can open by name, closed on exec.
Descriptor OpenTemporaryFile() {
  char name[] = "/tmp/traced-grid-test-XXXXXX";
  Descriptor file(::mkostemp(name, O_CLOEXEC));
  CheckCall(file.get() >= 0, "mkostemp");
  ::unlink(name);
  return file;
}

// Everything in the file, read from its first byte.
std::string ReadFromStart(int fd) {
  CheckCall(::lseek(fd, 0, SEEK_SET) == 0, "lseek");
  std::string text;
  std::array<char, 4096> buffer{};
  ssize_t count = 0;
  while ((count = ::read(fd, buffer.data(), buffer.size())) > 0) {
    text.append(buffer.data(), static_cast<std::size_t>(count));
  }
  CheckCall(count == 0, "read");
  return text;
}

struct Channel {
  Descriptor reader;  // the test's end
  Descriptor writer;  // the child's end
};

Channel OpenPipe() {
  std::array<int, 2> ends{};
  CheckCall(::pipe2(ends.data(), O_CLOEXEC) == 0, "pipe2");
  return {Descriptor(ends[0]), Descriptor(ends[1])};
}

Channel OpenRawTerminal() {
  int controller = -1;
  int terminal = -1;
  CheckCall(::openpty(&controller, &terminal, nullptr, nullptr, nullptr) == 0, "openpty");
  Channel channel{Descriptor(controller), Descriptor(terminal)};
  CheckCall(::fcntl(controller, F_SETFD, FD_CLOEXEC) == 0, "fcntl");
  CheckCall(::fcntl(terminal, F_SETFD, FD_CLOEXEC) == 0, "fcntl");
  termios settings{};
  CheckCall(::tcgetattr(terminal, &settings) == 0, "tcgetattr");
  ::cfmakeraw(&settings);  // no "\n" to "\r\n" translation on the way out
  CheckCall(::tcsetattr(terminal, TCSANOW, &settings) == 0, "tcsetattr");
  return channel;
}

// Reads every source to its end. A terminal reports its end as EIO once the child's side is closed.
void ReadUntilClosed(const std::array<std::pair<int, std::string*>, 2>& sources) {
  std::array<pollfd, 2> watched{};
  int open = 0;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    watched[i] = {sources[i].first, POLLIN, 0};
    open += sources[i].first >= 0 ? 1 : 0;
  }
  std::array<char, 4096> buffer{};
  while (open > 0) {
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      CheckCall(errno == EINTR, "poll");
      continue;
    }
    for (std::size_t i = 0; i < watched.size(); ++i) {
      if (watched[i].fd < 0 || watched[i].revents == 0) {
        continue;
      }
      const ssize_t count = ::read(watched[i].fd, buffer.data(), buffer.size());
      if (count > 0) {
        sources[i].second->append(buffer.data(), static_cast<std::size_t>(count));
      } else if (count == 0 || errno == EIO) {
        watched[i].fd = -1;
        --open;
      } else {
        CheckCall(errno == EINTR, "read");
      }
    }
  }
}

// In the child: puts standard output where the test asked for it. `target` is the child's end of
// the pipe, terminal or file, where there is one.
void RedirectStandardOutput(Destination destination, int target) {
  switch (destination) {
    case Destination::Pipe:
    case Destination::File:
    case Destination::Terminal:
      ::dup2(target, STDOUT_FILENO);
      break;
    case Destination::FullDevice: {
      const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
      ::dup2(full, STDOUT_FILENO);
      break;
    }
    case Destination::Closed:
      ::close(STDOUT_FILENO);
      break;
  }
}

}  // namespace

const std::vector<Destination>& ReadableDestinations() {
  static const std::vector<Destination> destinations = {Destination::Pipe, Destination::File,
                                                        Destination::Terminal};
  return destinations;
}

const std::vector<UnwritableOutput>& UnwritableOutputs() {
  static const std::vector<UnwritableOutput> outputs = {{Destination::FullDevice, ENOSPC},
                                                        {Destination::Closed, EBADF}};
  return outputs;
}

namespace platform {

ChildResult RunProcess(const std::vector<std::string>& command, Destination destination,
                       const std::optional<std::string>& input) {
  Channel output;
  Descriptor file;
  if (destination == Destination::Pipe) {
    output = OpenPipe();
  } else if (destination == Destination::Terminal) {
    output = OpenRawTerminal();
  } else if (destination == Destination::File) {
    file = OpenTemporaryFile();
  }
  Channel errors = OpenPipe();
  const int childOutput = destination == Destination::File ? file.get() : output.writer.get();
  Descriptor inputFile = OpenTemporaryFile();
  if (input) {
    CheckCall(::write(inputFile.get(), input->data(), input->size()) ==
                  static_cast<ssize_t>(input->size()),
              "write");
    CheckCall(::lseek(inputFile.get(), 0, SEEK_SET) == 0, "lseek");
  }
  std::vector<std::string> words = command;
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);

  const pid_t child = ::fork();
  CheckCall(child >= 0, "fork");
  if (child == 0) {
    RedirectStandardOutput(destination, childOutput);
    ::dup2(errors.writer.get(), STDERR_FILENO);
    ::dup2(inputFile.get(), STDIN_FILENO);
    ::execv(argv[0], argv.data());
    std::perror("execv");
    std::_Exit(127);
  }

  // Only the child may hold the writing ends, or the reads below would never see an end.
  output.writer.Close();
  errors.writer.Close();
  ChildResult result;
  ReadUntilClosed({{{output.reader.get(), &result.out}, {errors.reader.get(), &result.err}}});
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    CheckCall(errno == EINTR, "waitpid");
  }
  result.exited = WIFEXITED(status);
  result.exitStatus = result.exited ? WEXITSTATUS(status) : -1;
  if (destination == Destination::File) {
    result.out = ReadFromStart(file.get());
  }
  return result;
}

std::string OwnExecutable() {
  std::array<char, PATH_MAX> path{};
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
  CheckCall(length > 0, "readlink");
  return {path.data(), static_cast<std::size_t>(length)};
}

struct StdoutRedirection::Files {
  Descriptor file = OpenTemporaryFile();
  Descriptor saved;
};

StdoutRedirection::StdoutRedirection() : files_(std::make_unique<Files>()) {
  FlushStandardOutput();
  files_->saved = Descriptor(::dup(STDOUT_FILENO));
  CheckCall(files_->saved.get() >= 0 && ::dup2(files_->file.get(), STDOUT_FILENO) >= 0, "dup2");
}

StdoutRedirection::~StdoutRedirection() {
  FlushStandardOutput();
  ::dup2(files_->saved.get(), STDOUT_FILENO);
}

std::string StdoutRedirection::Contents() const {
  FlushStandardOutput();
  return ReadFromStart(files_->file.get());
}

}  // namespace platform

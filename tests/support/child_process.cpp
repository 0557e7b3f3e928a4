#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "posix_files.h"

namespace {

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

ChildResult RunInChild(Destination destination, const std::function<void()>& body) {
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

  // Whatever this process has buffered would otherwise be written a second time by the child.
  FlushStandardOutput();
  const pid_t child = ::fork();
  CheckCall(child >= 0, "fork");
  if (child == 0) {
    RedirectStandardOutput(destination, childOutput);
    ::dup2(errors.writer.get(), STDERR_FILENO);
    try {
      body();
    } catch (...) {
      std::_Exit(kChildBodyThrew);
    }
    FlushStandardOutput();
    std::_Exit(kChildBodyReturned);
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

ChildResult RunProgram(const std::string& path, Destination destination,
                       const std::vector<std::string>& arguments,
                       const std::optional<std::string>& input) {
  Descriptor inputFile;
  if (input) {
    inputFile = OpenTemporaryFile();
    CheckCall(::write(inputFile.get(), input->data(), input->size()) ==
                  static_cast<ssize_t>(input->size()),
              "write");
    CheckCall(::lseek(inputFile.get(), 0, SEEK_SET) == 0, "lseek");
  }
  std::vector<std::string> words = {path};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  return RunInChild(destination, [&] {
    if (input) {
      ::dup2(inputFile.get(), STDIN_FILENO);
    }
    ::execv(path.c_str(), argv.data());
    std::perror("execv");
    std::_Exit(127);
  });
}

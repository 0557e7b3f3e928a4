// The test helpers' system part for Windows: CreateProcess, anonymous pipes, temporary files and
// the C runtime's descriptors. A console cannot be made and read back here the way a POSIX
// pseudo-terminal can, and there is no /dev/full, so neither destination is offered.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#include "platform.h"

namespace {

void CheckCall(bool succeeded, const char* what) {
  if (!succeeded) {
    throw std::system_error(static_cast<int>(::GetLastError()), std::system_category(), what);
  }
}

// A handle that closes itself.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { Close(); }

  [[nodiscard]] HANDLE get() const { return handle_; }
  void Close() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) {
      ::CloseHandle(handle_);
    }
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

SECURITY_ATTRIBUTES Inheritable() { return {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE}; }

struct Channel {
  Handle reader;  // the test's end, kept from the child
  Handle writer;  // the child's end
};

Channel OpenPipe() {
  SECURITY_ATTRIBUTES attributes = Inheritable();
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  CheckCall(::CreatePipe(&reader, &writer, &attributes, 0) != 0, "CreatePipe");
  Channel channel{Handle(reader), Handle(writer)};
  CheckCall(::SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0) != 0, "SetHandleInformation");
  return channel;
}

// A new, empty file that the child can inherit, removed once the last handle to it is closed.
Handle OpenTemporaryFile() {
  std::array<char, MAX_PATH + 1> folder{};
  std::array<char, MAX_PATH + 1> name{};
  CheckCall(::GetTempPathA(static_cast<DWORD>(folder.size()), folder.data()) != 0, "GetTempPath");
  CheckCall(::GetTempFileNameA(folder.data(), "tgt", 0, name.data()) != 0, "GetTempFileName");
  SECURITY_ATTRIBUTES attributes = Inheritable();
  Handle file(::CreateFileA(name.data(), GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &attributes,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                            nullptr));
  CheckCall(file.get() != INVALID_HANDLE_VALUE, "CreateFile");
  return file;
}

void Rewind(HANDLE file) {
  CheckCall(::SetFilePointer(file, 0, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER, "seek");
}

// Everything that can be read from `source` until its end.
std::string ReadAll(HANDLE source) {
  std::string text;
  std::array<char, 4096> buffer{};
  DWORD count = 0;
  while (::ReadFile(source, buffer.data(), static_cast<DWORD>(buffer.size()), &count, nullptr) !=
             0 &&
         count > 0) {
    text.append(buffer.data(), count);
  }
  return text;
}

// One word of a command line, quoted so that the C runtime's parser gives it back unchanged.
std::string Quoted(const std::string& word) {
  if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) {
    return word;
  }
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : word) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count double before a quote, which itself is escaped.
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(2 * backslashes, '\\');
  return quoted + "\"";
}

}  // namespace

const std::vector<Destination>& ReadableDestinations() {
  static const std::vector<Destination> destinations = {Destination::Pipe, Destination::File};
  return destinations;
}

const std::vector<UnwritableOutput>& UnwritableOutputs() {
  static const std::vector<UnwritableOutput> outputs = {{Destination::Closed, EBADF}};
  return outputs;
}

namespace platform {

ChildResult RunProcess(const std::vector<std::string>& command, Destination destination,
                       const std::optional<std::string>& input) {
  if (destination == Destination::Terminal || destination == Destination::FullDevice) {
    throw std::invalid_argument(NameOf(destination) + " is not a destination on Windows");
  }
  Channel output;
  Handle file;
  if (destination == Destination::Pipe) {
    output = OpenPipe();
  } else if (destination == Destination::File) {
    file = OpenTemporaryFile();
  }
  Channel errors = OpenPipe();
  Handle inputFile = OpenTemporaryFile();
  if (input) {
    DWORD written = 0;
    CheckCall(::WriteFile(inputFile.get(), input->data(), static_cast<DWORD>(input->size()),
                          &written, nullptr) != 0,
              "WriteFile");
    Rewind(inputFile.get());
  }

  STARTUPINFOA startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = inputFile.get();
  startup.hStdOutput = destination == Destination::File     ? file.get()
                       : destination == Destination::Closed ? INVALID_HANDLE_VALUE
                                                            : output.writer.get();
  startup.hStdError = errors.writer.get();
  std::string commandLine;
  for (const std::string& word : command) {
    commandLine += (commandLine.empty() ? "" : " ") + Quoted(word);
  }
  PROCESS_INFORMATION started{};
  CheckCall(::CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                             nullptr, &startup, &started) != 0,
            "CreateProcess");
  const Handle process(started.hProcess);
  const Handle thread(started.hThread);

  // Only the child may hold the writing ends, or the reads below would never see an end.
  output.writer.Close();
  errors.writer.Close();
  ChildResult result;
  std::thread outReader;
  if (output.reader.get() != nullptr) {
    outReader = std::thread([&] { result.out = ReadAll(output.reader.get()); });
  }
  result.err = ReadAll(errors.reader.get());
  if (outReader.joinable()) {
    outReader.join();
  }
  ::WaitForSingleObject(process.get(), INFINITE);
  DWORD status = 0;
  CheckCall(::GetExitCodeProcess(process.get(), &status) != 0, "GetExitCodeProcess");
  result.exited = true;  // Windows ends a process with a status, never with a signal
  result.exitStatus = static_cast<int>(status);
  if (destination == Destination::File) {
    Rewind(file.get());
    result.out = ReadAll(file.get());
  }
  return result;
}

std::string OwnExecutable() {
  std::array<char, MAX_PATH + 1> path{};
  const DWORD length = ::GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
  CheckCall(length > 0 && length < path.size(), "GetModuleFileName");
  return {path.data(), length};
}

// Standard output's descriptor 1 is pointed at a temporary file opened in text mode, as standard
// output is, so that the C runtime writes "\n" as "\r\n" there too.
struct StdoutRedirection::Files {
  int file = -1;
  int saved = -1;
};

StdoutRedirection::StdoutRedirection() : files_(std::make_unique<Files>()) {
  FlushStandardOutput();
  std::array<char, MAX_PATH + 1> folder{};
  std::array<char, MAX_PATH + 1> name{};
  CheckCall(::GetTempPathA(static_cast<DWORD>(folder.size()), folder.data()) != 0, "GetTempPath");
  CheckCall(::GetTempFileNameA(folder.data(), "tgc", 0, name.data()) != 0, "GetTempFileName");
  files_->file = ::_open(name.data(), _O_CREAT | _O_TRUNC | _O_RDWR | _O_TEXT | _O_TEMPORARY, 0600);
  if (files_->file < 0) {
    throw std::system_error(errno, std::generic_category(), "_open");
  }
  files_->saved = ::_dup(1);
  if (files_->saved < 0 || ::_dup2(files_->file, 1) != 0) {
    throw std::system_error(errno, std::generic_category(), "_dup2");
  }
}

StdoutRedirection::~StdoutRedirection() {
  FlushStandardOutput();
  ::_dup2(files_->saved, 1);
  ::_close(files_->saved);
  ::_close(files_->file);
}

std::string StdoutRedirection::Contents() const {
  FlushStandardOutput();
  // Read back through the handle, in bytes, so the "\r\n" stay as they were written.
  const auto file = reinterpret_cast<HANDLE>(::_get_osfhandle(files_->file));
  Rewind(file);
  return ReadAll(file);
}

}  // namespace platform

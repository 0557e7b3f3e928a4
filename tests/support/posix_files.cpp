/*
 * Wraps system calls on descriptors so that those passed to CheckCall throw on failure, and gives
 * temporary files that are read back whole through their descriptor.
 */
#include "posix_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <system_error>

void FlushStandardOutput() {
  std::cout.flush();
  std::fflush(nullptr);
}

void CheckCall(bool succeeded, const char* what) {
  if (!succeeded) {
    throw std::system_error(errno, std::generic_category(), what);
  }
}

void Descriptor::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

Descriptor OpenTemporaryFile() {
  char name[] = "/tmp/traced-grid-test-XXXXXX";
  Descriptor file(::mkostemp(name, O_CLOEXEC));
  CheckCall(file.get() >= 0, "mkostemp");
  ::unlink(name);
  return file;
}

std::string ReadFromStart(int fd) {
  CheckCall(::lseek(fd, 0, SEEK_SET) == 0, "lseek");
  std::string text;
  std::array<char, 4096> buffer{};
  ssize_t count = 0;
  while ((count = ::read(fd, buffer.data(), buffer.size())) > 0) {
    text.append(buffer.data(), static_cast<std::size_t>(count));
  }
  // read gives 0 at the end and -1 on failure, so text cut short by an error is never returned.
  CheckCall(count == 0, "read");
  return text;
}

// The few file operations the test helpers share.
#ifndef TRACED_GRID_TESTS_POSIX_FILES_H
#define TRACED_GRID_TESTS_POSIX_FILES_H

#include <string>
#include <utility>

// Writes out whatever std::cout and the C streams hold, so nothing is left for later.
void FlushStandardOutput();

// Throws std::system_error with errno when a call did not succeed.
void CheckCall(bool succeeded, const char* what);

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
  void Close();

 private:
  int fd_ = -1;
};

// A new, empty file that no other process can open by name, closed on exec.
Descriptor OpenTemporaryFile();

// Everything in the file, read from its first byte.
std::string ReadFromStart(int fd);

#endif  // TRACED_GRID_TESTS_POSIX_FILES_H

#include "stdout_capture.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "posix_files.h"

namespace {

void FlushBothStyles() {
  std::cout.flush();
  std::fflush(stdout);
}

// Sends standard output to a fresh temporary file for as long as it lives, then puts it back.
class Redirection {
 public:
  Redirection() : file_(OpenTemporaryFile()) {
    FlushBothStyles();
    saved_ = Descriptor(::dup(STDOUT_FILENO));
    CheckCall(saved_.get() >= 0 && ::dup2(file_.get(), STDOUT_FILENO) >= 0, "dup2");
  }
  Redirection(const Redirection&) = delete;
  Redirection& operator=(const Redirection&) = delete;
  ~Redirection() {
    FlushBothStyles();
    ::dup2(saved_.get(), STDOUT_FILENO);
  }

  [[nodiscard]] std::string Contents() const {
    FlushBothStyles();
    return ReadFromStart(file_.get());
  }

 private:
  Descriptor file_;
  Descriptor saved_;
};

}  // namespace

std::string CaptureStdout(const std::function<void()>& body) {
  const Redirection redirection;
  body();
  return redirection.Contents();
}

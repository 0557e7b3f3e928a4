#include "stdout_capture.h"

#include <unistd.h>

#include "posix_files.h"

namespace {

// Sends standard output to a fresh temporary file for as long as it lives, then puts it back.
class Redirection {
 public:
  Redirection() : file_(OpenTemporaryFile()) {
    FlushStandardOutput();
    saved_ = Descriptor(::dup(STDOUT_FILENO));
    CheckCall(saved_.get() >= 0 && ::dup2(file_.get(), STDOUT_FILENO) >= 0, "dup2");
  }
  Redirection(const Redirection&) = delete;
  Redirection& operator=(const Redirection&) = delete;
  ~Redirection() {
    FlushStandardOutput();
    ::dup2(saved_.get(), STDOUT_FILENO);
  }

  [[nodiscard]] std::string Contents() const {
    FlushStandardOutput();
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

/*
 * Redirects standard output around one call, undone even if that throws.
 */
#include "stdout_capture.h"

#include "platform.h"

std::string CaptureStdout(const std::function<void()>& body) {
  const platform::StdoutRedirection redirection;
  body();
  return redirection.Contents();
}

// Catching what code in the test's own process writes to standard output, in both styles.
#ifndef TRACED_GRID_TESTS_STDOUT_CAPTURE_H
#define TRACED_GRID_TESTS_STDOUT_CAPTURE_H

#include <functional>
#include <string>

// Runs `body` with standard output sent to a temporary file, and gives back everything it wrote
// through printf and through std::cout, in the order written. Assertions belong after the call:
// a failure message printed inside `body` would be captured too.
std::string CaptureStdout(const std::function<void()>& body);

#endif  // TRACED_GRID_TESTS_STDOUT_CAPTURE_H

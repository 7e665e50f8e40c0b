// Captures what the code under test writes to standard error (descriptor
// 2), for in-process tests of messages.
#pragma once

#include <cstdio>
#include <string>

// Everything written to descriptor 2 while it lives.
class stderr_capture {
 public:
  stderr_capture();
  ~stderr_capture();
  stderr_capture(const stderr_capture&) = delete;
  stderr_capture& operator=(const stderr_capture&) = delete;

  // Stops capturing and gives what was written.
  std::string text();

 private:
  void restore();
  std::FILE* file_;
  int saved_ = -1;
};

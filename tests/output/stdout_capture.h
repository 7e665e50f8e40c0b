// The printer stream of in-process tests: stdout replaced by a stream that
// keeps every byte and can be made to fail after a number of bytes, the way
// a printer connection fails part-way through a command.
//
//   stdout_capture capture(5);   // takes 5 bytes, then every write fails
//   ... code under test writes to stdout ...
//   capture.taken();             // the bytes the stream accepted
//   capture.offered();           // every byte offered, refused ones included
#pragma once

#include <cstddef>
#include <cstdio>
#include <limits>
#include <string>

class stdout_capture {
public:
  // Replaces stdout with an unbuffered stream that accepts byte_budget
  // bytes; every write after that fails. The default takes everything.
  explicit stdout_capture(size_t byte_budget = std::numeric_limits<size_t>::max());
  // Puts the real stdout back.
  ~stdout_capture();
  stdout_capture(const stdout_capture&) = delete;
  stdout_capture& operator=(const stdout_capture&) = delete;

  const std::string& taken() const { return taken_; }
  const std::string& offered() const { return offered_; }

private:
  static ssize_t write_chunk(void* cookie, const char* bytes, size_t size);

  size_t budget_;
  std::string taken_;
  std::string offered_;
  FILE* saved_stdout_;
  FILE* stream_;
};

// How many times needle occurs in haystack (occurrences may not overlap).
size_t count_of(const std::string& haystack, const std::string& needle);

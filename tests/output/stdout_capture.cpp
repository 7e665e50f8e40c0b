/*
 * Swaps the global stdout for a cookie stream whose writes land in write_chunk, which logs the
 * bytes and enforces the budget until the destructor swaps stdout back.
 */
#include "stdout_capture.h"

#include <gtest/gtest.h>

#include <cerrno>

stdout_capture::stdout_capture(size_t byte_budget) : budget_(byte_budget), saved_stdout_(stdout) {
  cookie_io_functions_t functions = {nullptr, write_chunk, nullptr, nullptr};
  stream_ = fopencookie(this, "w", functions);
  if (stream_ == nullptr) {
    ADD_FAILURE() << "fopencookie failed";
    return;
  }
  // Unbuffered, so a write reaches write_chunk during the call that makes it, not at a later
  // flush.
  setvbuf(stream_, nullptr, _IONBF, 0);
  fflush(stdout);
  stdout = stream_;
}

stdout_capture::~stdout_capture() {
  if (stream_ == nullptr) return;
  // Restored before the close, so stdout never names a closed stream.
  stdout = saved_stdout_;
  fclose(stream_);
}

ssize_t stdout_capture::write_chunk(void* cookie, const char* bytes, size_t size) {
  stdout_capture* capture = static_cast<stdout_capture*>(cookie);
  capture->offered_.append(bytes, size);
  // Cannot wrap: taken_ never grows past budget_. With budget 5 and 3 taken, a 4-byte write has
  // room for 2 and returns 2.
  size_t room = capture->budget_ - capture->taken_.size();
  if (room == 0) {
    // 0, not -1: glibc's cookie streams take 0 as the write error.
    errno = ENOSPC;
    return 0;
  }
  size_t count = size < room ? size : room;
  capture->taken_.append(bytes, count);
  return static_cast<ssize_t>(count);
}

size_t count_of(const std::string& haystack, const std::string& needle) {
  size_t count = 0;
  // Resumes after the whole match, so "aa" counts once in "aaa".
  for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + needle.size()))
    ++count;
  return count;
}

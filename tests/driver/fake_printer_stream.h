// A stand-in printer stream for unit tests of the code that writes to
// stdout: an unbuffered stdio stream (fopencookie) whose writes land in a
// string, each write call taking no more than the test allows, and a scope
// that puts it in place of stdout.
//
//   fake_printer printer;
//   printer.takes = {2, 2, 2};           // three calls take 2 bytes each
//   {
//     printer_stream_swap swap(printer);
//     write_bytes(data, 6);
//   }
//   EXPECT_EQ(3u, printer.write_calls);
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

struct fake_printer {
  std::string taken;                   // every byte the stream took, in order
  std::vector<size_t> takes;           // the most bytes write call i takes; past the list: all
  size_t write_calls = 0;              // write calls the stream received
  std::function<void()> during_write;  // run inside every write call (a signal arriving mid-write)
};

// The cookie's write function: takes what the next entry of takes allows.
inline ssize_t fake_printer_write(void* cookie, const char* data, size_t size) {
  fake_printer& printer = *static_cast<fake_printer*>(cookie);
  size_t limit = printer.write_calls < printer.takes.size() ? printer.takes[printer.write_calls] : size;
  ++printer.write_calls;
  if (printer.during_write) printer.during_write();
  size_t taken = size < limit ? size : limit;
  printer.taken.append(data, taken);
  return static_cast<ssize_t>(taken);
}

// Puts a fake printer in place of stdout for the scope's life. The stream
// is unbuffered, so every fwrite reaches the printer as one write call.
class printer_stream_swap {
 public:
  explicit printer_stream_swap(fake_printer& printer) : saved_(stdout) {
    cookie_io_functions_t functions;
    std::memset(&functions, 0, sizeof functions);
    functions.write = fake_printer_write;
    fake_ = fopencookie(&printer, "w", functions);
    if (fake_ == nullptr) {
      ADD_FAILURE() << "fopencookie failed";
      return;
    }
    setvbuf(fake_, nullptr, _IONBF, 0);
    fflush(stdout);
    stdout = fake_;
  }
  ~printer_stream_swap() {
    if (fake_ == nullptr) return;
    stdout = saved_;
    fclose(fake_);
  }
  printer_stream_swap(const printer_stream_swap&) = delete;
  printer_stream_swap& operator=(const printer_stream_swap&) = delete;

 private:
  FILE* saved_;
  FILE* fake_ = nullptr;
};

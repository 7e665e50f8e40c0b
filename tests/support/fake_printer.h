// A stand-in printer stream for in-process tests of the code that writes to
// the printer: an unbuffered stdio stream (fopencookie) whose writes land in
// a string, a scope that puts it in place of stdout, and the printer sink
// these tests give their jobs, which writes to stdout.
//
// The test says how much the printer takes: in all (byte_budget; every
// write after that fails, the way a printer connection fails in the middle
// of a command) and per write call (takes). Being unbuffered, the
// stream gets every fwrite as one write call.
//
//   fake_printer printer;
//   printer.takes = {2, 2, 2};           // three calls take 2 bytes each
//   {
//     printer_stream_swap swap(printer);
//     write_bytes(data, 6);
//   }
//   EXPECT_EQ(3u, printer.write_calls);
//   EXPECT_EQ("ABCDEF", printer.taken);
//
// Check what the printer got once the scope has ended: while it lasts,
// stdout is the fake, and the message of a failing check would land in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "output/printer_sink.h"

// One write call the printer received.
struct printer_write {
  std::string offered;  // the bytes offered
  size_t taken;         // how many of them, from the first, were taken
};

struct fake_printer {
  size_t byte_budget = SIZE_MAX;       // bytes it takes in all; past them every write takes nothing
  std::vector<size_t> takes;           // the most bytes write call i takes; past the list: all
  std::function<void()> during_write;  // run inside every write call (a signal arriving mid-write)

  size_t write_calls = 0;              // write calls received
  std::string taken;                   // every byte taken, in order
  std::string offered;                 // every byte offered, refused ones and retries included
  std::vector<printer_write> writes;   // each write call
};

// Every byte offered, each write once: a write call that offers again
// exactly what the call before it did not take is the writer's retry of the
// same write, and is left out.
std::string offered_once(const fake_printer& printer);

// The printer sink the in-process tests write through: every write one
// fwrite to whatever stdout is when it is made (the fake printer while a
// printer_stream_swap lasts), a failed write showing as the stream's error
// indicator. Being unbuffered, the fake sees each of the sink's writes as
// one call.
printer_sink stdout_stream_sink();

// Puts a fake printer in place of stdout for the scope's life, then puts
// the real stdout back.
class printer_stream_swap {
 public:
  explicit printer_stream_swap(fake_printer& printer);
  ~printer_stream_swap();
  printer_stream_swap(const printer_stream_swap&) = delete;
  printer_stream_swap& operator=(const printer_stream_swap&) = delete;

 private:
  std::FILE* saved_;
  std::FILE* fake_ = nullptr;
};

/*
 * Routes stdio writes into a test's fake_printer by swapping the global stdout pointer. The swap
 * hands the printer's address to the stream as its cookie, so the printer must outlive the swap.
 * The sink functions look stdout up on each call, so a sink made before the swap still reaches the
 * fake.
 */
#include "support/fake_printer.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <cerrno>
#include <cstring>

namespace {

// The cookie's write function: takes what the budget and the call's entry
// of takes allow. Taking nothing returns 0, not -1: glibc's cookie streams
// take 0 as the write error (and -1 as everything written).
ssize_t fake_printer_write(void* cookie, const char* data, size_t size) {
  fake_printer& printer = *static_cast<fake_printer*>(cookie);
  const size_t call = printer.write_calls++;
  // Runs before the limits are worked out, so a budget or takes entry it changes already applies
  // to this call.
  if (printer.during_write) printer.during_write();
  size_t limit = size;
  if (call < printer.takes.size() && printer.takes[call] < limit) limit = printer.takes[call];
  // The comparison keeps the unsigned subtraction from wrapping if the budget is lowered below
  // what was taken.
  const size_t room = printer.byte_budget > printer.taken.size() ? printer.byte_budget - printer.taken.size() : 0;
  if (room < limit) limit = room;
  printer.offered.append(data, size);
  printer.taken.append(data, limit);
  printer.writes.push_back({std::string(data, size), limit});
  if (limit == 0) errno = ENOSPC;
  return static_cast<ssize_t>(limit);
}

size_t write_stdout_stream(void* /*context*/, const unsigned char* bytes, size_t count) {
  return std::fwrite(bytes, 1, count, stdout);
}

bool stdout_stream_lost(void* /*context*/) { return std::ferror(stdout) != 0; }

// The error indicator is sticky, so an earlier failed write is reported even when the flush itself
// succeeds.
int flush_stdout_stream(void* /*context*/) { return std::fflush(stdout) != 0 || std::ferror(stdout) != 0 ? -1 : 0; }

}  // namespace

printer_sink stdout_stream_sink() { return {nullptr, write_stdout_stream, stdout_stream_lost, flush_stdout_stream, nullptr, nullptr}; }

std::string offered_once(const fake_printer& printer) {
  std::string out;
  for (size_t i = 0; i < printer.writes.size(); ++i) {
    const printer_write& call = printer.writes[i];
    if (i > 0) {
      const printer_write& before = printer.writes[i - 1];
      // Offers "ABCDEF", "CDEF", "EF" with 2 bytes taken each time add only "ABCDEF".
      if (before.taken < before.offered.size() && call.offered == before.offered.substr(before.taken)) continue;
    }
    out += call.offered;
  }
  return out;
}

printer_stream_swap::printer_stream_swap(fake_printer& printer) : saved_(stdout) {
  cookie_io_functions_t functions;
  std::memset(&functions, 0, sizeof functions);
  functions.write = fake_printer_write;
  fake_ = fopencookie(&printer, "w", functions);
  if (fake_ == nullptr) {
    ADD_FAILURE() << "fopencookie failed: " << std::strerror(errno);
    return;
  }
  setvbuf(fake_, nullptr, _IONBF, 0);
  // Text still buffered for the real stdout goes out before the pointer changes.
  std::fflush(stdout);
  stdout = fake_;
}

printer_stream_swap::~printer_stream_swap() {
  if (fake_ == nullptr) return;
  // Restored before the close, so stdout never points at a closed stream.
  stdout = saved_;
  std::fclose(fake_);
}

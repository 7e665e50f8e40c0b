#include "output/channel.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "job_context.h"

namespace {

constexpr int max_write_attempts = 3;

// Whether the printer has lost bytes: a write it took only in part, or a
// sink that lost bytes it had taken (a buffered stream whose flush failed
// drops its buffer, and a later write that fits a fresh buffer would
// otherwise look fine, the job ending well with its pages lost).
bool printer_lost_bytes(const job_context* job) {
  const printer_sink& sink = job->output.sink;
  return job->output.lost || (sink.lost != nullptr && sink.lost(sink.context));
}

// Offers bytes to the sink once; returns how many it took.
size_t offer(job_context* job, const unsigned char* bytes, size_t count) {
  const printer_sink& sink = job->output.sink;
  if (sink.write == nullptr) return 0;
  size_t taken = sink.write(sink.context, bytes, count);
  return taken < count ? taken : count;
}

// Offers count bytes, and what is left of them up to three times in all;
// returns how many the sink took. Bytes it did not take mark the printer
// as having lost bytes.
size_t offer_all(job_context* job, const unsigned char* bytes, size_t count) {
  size_t written = 0;
  for (int attempt = 0; attempt < max_write_attempts && written < count; ++attempt)
    written += offer(job, bytes + written, count - written);
  if (written < count) job->output.lost = true;
  return written;
}

// The end of write_bytes and commit_bytes: 0 when all went to a printer
// that had lost nothing, else -1; then the safe point.
int bytes_handed_over(job_context* job, bool delivered) {
  cancel_point(job);
  return delivered ? 0 : -1;
}

}  // namespace

int write_command(job_context* job, const char* format, ...) {
  if (format == nullptr) return 0;
  char text[64];
  va_list arguments;
  va_start(arguments, format);
  int length = vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (length < 0 || static_cast<size_t>(length) >= sizeof text) return -1;  // no command is that long
  return write_command_bytes(job, reinterpret_cast<const unsigned char*>(text), static_cast<uint32_t>(length));
}

int write_command_bytes(job_context* job, const unsigned char* bytes, uint32_t count) {
  if (job_cancelled(job)) return -1;
  bool lost_before = printer_lost_bytes(job);
  if (count > 0 && offer_all(job, bytes, count) < count) return -1;
  return lost_before ? -1 : 0;
}

int write_bytes(job_context* job, const void* bytes, uint32_t count) {
  if (bytes == nullptr || count == 0) return 0;
  if (job_cancelled(job)) return -1;
  bool lost_before = printer_lost_bytes(job);
  const size_t written = offer_all(job, static_cast<const unsigned char*>(bytes), count);
  return bytes_handed_over(job, written == count && !lost_before);
}

unsigned char* printer_room(job_context* job, size_t count) {
  const printer_sink& sink = job->output.sink;
  if (sink.room == nullptr || sink.commit == nullptr || job_cancelled(job) || printer_lost_bytes(job)) return nullptr;
  return sink.room(sink.context, count);
}

int commit_bytes(job_context* job, uint32_t count) {
  if (count == 0) return 0;
  if (job_cancelled(job)) return -1;
  const printer_sink& sink = job->output.sink;
  bool lost_before = printer_lost_bytes(job);
  const size_t taken = sink.commit(sink.context, count);
  if (taken < count) job->output.lost = true;
  return bytes_handed_over(job, taken == count && !lost_before);
}

int flush_printer(job_context* job) {
  const printer_sink& sink = job->output.sink;
  int result = sink.flush != nullptr ? sink.flush(sink.context) : 0;
  return result != 0 || printer_lost_bytes(job) ? -1 : 0;
}

uint32_t convert_units(uint32_t value, uint32_t from, uint32_t to) {
  if (value == 0 || from == 0 || to == 0) return 0;
  uint64_t product = uint64_t{value} * to;
  uint64_t quotient = product / from;
  // The first decimal is 5 or more exactly when twice the remainder reaches
  // from; ten times the product would not fit in 64 bits for large inputs.
  uint64_t remainder = product % from;
  return static_cast<uint32_t>(2 * remainder >= from ? quotient + 1 : quotient);
}

void* allocate(size_t size) {
  if (size == 0) {
    errno = ENOMEM;
    return nullptr;
  }
  return malloc(size);
}

void release(void* buffer) { free(buffer); }

#include "output/channel.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

constexpr int max_write_attempts = 3;

volatile sig_atomic_t cancel_requested = 0;
void (*cancel_action)(int) = nullptr;

// Self-pipe: the handler writes a byte so that a wait for raster input wakes
// up at once. Both ends are non-blocking.
int wake_pipe[2] = {-1, -1};

void drain_wake_pipe() {
  if (wake_pipe[0] < 0) return;
  unsigned char scratch[64];
  while (read(wake_pipe[0], scratch, sizeof scratch) > 0) {
  }
}

// Whether the printer stream has already lost bytes. stdio reports a failed
// flush (a full disk, a printer gone) only through the stream's error
// indicator and drops the buffer it could not write, so a later write that
// fits in the fresh buffer would otherwise look fine and the job would end
// well with its pages lost.
bool printer_stream_lost_bytes() { return ferror(stdout) != 0; }

}  // namespace

int write_command(const char* format, ...) {
  if (format == nullptr) return 0;
  bool lost_before = printer_stream_lost_bytes();
  va_list arguments;
  va_start(arguments, format);
  int written = vfprintf(stdout, format, arguments);
  va_end(arguments);
  return written < 0 || lost_before ? -1 : 0;
}

int write_bytes(const void* bytes, uint32_t count) {
  if (bytes == nullptr || count == 0) return 0;
  bool lost_before = printer_stream_lost_bytes();
  const unsigned char* next = static_cast<const unsigned char*>(bytes);
  uint32_t written = 0;
  for (int attempt = 0; attempt < max_write_attempts && written < count; ++attempt)
    written += static_cast<uint32_t>(fwrite(next + written, 1, count - written, stdout));
  int result = written == count && !lost_before ? 0 : -1;
  cancel_point();
  return result;
}

void log_message(const char* /*file*/, int /*line*/, const char* /*operation*/, const char* prefix,
                 const char* format, ...) {
  if (format == nullptr) return;
  fputs(prefix, stderr);
  va_list arguments;
  va_start(arguments, format);
  vfprintf(stderr, format, arguments);
  va_end(arguments);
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

void note_cancel_request(int /*signal_number*/) {
  int saved_errno = errno;
  cancel_requested = 1;
  if (wake_pipe[1] >= 0) {
    const unsigned char wake = 1;
    ssize_t ignored = write(wake_pipe[1], &wake, 1);
    (void)ignored;
  }
  errno = saved_errno;
}

void set_cancel_action(void (*action)(int)) {
  cancel_action = action;
  if (wake_pipe[0] < 0 && pipe(wake_pipe) == 0) {
    for (int end : wake_pipe) {
      fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
      fcntl(end, F_SETFD, FD_CLOEXEC);
    }
  }
}

void cancel_point() {
  if (cancel_requested && cancel_action != nullptr) cancel_action(SIGTERM);
}

void discard_cancel_request() {
  cancel_requested = 0;
  drain_wake_pipe();
}

namespace {

// Raster input read ahead of libcups. libcups asks for an uncompressed
// stream one line at a time; taking the input a block at a time makes that
// one wait and one read per block instead of two system calls per line.
constexpr size_t input_block_bytes = 64 * 1024;
unsigned char input_block[input_block_bytes];
size_t input_block_start = 0;  // next unread byte of input_block
size_t input_block_end = 0;    // end of the bytes read into input_block

// Waits for input or a cancellation request and reads what is there, up to
// length bytes; a cancellation is carried out at once.
ssize_t wait_and_read(int input, unsigned char* buffer, size_t length) {
  for (;;) {
    cancel_point();
    pollfd waits[2] = {{input, POLLIN, 0}, {wake_pipe[0], POLLIN, 0}};
    int ready = poll(waits, wake_pipe[0] >= 0 ? 2 : 1, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (ready > 0 && waits[1].revents != 0 && !cancel_requested) drain_wake_pipe();
    if (waits[0].revents != 0) {
      ssize_t got = read(input, buffer, length);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      return got;
    }
  }
}

}  // namespace

ssize_t read_raster_input(void* context, unsigned char* buffer, size_t length) {
  raster_input* input = static_cast<raster_input*>(context);
  cancel_point();
  if (input_block_start == input_block_end) {
    // Large requests go straight to the caller's buffer.
    if (length >= input_block_bytes) {
      ssize_t got = wait_and_read(input->descriptor, buffer, length);
      if (got > 0) input->bytes_read += static_cast<uint64_t>(got);
      return got;
    }
    ssize_t got = wait_and_read(input->descriptor, input_block, input_block_bytes);
    if (got <= 0) return got;
    input->bytes_read += static_cast<uint64_t>(got);
    input_block_start = 0;
    input_block_end = static_cast<size_t>(got);
  }
  size_t count = std::min(length, input_block_end - input_block_start);
  memcpy(buffer, input_block + input_block_start, count);
  input_block_start += count;
  return static_cast<ssize_t>(count);
}

#include "input/raster_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "job_context.h"
#include "output/channel.h"

namespace {

// libcups asks for an uncompressed stream one line at a time; taking the
// input a block at a time makes that one wait and one read per block
// instead of two system calls per line.
constexpr size_t input_block_bytes = 64 * 1024;

void drain_wake_pipe(raster_input& input) {
  if (input.wake_pipe[0] < 0) return;
  unsigned char scratch[64];
  while (read(input.wake_pipe[0], scratch, sizeof scratch) > 0) {
  }
}

// Waits for input or a cancellation request and reads what is there, up to
// length bytes. Returns -1 once the job is cancelled. A regular file's read
// waits for no other process: it is read at once.
ssize_t wait_and_read(job_context* job, unsigned char* buffer, size_t length) {
  raster_input& input = job->input;
  for (;;) {
    if (cancel_point(job)) return -1;
    if (input.regular_file) {
      ssize_t got = read(input.descriptor, buffer, length);
      if (got < 0 && errno == EINTR) continue;
      return got;
    }
    pollfd waits[2] = {{input.descriptor, POLLIN, 0}, {input.wake_pipe[0], POLLIN, 0}};
    int ready = poll(waits, input.wake_pipe[0] >= 0 ? 2 : 1, -1);
    if (ready < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // A wake-up for a request that no longer counts is only drained.
    if (ready > 0 && waits[1].revents != 0 && job->cancel.requested.value.load() == 0) drain_wake_pipe(input);
    if (waits[0].revents != 0) {
      ssize_t got = read(input.descriptor, buffer, length);
      if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      return got;
    }
  }
}

}  // namespace

int open_raster_input(job_context* job, int descriptor) {
  raster_input& input = job->input;
  struct stat status;
  const bool regular_file = fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
  input = raster_input{descriptor, 0, nullptr, 0, 0, {-1, -1}, regular_file, true};
  input.block = static_cast<unsigned char*>(allocate(input_block_bytes));
  if (input.block == nullptr) return RESULT_ENOMEM;
  // Only a wait for input needs waking.
  if (regular_file) return RESULT_OK;
  if (pipe(input.wake_pipe) == 0) {
    for (int end : input.wake_pipe) {
      fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
      fcntl(end, F_SETFD, FD_CLOEXEC);
    }
    job->cancel.wake_fd_plus_1.value.store(input.wake_pipe[1] + 1);
  } else {
    input.wake_pipe[0] = input.wake_pipe[1] = -1;
  }
  return RESULT_OK;
}

ssize_t read_raster_input(void* context, unsigned char* buffer, size_t length) {
  job_context* job = static_cast<job_context*>(context);
  raster_input& input = job->input;
  if (cancel_point(job) || input.block == nullptr) return -1;
  if (input.block_start == input.block_end) {
    // Large requests go straight to the caller's buffer.
    if (length >= input_block_bytes) {
      ssize_t got = wait_and_read(job, buffer, length);
      if (got > 0) input.bytes_read += static_cast<uint64_t>(got);
      return got;
    }
    ssize_t got = wait_and_read(job, input.block, input_block_bytes);
    if (got <= 0) return got;
    input.bytes_read += static_cast<uint64_t>(got);
    input.block_start = 0;
    input.block_end = static_cast<size_t>(got);
  }
  size_t count = std::min(length, input.block_end - input.block_start);
  memcpy(buffer, input.block + input.block_start, count);
  input.block_start += count;
  return static_cast<ssize_t>(count);
}

void close_raster_input(job_context* job) {
  raster_input& input = job->input;
  if (!input.opened) return;
  job->cancel.wake_fd_plus_1.value.store(0);
  for (int& end : input.wake_pipe) {
    if (end >= 0) close(end);
    end = -1;
  }
  release(input.block);
  input.block = nullptr;
  input.block_start = input.block_end = 0;
  input.opened = false;
}

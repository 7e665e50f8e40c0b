#include "cancellation.h"

#include <cerrno>
#include <unistd.h>

#include "job_context.h"

void request_cancel(job_context* job) {
  if (job == nullptr || job->cancel.allowed.value.load() == 0) return;
  job->cancel.requested.value.store(1);
  // Wakes a wait for raster input; write is async-signal-safe.
  const int wake = job->cancel.wake_fd_plus_1.value.load() - 1;
  if (wake >= 0) {
    int saved_errno = errno;
    const unsigned char byte = 1;
    ssize_t ignored = write(wake, &byte, 1);
    (void)ignored;
    errno = saved_errno;
  }
}

void allow_cancel(job_context* job) { job->cancel.allowed.value.store(1); }

void ignore_cancel(job_context* job) {
  job->cancel.allowed.value.store(0);
  job->cancel.requested.value.store(0);
}

bool act_on_cancel(job_context* job) {
  switch (job->cancel.phase) {
    case CANCEL_ACTED:
      return true;
    case CANCEL_FINISHING:
      return false;
    case CANCEL_NONE:
      break;
  }
  if (job->cancel.requested.value.load() == 0) return false;
  // The printer still expects the whole announced data of a bit image
  // begun now; cancel_job gives it that many zero bytes.
  job->cancel.owed_bytes = job->graphics_length;
  job->cancel.phase = CANCEL_ACTED;
  return true;
}

// Cancellation of a job: a request that any thread or a signal handler may
// make, acted on by the job at its safe points, where no write, allocation
// or raster read is half done:
// - after every write_bytes (so after every whole command),
// - after every raster line handled,
// - at once while the job waits for raster input (read_raster_input).
// From then on nothing more of the page is written; the stage returns, and
// every entry point of the job returns RESULT_CANCELLED. The front end then
// calls cancel_job, which writes the tail the printer needs. Requests count
// only while a page is printed: from allow_cancel (begin_page calls it)
// until the start of end_page; one made at any other time is dropped.
#pragma once

#include <atomic>
#include <cstdint>

struct job_context;

enum cancel_phase : uint8_t {
  CANCEL_NONE,       // printing normally
  CANCEL_ACTED,      // acted on at a safe point: nothing more is written
  CANCEL_FINISHING,  // cancel_job is writing the tail: writes go through, no safe point acts
};

// An int that a signal handler or another thread may set while the job's
// own thread reads it; lock-free, so async-signal-safe. Copying a record that
// holds one copies its value.
struct shared_flag {
  std::atomic<int> value{0};
  shared_flag() = default;
  shared_flag(const shared_flag& other) : value(other.value.load()) {}
  shared_flag& operator=(const shared_flag& other) {
    value.store(other.value.load());
    return *this;
  }
};
static_assert(std::atomic<int>::is_always_lock_free, "a cancel request must be async-signal-safe");

struct cancel_state {
  shared_flag allowed;    // requests count now (a page is printed)
  shared_flag requested;  // a request has been made and counts
  shared_flag wake_fd_plus_1;  // write end of the raster input's wake-up pipe, plus 1; 0: none
  cancel_phase phase;     // what the job has done about it
  uint32_t owed_bytes;    // data bytes of the bit image begun when the request was acted on
};

// Asks the job to cancel. Async-signal-safe and callable from any thread
// while the job is open; dropped while requests do not count.
void request_cancel(job_context* job);

// Lets requests count (a page starts). Earlier requests stay dropped.
void allow_cancel(job_context* job);

// Stops requests counting and drops one not yet acted on (a page ends).
void ignore_cancel(job_context* job);

// A safe point: acts on a request that counts. Returns true when the job is
// cancelled (now or earlier) and its stage must stop; false while cancel_job
// writes the tail. Cheap enough for every write and every line (defined in
// job_context.h, where the record is complete).
inline bool cancel_point(job_context* job);

// The rest of cancel_point, once something is to be decided.
bool act_on_cancel(job_context* job);

// Whether the job has been cancelled and its tail is not yet written
// (defined in job_context.h).
inline bool job_cancelled(const job_context* job);

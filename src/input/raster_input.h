// The raster input of a filter job: a descriptor read ahead a block at a
// time for libcups, watching for a cancellation while it waits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

struct job_context;

struct raster_input {
  int descriptor;         // where the raster comes from, or -1
  uint64_t bytes_read;    // read from it so far (an input without a sync word is told from an empty one)
  unsigned char* block;   // the read-ahead block (owned), or nullptr
  size_t block_start;     // next unread byte of block
  size_t block_end;       // end of the bytes read into block
  int wake_pipe[2];       // wakes a wait for input when a cancellation is requested; -1 when none
  bool regular_file;      // the descriptor is a regular file: reads never wait, so no poll and no pipe
  bool opened;            // open_raster_input has run: block and pipe are this input's
};

// Starts reading the job's raster from descriptor. Returns 0, or 12 when
// the read-ahead block cannot be allocated. A regular file is read without
// waiting, and has no wake-up pipe; anything else is polled together with
// the pipe. Without a wake-up pipe (no descriptors left) a cancellation is
// still noticed when input arrives.
int open_raster_input(job_context* job, int descriptor);

// Reads raster input for libcups (a cupsRasterOpenIO callback; context is
// the job_context), a block at a time. While it waits for input it acts on
// a cancellation request at once, and before every read otherwise: it then
// returns -1, and so does every later call.
ssize_t read_raster_input(void* context, unsigned char* buffer, size_t length);

// Gives back the read-ahead block and closes the wake-up pipe; the
// descriptor itself belongs to the caller. Safe to call twice.
void close_raster_input(job_context* job);

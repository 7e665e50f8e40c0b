/*
 * Buffers a descriptor behind a read callback: the block is refilled only once its last byte has
 * been handed out, and open_read_ahead has to run before the first callback.
 */
#include "read_ahead.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

void open_read_ahead(read_ahead* ahead, int input) {
  ahead->input = input;
  ahead->bytes_read = 0;
  ahead->start = ahead->end = 0;
}

ssize_t read_ahead_input(void* context, unsigned char* buffer, size_t length) {
  read_ahead* ahead = static_cast<read_ahead*>(context);
  if (ahead->start == ahead->end) {
    if (length >= sizeof ahead->block) {
      ssize_t got = read(ahead->input, buffer, length);
      if (got > 0) ahead->bytes_read += static_cast<uint64_t>(got);
      return got;
    }
    ssize_t got = read(ahead->input, ahead->block, sizeof ahead->block);
    if (got <= 0) return got;
    ahead->bytes_read += static_cast<uint64_t>(got);
    ahead->start = 0;
    ahead->end = static_cast<size_t>(got);
  }
  // May serve less than asked: with 100 bytes left in block, a request for 300 gets 100, and the
  // next call refills.
  size_t count = std::min(length, ahead->end - ahead->start);
  memcpy(buffer, ahead->block + ahead->start, count);
  ahead->start += count;
  return static_cast<ssize_t>(count);
}

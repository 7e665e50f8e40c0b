// The raster read-ahead of the bench's own programs: a descriptor read in
// 64 KiB blocks and served to libcups piece by piece through the
// cupsRasterOpenIO callback, as the filter reads its input.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

struct read_ahead {
  int input;                       // the raster's descriptor
  uint64_t bytes_read;             // taken from the descriptor so far
  size_t start;                    // next unread byte of block
  size_t end;                      // end of the bytes read into block
  unsigned char block[64 * 1024];  // the block last read
};

// Makes ahead read from the descriptor input, from its current position.
void open_read_ahead(read_ahead* ahead, int input);

// Serves libcups up to length bytes (a cupsRasterOpenIO callback; context
// is the read_ahead). A request of a whole block or more goes straight to
// the caller's buffer, as in the filter.
ssize_t read_ahead_input(void* context, unsigned char* buffer, size_t length);

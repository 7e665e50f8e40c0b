// The benchmark's baseline: reads a CUPS raster stream page header by page
// header and line by line with libcups, and does nothing else. Whatever the
// filter takes beyond this program's time is its own cost.
//
//   read_only_baseline [--read-ahead] [file]     (standard input without a file)
//
// Plain, libcups reads the descriptor itself: one read() per raster line of
// an uncompressed stream. With --read-ahead the input is read in 64 KiB
// blocks through a callback, as the filter reads it, so that the comparison
// shows the filter's own work alone.
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The read-ahead: a block of input served to libcups piece by piece.
struct read_ahead {
  int input;
  unsigned char block[64 * 1024];
  size_t start = 0;
  size_t end = 0;
};

ssize_t read_ahead_input(void* context, unsigned char* buffer, size_t length) {
  read_ahead* ahead = static_cast<read_ahead*>(context);
  if (ahead->start == ahead->end) {
    if (length >= sizeof ahead->block) return read(ahead->input, buffer, length);
    ssize_t got = read(ahead->input, ahead->block, sizeof ahead->block);
    if (got <= 0) return got;
    ahead->start = 0;
    ahead->end = static_cast<size_t>(got);
  }
  size_t count = std::min(length, ahead->end - ahead->start);
  memcpy(buffer, ahead->block + ahead->start, count);
  ahead->start += count;
  return static_cast<ssize_t>(count);
}

}  // namespace

int main(int argc, char* argv[]) {
  int first_file = 1;
  const bool use_read_ahead = argc > 1 && strcmp(argv[1], "--read-ahead") == 0;
  if (use_read_ahead) ++first_file;
  int input = 0;
  if (argc > first_file) {
    input = open(argv[first_file], O_RDONLY);
    if (input < 0) {
      perror(argv[first_file]);
      return 1;
    }
  }
  static read_ahead ahead;
  ahead.input = input;
  cups_raster_t* raster = use_read_ahead ? cupsRasterOpenIO(read_ahead_input, &ahead, CUPS_RASTER_READ)
                                         : cupsRasterOpen(input, CUPS_RASTER_READ);
  if (raster == nullptr) {
    fprintf(stderr, "not a raster stream\n");
    return 1;
  }
  cups_page_header2_t header;
  std::vector<unsigned char> line;
  unsigned long lines = 0;
  while (cupsRasterReadHeader2(raster, &header) != 0) {
    line.resize(header.cupsBytesPerLine);
    for (unsigned y = 0; y < header.cupsHeight; ++y) {
      if (cupsRasterReadPixels(raster, line.data(), header.cupsBytesPerLine) == 0) break;
      ++lines;
    }
  }
  cupsRasterClose(raster);
  if (input != 0) close(input);
  return lines > 0 ? 0 : 1;
}

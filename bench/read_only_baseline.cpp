// Reads a CUPS raster stream page header by page header and line by line
// with libcups, and does nothing else: no printer stream at all. The bench
// shows its time beside the limit program's as "reads only", to tell how
// much of the limit is the reading.
//
//   read_only_baseline [--read-ahead] [file]     (standard input without a file)
//
// Plain, libcups reads the descriptor itself: one read() per raster line of
// an uncompressed stream. With --read-ahead the input is read in 64 KiB
// blocks through a callback, as the filter and the limit program read it.
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "read_ahead.h"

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
  open_read_ahead(&ahead, input);
  cups_raster_t* raster = use_read_ahead ? cupsRasterOpenIO(read_ahead_input, &ahead, CUPS_RASTER_READ)
                                         : cupsRasterOpen(input, CUPS_RASTER_READ);
  if (raster == nullptr) {
    fprintf(stderr, "not a raster stream\n");
    return 1;
  }
  cups_page_header2_t header;
  unsigned char* line = nullptr;  // one raster line, grown to the widest page
  size_t line_bytes = 0;
  unsigned long lines = 0;
  while (cupsRasterReadHeader2(raster, &header) != 0) {
    if (header.cupsBytesPerLine > line_bytes) {
      line_bytes = header.cupsBytesPerLine;
      free(line);
      line = static_cast<unsigned char*>(malloc(line_bytes));
      if (line == nullptr) return 1;
    }
    for (unsigned y = 0; y < header.cupsHeight; ++y) {
      if (cupsRasterReadPixels(raster, line, header.cupsBytesPerLine) == 0) break;
      ++lines;
    }
  }
  free(line);
  cupsRasterClose(raster);
  if (input != 0) close(input);
  return lines > 0 ? 0 : 1;
}

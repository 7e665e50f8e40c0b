// The limit the filter is measured against: reads a CUPS raster stream
// exactly as the filter does (64 KiB blocks through the cupsRasterOpenIO
// callback, cupsRasterReadHeader2, cupsRasterReadPixels one line at a time)
// and writes a given number of bytes to standard output, spread over the
// input as it is read. It does no other work, so nothing the filter must do
// for that input can take less than this program.
//
//   limit_program [--block-bytes N] BYTES FILE
//
// BYTES is the length of the filter's printer stream for FILE. The bytes
// written are a fixed pattern, not printer commands, N bytes to a write
// (64 KiB, the most, unless asked): fewer calls suit /dev/null, but into a
// pipe a few pages a write can be faster, as the reader then drains the pipe
// while the writer fills it. The bench tries several and keeps the fastest.
#include <cups/raster.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "read_ahead.h"

namespace {

constexpr size_t largest_block_bytes = 64 * 1024;

// The output's progress: what is to be written in all and what has been.
struct output_share {
  uint64_t total_bytes;    // the filter's stream length for this input
  uint64_t input_bytes;    // the input file's length
  uint64_t written_bytes;  // written so far
  size_t block_bytes;      // bytes to a write
  unsigned char block[largest_block_bytes];
};

// Writes count bytes whole, across short writes. Returns 0, or -1 when
// standard output fails.
int write_whole(const unsigned char* bytes, size_t count) {
  while (count > 0) {
    ssize_t done = write(1, bytes, count);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return -1;
    bytes += done;
    count -= static_cast<size_t>(done);
  }
  return 0;
}

// Writes whole blocks while the output is behind the input: after
// input_read of the input's bytes, the same share of the output. Where the
// filter writes as it reads, so does the limit, and a reader at the other
// end of a pipe works alongside both alike. Called once per input block
// read, not per line, so that the pacing itself costs next to nothing.
// Returns 0 or -1.
int keep_pace(output_share* out, uint64_t input_read) {
  // The share in floating point: it only paces; write_rest makes the count exact.
  const double share =
      out->input_bytes > 0 ? static_cast<double>(input_read) / static_cast<double>(out->input_bytes) : 1;
  const double due = share * static_cast<double>(out->total_bytes);
  while (static_cast<double>(out->written_bytes + out->block_bytes) <= due) {
    if (write_whole(out->block, out->block_bytes) != 0) return -1;
    out->written_bytes += out->block_bytes;
  }
  return 0;
}

// Writes what is left of the output at the end of the input. Returns 0 or -1.
int write_rest(output_share* out) {
  while (out->written_bytes < out->total_bytes) {
    const uint64_t left = out->total_bytes - out->written_bytes;
    const size_t count = left < out->block_bytes ? static_cast<size_t>(left) : out->block_bytes;
    if (write_whole(out->block, count) != 0) return -1;
    out->written_bytes += count;
  }
  return 0;
}

// Reads a whole decimal number from text into value; returns 0, or -1 when
// text is not one.
int parse_count(const char* text, unsigned long long* value) {
  char* end = nullptr;
  *value = strtoull(text, &end, 10);
  return end != text && *end == '\0' ? 0 : -1;
}

}  // namespace

int main(int argc, char* argv[]) {
  unsigned long long block_bytes = largest_block_bytes, total_bytes = 0;
  int first = 1;
  if (argc == 5 && strcmp(argv[1], "--block-bytes") == 0) {
    if (parse_count(argv[2], &block_bytes) != 0) block_bytes = 0;
    first = 3;
  }
  if (argc != first + 2 || block_bytes == 0 || block_bytes > largest_block_bytes ||
      parse_count(argv[first], &total_bytes) != 0) {
    fprintf(stderr, "usage: %s [--block-bytes 1..%zu] BYTES FILE\n", argv[0], largest_block_bytes);
    return 2;
  }
  const char* path = argv[first + 1];
  const int input = open(path, O_RDONLY);
  struct stat input_status;
  if (input < 0 || fstat(input, &input_status) != 0) {
    perror(path);
    return 1;
  }
  static read_ahead ahead;
  open_read_ahead(&ahead, input);
  static output_share out;
  out.total_bytes = total_bytes;
  out.input_bytes = static_cast<uint64_t>(input_status.st_size);
  out.written_bytes = 0;
  out.block_bytes = static_cast<size_t>(block_bytes);
  memset(out.block, 0x55, out.block_bytes);  // only the part in use is resident, as in any output buffer

  cups_raster_t* raster = cupsRasterOpenIO(read_ahead_input, &ahead, CUPS_RASTER_READ);
  if (raster == nullptr) {
    fprintf(stderr, "%s: not a raster stream\n", path);
    return 1;
  }
  int result = 0;
  cups_page_header2_t header;
  unsigned char* line = nullptr;  // one raster line, grown to the widest page
  size_t line_bytes = 0;
  uint64_t paced_input = 0;  // input bytes the output has been paced to
  while (result == 0 && cupsRasterReadHeader2(raster, &header) != 0) {
    if (header.cupsBytesPerLine > line_bytes) {
      line_bytes = header.cupsBytesPerLine;
      free(line);
      line = static_cast<unsigned char*>(malloc(line_bytes));
      if (line == nullptr) {
        fprintf(stderr, "%s: no memory for a line of %zu bytes\n", path, line_bytes);
        return 1;
      }
    }
    for (unsigned y = 0; y < header.cupsHeight && result == 0; ++y) {
      if (cupsRasterReadPixels(raster, line, header.cupsBytesPerLine) == 0) break;
      if (ahead.bytes_read != paced_input) {
        paced_input = ahead.bytes_read;
        result = keep_pace(&out, paced_input);
      }
    }
  }
  free(line);
  cupsRasterClose(raster);
  close(input);
  if (result == 0) result = write_rest(&out);
  if (result != 0) {
    perror("standard output");
    return 1;
  }
  return 0;
}

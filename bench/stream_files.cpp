/*
 * Answers the bench's questions about a file: its length, its page count, and where it first
 * departs from another. The two answers that need the file's contents come from workers run
 * through in_child, which take their arguments behind a void pointer and hand back a single
 * int64_t. The length needs only stat, so it is taken in the calling process. Failure is negative
 * throughout; counts, offsets and streams_identical are not.
 */
#include "stream_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include <cups/raster.h>

#include "process_runs.h"

namespace {

constexpr size_t compare_block_bytes = 64 * 1024;

// The two paths compare_streams hands to its child.
struct stream_pair {
  const std::string* path;
  const std::string* reference_path;
};

// count_raster_pages' work in the child; context is the path.
int64_t count_pages_here(const void* context) {
  const std::string& path = *static_cast<const std::string*>(context);
  const int input = open(path.c_str(), O_RDONLY);
  if (input < 0) return -1;
  cups_raster_t* raster = cupsRasterOpen(input, CUPS_RASTER_READ);
  if (raster == nullptr) {
    close(input);
    return -1;
  }
  int64_t pages = 0;
  cups_page_header2_t header;
  std::vector<unsigned char> line;
  while (cupsRasterReadHeader2(raster, &header) != 0) {
    ++pages;
    line.resize(header.cupsBytesPerLine);
    // The pixels are read only to be passed over, since the next page's header follows them in the
    // stream. A page whose lines break off has already been counted.
    for (unsigned y = 0; y < header.cupsHeight; ++y)
      if (cupsRasterReadPixels(raster, line.data(), header.cupsBytesPerLine) == 0) break;
  }
  cupsRasterClose(raster);
  close(input);
  return pages;
}

// Reads up to count bytes, fewer only at the end of the file; -1 on error.
ssize_t read_fully(int input, unsigned char* buffer, size_t count) {
  size_t done = 0;
  // Joins short reads, because compare_here takes blocks of unequal length to mean that one file
  // has ended.
  while (done < count) {
    ssize_t got = read(input, buffer + done, count - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

// compare_streams' work in the child; context is the stream_pair.
int64_t compare_here(const void* context) {
  const stream_pair& pair = *static_cast<const stream_pair*>(context);
  const int stream = open(pair.path->c_str(), O_RDONLY);
  const int reference = open(pair.reference_path->c_str(), O_RDONLY);
  if (stream < 0 || reference < 0) return -1;
  static unsigned char ours[compare_block_bytes], theirs[compare_block_bytes];
  int64_t offset = 0;
  for (;;) {
    const ssize_t got = read_fully(stream, ours, sizeof ours);
    const ssize_t expected = read_fully(reference, theirs, sizeof theirs);
    if (got < 0 || expected < 0) return -1;
    const size_t common = static_cast<size_t>(got < expected ? got : expected);
    if (memcmp(ours, theirs, common) != 0)
      for (size_t i = 0; i < common; ++i)
        if (ours[i] != theirs[i]) return offset + static_cast<int64_t>(i);
    // With files of 70000 and 65536 bytes that agree so far, the second round gets 4464 and 0
    // bytes, so common is 0 and the result is 65536.
    if (got != expected) return offset + static_cast<int64_t>(common);
    if (got == 0) return streams_identical;
    offset += got;
  }
}

}  // namespace

int64_t count_raster_pages(const std::string& path) { return in_child(count_pages_here, &path); }

int64_t file_bytes(const std::string& path) {
  struct stat status;
  if (stat(path.c_str(), &status) != 0) return -1;
  return static_cast<int64_t>(status.st_size);
}

int64_t compare_streams(const std::string& path, const std::string& reference_path) {
  const stream_pair pair = {&path, &reference_path};
  return in_child(compare_here, &pair);
}

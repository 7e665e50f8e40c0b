// dmpr-raster-check: a program of the scheduler test only (it is never
// installed). It holds a printer stream against the CUPS raster it was made
// from, dot for dot, with the tests' dot checker (tests/support/dot_check.h):
// each pass of the print head must land on dots of the raster, and
// together the passes must print every dot of the raster exactly once and
// nothing else, but for the one line low that 1/180-inch feeds force at
// 360 dpi.
//
// usage: dmpr-raster-check [--shift COLUMNS LINES] RASTER STREAM
//
// --shift is the print offset the job was printed with, in dots (positive:
// right and down): the raster's dots are expected moved by it, and those it
// moves off the page not at all. Exit status 0 when stream and raster match;
// 1 when they do not, with the first mismatches on standard error; 2 when a
// file cannot be read or the arguments are wrong.
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/dot_check.h"

namespace {

constexpr int CHECK_MATCH = 0;
constexpr int CHECK_MISMATCH = 1;
constexpr int CHECK_UNREADABLE = 2;

// Reads every page of a CUPS raster file. The pages must be 1 bit per pixel
// in black (cupsColorSpace 3), as the printer descriptions ask Ghostscript
// for. Returns CHECK_MATCH, or CHECK_UNREADABLE with a message.
int read_raster(const char* path, std::vector<raster_dots>& pages) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) {
    perror(path);
    return CHECK_UNREADABLE;
  }
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
  int result = raster != nullptr ? CHECK_MATCH : CHECK_UNREADABLE;
  cups_page_header2_t h;
  while (result == CHECK_MATCH && cupsRasterReadHeader2(raster, &h)) {
    if (h.cupsBitsPerPixel != 1 || h.cupsColorSpace != CUPS_CSPACE_K || h.cupsBytesPerLine != (h.cupsWidth + 7) / 8 ||
        h.HWResolution[0] == 0 || h.HWResolution[1] == 0) {
      fprintf(stderr, "%s: page %zu is not 1-bit black at a resolution (%u bits, colour space %u, %ux%u dpi)\n", path,
              pages.size() + 1, h.cupsBitsPerPixel, h.cupsColorSpace, h.HWResolution[0], h.HWResolution[1]);
      result = CHECK_UNREADABLE;
      break;
    }
    raster_dots page;
    page.width = h.cupsWidth;
    page.height = h.cupsHeight;
    page.horizontal_dpi = h.HWResolution[0];
    page.vertical_dpi = h.HWResolution[1];
    page.bytes_per_line = h.cupsBytesPerLine;
    page.lines.resize(static_cast<size_t>(h.cupsBytesPerLine) * h.cupsHeight);
    for (uint32_t y = 0; y < h.cupsHeight && result == CHECK_MATCH; ++y)
      if (cupsRasterReadPixels(raster, page.lines.data() + static_cast<size_t>(y) * h.cupsBytesPerLine,
                               h.cupsBytesPerLine) != h.cupsBytesPerLine) {
        fprintf(stderr, "%s: page %zu ends at line %u of %u\n", path, pages.size() + 1, y, h.cupsHeight);
        result = CHECK_UNREADABLE;
      }
    pages.push_back(page);
  }
  if (raster != nullptr) cupsRasterClose(raster);
  close(fd);
  if (result == CHECK_MATCH && pages.empty()) {
    fprintf(stderr, "%s: no raster pages\n", path);
    result = CHECK_UNREADABLE;
  }
  return result;
}

// Reads a whole file. Returns CHECK_MATCH, or CHECK_UNREADABLE with a
// message.
int read_file(const char* path, std::vector<unsigned char>& bytes) {
  FILE* file = fopen(path, "rb");
  if (file == nullptr) {
    perror(path);
    return CHECK_UNREADABLE;
  }
  unsigned char chunk[65536];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  int result = ferror(file) ? CHECK_UNREADABLE : CHECK_MATCH;
  if (result != CHECK_MATCH) perror(path);
  fclose(file);
  return result;
}

// Reads a signed number of dots; 0, or -1 when text is no whole number.
int parse_dots(const char* text, int64_t& dots) {
  char* end = nullptr;
  long long value = strtoll(text, &end, 10);
  if (end == text || *end != '\0') return -1;
  dots = value;
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  dot_offset shift;
  int first = 1;
  if (argc == 6 && strcmp(argv[1], "--shift") == 0) {
    if (parse_dots(argv[2], shift.columns) != 0 || parse_dots(argv[3], shift.lines) != 0) argc = 0;
    first = 4;
  }
  if (argc != first + 2) {
    fputs("usage: dmpr-raster-check [--shift COLUMNS LINES] RASTER STREAM\n", stderr);
    return CHECK_UNREADABLE;
  }
  const char* raster_path = argv[first];
  const char* stream_path = argv[first + 1];

  std::vector<raster_dots> pages;
  std::vector<unsigned char> bytes;
  if (read_raster(raster_path, pages) != CHECK_MATCH || read_file(stream_path, bytes) != CHECK_MATCH)
    return CHECK_UNREADABLE;

  stream_preview preview;
  dot_check_report report;
  if (check_stream_dots(bytes.data(), bytes.size(), pages, shift, preview, report) != 0) {
    fprintf(stderr, "%s does not print %s dot for dot:\n%s", stream_path, raster_path,
            describe_mismatches(report).c_str());
    return CHECK_MISMATCH;
  }
  printf("%s matches %s: %zu pages, %llu dots, %llu passes (%llu one line low)\n", stream_path, raster_path,
         pages.size(), static_cast<unsigned long long>(report.dots), static_cast<unsigned long long>(report.passes),
         static_cast<unsigned long long>(report.passes_low));
  return CHECK_MATCH;
}

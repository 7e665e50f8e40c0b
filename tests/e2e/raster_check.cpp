// dmpr-raster-check: a program of the scheduler test only (it is never
// installed). It holds a printer stream against the CUPS raster it was made
// from, dot for dot: dmpr-preview's printer model plays the stream, every
// pass of the print head is drawn at the raster's resolution, counted from
// the page's origin (its first printable line and the left margin, where the
// raster's line 0 and column 0 print), and each pass must land on dots of
// the raster; together the passes must print every dot of the raster
// exactly once and nothing else.
//
// The one difference allowed is what the printer's units cannot express:
// paper feeds come in 1/180 inch, so at 360 dpi down a pass that starts on
// an odd raster line lands one line low. Across, passes start on the
// 1/360-inch unit, which at 80 and 240 dpi is still inside the raster dot's
// cell, so the columns are exact at every density.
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

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dmpr-preview/preview.h"

namespace {

constexpr int CHECK_MATCH = 0;
constexpr int CHECK_MISMATCH = 1;
constexpr int CHECK_UNREADABLE = 2;

constexpr uint64_t points_per_inch = 72;  // the raster header's ImagingBoundingBox unit

// Mismatches described one by one; the rest are only counted.
constexpr uint32_t max_reported_mismatches = 12;

struct raster_page {
  cups_page_header2_t header;
  std::vector<unsigned char> lines;  // cupsHeight lines of cupsBytesPerLine, 1 bit per pixel
};

// The print offset in dots: output column = raster column + columns.
struct print_shift {
  int64_t columns = 0;
  int64_t lines = 0;
};

struct check_report {
  uint64_t mismatches = 0;   // dots out of place
  uint32_t reported = 0;     // lines written about them
  uint64_t dots = 0;         // raster dots printed where they belong
  uint64_t passes = 0;
  uint64_t passes_low = 0;   // passes that landed one line low
};

// Describes count mismatches on standard error in one line while fewer
// lines than the limit have been written; counts them in any case.
void mismatch(check_report& report, uint64_t count, const char* format, ...) __attribute__((format(printf, 3, 4)));
void mismatch(check_report& report, uint64_t count, const char* format, ...) {
  report.mismatches += count;
  if (report.reported >= max_reported_mismatches) return;
  ++report.reported;
  va_list arguments;
  va_start(arguments, format);
  fputs("mismatch: ", stderr);
  vfprintf(stderr, format, arguments);
  fputc('\n', stderr);
  va_end(arguments);
}

// Reads every page of a CUPS raster file. The pages must be 1 bit per pixel
// in black (cupsColorSpace 3), as the printer descriptions ask Ghostscript
// for. Returns CHECK_MATCH, or CHECK_UNREADABLE with a message.
int read_raster(const char* path, std::vector<raster_page>& pages) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) {
    perror(path);
    return CHECK_UNREADABLE;
  }
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
  int result = raster != nullptr ? CHECK_MATCH : CHECK_UNREADABLE;
  raster_page page;
  while (result == CHECK_MATCH && cupsRasterReadHeader2(raster, &page.header)) {
    const cups_page_header2_t& h = page.header;
    if (h.cupsBitsPerPixel != 1 || h.cupsColorSpace != CUPS_CSPACE_K || h.cupsBytesPerLine != (h.cupsWidth + 7) / 8 ||
        h.HWResolution[0] == 0 || h.HWResolution[1] == 0) {
      fprintf(stderr, "%s: page %zu is not 1-bit black at a resolution (%u bits, colour space %u, %ux%u dpi)\n", path,
              pages.size() + 1, h.cupsBitsPerPixel, h.cupsColorSpace, h.HWResolution[0], h.HWResolution[1]);
      result = CHECK_UNREADABLE;
      break;
    }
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

// Whether the raster has a dot at output pixel (x, y), the raster moved by
// the print shift; nothing outside the page.
bool expected_dot(const raster_page& page, const print_shift& shift, int64_t x, int64_t y) {
  const cups_page_header2_t& h = page.header;
  int64_t column = x - shift.columns, line = y - shift.lines;
  if (x < 0 || y < 0 || x >= h.cupsWidth || y >= h.cupsHeight) return false;
  if (column < 0 || line < 0 || column >= h.cupsWidth || line >= h.cupsHeight) return false;
  unsigned char byte = page.lines[static_cast<size_t>(line) * h.cupsBytesPerLine + static_cast<size_t>(column / 8)];
  return (byte & (0x80u >> (column % 8))) != 0;
}

// The dots of a pass that, raised by drop lines, are not dots the raster
// expects; the first of them goes to miss.
uint64_t pass_misses(const raster_page& page, const print_shift& shift, const std::vector<pixel_dot>& dots,
                     uint32_t drop, pixel_dot& miss) {
  uint64_t misses = 0;
  for (const pixel_dot& d : dots)
    if (!expected_dot(page, shift, d.x, int64_t{d.y} - drop) && misses++ == 0) miss = d;
  return misses;
}

// Whether none of the dots, raised by drop lines, has been printed yet.
bool pass_is_fresh(const std::vector<uint8_t>& printed, uint32_t width, const std::vector<pixel_dot>& dots,
                   uint32_t drop) {
  for (const pixel_dot& d : dots)
    if (printed[static_cast<size_t>(d.y - drop) * width + d.x] != 0) return false;
  return true;
}

// Compares one printed page with its raster page: places every pass at the
// drop it fits (preferring one that prints dots not printed yet, and among
// those the previous pass's, since bands that follow each other keep their
// parity), then checks that each expected dot was printed exactly once.
void compare_page(uint32_t number, const raster_page& page, const printed_page& printed, const print_shift& shift,
                  check_report& report) {
  const cups_page_header2_t& h = page.header;
  const uint32_t width = h.cupsWidth, height = h.cupsHeight;
  const uint32_t horizontal_dpi = h.HWResolution[0], vertical_dpi = h.HWResolution[1];
  // Feeds step 1/180 inch: finer lines down may be missed by one.
  const uint32_t max_drop = vertical_dpi > feed_unit_per_inch ? 1 : 0;
  std::vector<uint8_t> printed_count(static_cast<size_t>(width) * height, 0);
  std::vector<pixel_dot> dots;
  uint32_t previous_drop = 0;

  for (const printed_pass& pass : printed.passes) {
    if (pass.mode->horizontal_dpi != horizontal_dpi || pass.mode->vertical_dpi != vertical_dpi) {
      mismatch(report, 1, "page %u: the pass at offset %zu prints at %ux%u dpi, the raster is %ux%u dpi", number,
               pass.offset, pass.mode->horizontal_dpi, pass.mode->vertical_dpi, horizontal_dpi, vertical_dpi);
      continue;
    }
    pass_raster_pixels(printed, pass, horizontal_dpi, vertical_dpi, dots);
    ++report.passes;
    bool fits[2] = {false, false}, fresh[2] = {false, false};
    uint64_t misses[2] = {0, 0};
    pixel_dot miss[2] = {{0, 0}, {0, 0}};
    for (uint32_t drop = 0; drop <= max_drop; ++drop) {
      misses[drop] = pass_misses(page, shift, dots, drop, miss[drop]);
      fits[drop] = misses[drop] == 0;
      fresh[drop] = fits[drop] && pass_is_fresh(printed_count, width, dots, drop);
    }
    uint32_t drop = 0;
    if (fresh[previous_drop]) drop = previous_drop;
    else if (fresh[0] || fresh[1]) drop = fresh[0] ? 0 : 1;
    else if (fits[0] || fits[1]) drop = fits[0] ? 0 : 1;
    else {
      // A pass that fits nowhere counts where it misses least (where the
      // previous one landed on a tie), so that only the dots it lacks show
      // as missing below.
      drop = previous_drop;
      if (max_drop != 0 && misses[1 - drop] < misses[drop]) drop = 1 - drop;
      mismatch(report, misses[drop],
               "page %u: the pass at offset %zu prints %llu dot%s where the raster has none, the first at pixel (%u, %u)",
               number, pass.offset, static_cast<unsigned long long>(misses[drop]), misses[drop] == 1 ? "" : "s",
               miss[drop].x, miss[drop].y);
    }
    previous_drop = drop;
    if (drop != 0) ++report.passes_low;
    for (const pixel_dot& d : dots) {
      if (d.y < drop || d.x >= width || d.y - drop >= height) continue;
      uint8_t& count = printed_count[static_cast<size_t>(d.y - drop) * width + d.x];
      if (count < UINT8_MAX) ++count;
    }
  }

  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t count = printed_count[static_cast<size_t>(y) * width + x];
      bool wanted = expected_dot(page, shift, x, y);
      if (wanted && count == 1) ++report.dots;
      else if (wanted && count == 0)
        mismatch(report, 1, "page %u: the raster's dot at pixel (%u, %u) is not printed", number, x, y);
      else if (count > 1)
        mismatch(report, count - 1, "page %u: the dot at pixel (%u, %u) is printed %u times", number, x, y, count);
    }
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
  print_shift shift;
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

  std::vector<raster_page> pages;
  std::vector<unsigned char> bytes;
  if (read_raster(raster_path, pages) != CHECK_MATCH || read_file(stream_path, bytes) != CHECK_MATCH)
    return CHECK_UNREADABLE;

  // The head starts at the left edge of the raster's imageable area, and
  // the raster's width bounds the passes, as the paper's edge would.
  const cups_page_header2_t& first_header = pages[0].header;
  model_options options;
  options.left_margin =
      static_cast<uint32_t>(uint64_t{first_header.ImagingBoundingBox[0]} * unit_step_per_inch / points_per_inch);
  options.page_width = options.left_margin + static_cast<uint32_t>(
      (uint64_t{first_header.cupsWidth} * unit_step_per_inch + first_header.HWResolution[0] - 1) /
      first_header.HWResolution[0]);
  stream_preview preview;
  if (preview_stream(bytes.data(), bytes.size(), options, preview) != 0) {
    const diagnostic* error = first_diagnostic(preview.diagnostics, DIAGNOSTIC_ERROR);
    fprintf(stderr, "%s: the printer stream has errors; the first at offset %zu: %s\n", stream_path,
            error != nullptr ? error->offset : size_t{0}, error != nullptr ? error->text.c_str() : "?");
    return CHECK_MISMATCH;
  }

  check_report report;
  if (preview.run.pages.size() != pages.size())
    mismatch(report, 1, "the stream prints %zu pages, the raster has %zu", preview.run.pages.size(), pages.size());
  for (size_t i = 0; i < pages.size() && i < preview.run.pages.size(); ++i)
    compare_page(static_cast<uint32_t>(i + 1), pages[i], preview.run.pages[i], shift, report);

  if (report.mismatches != 0) {
    fprintf(stderr, "%s against %s: %llu mismatches\n", stream_path, raster_path,
            static_cast<unsigned long long>(report.mismatches));
    return CHECK_MISMATCH;
  }
  printf("%s matches %s: %zu pages, %llu dots, %llu passes (%llu one line low)\n", stream_path, raster_path,
         pages.size(), static_cast<unsigned long long>(report.dots), static_cast<unsigned long long>(report.passes),
         static_cast<unsigned long long>(report.passes_low));
  return CHECK_MATCH;
}

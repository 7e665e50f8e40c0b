/*
 * Turns an 8-bit gray raster into the 1-bit dots a stream is compared with, in separate steps that
 * the caller chains. Reading yields one gray page per raster page, already cut to the printable
 * area if the page is a whole sheet; reduction then works on one such page at a time, and writing
 * stores the reduced pages as a CUPS raster. The steps share no state beyond the structures passed
 * between them. Each reports failure as -1 with a message on standard error, so a page should be
 * used only after a 0.
 */
#include "print_gray_pages.h"

#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int darkness_threshold = 128;  // a pixel this dark or darker is a dot
constexpr unsigned points_per_inch = 72;

// Whether a colour space is gray, and which way round.
bool gray_space(uint32_t space, bool* black_is_high) {
  // K counts ink, so 255 is black; W and SW count light, so 0 is black. For other spaces
  // black_is_high stays unset.
  switch (space) {
    case CUPS_CSPACE_K: *black_is_high = true; return true;
    case CUPS_CSPACE_W:
    case CUPS_CSPACE_SW: *black_is_high = false; return true;
    default: return false;
  }
}

// Reads one page's pixels; returns 0 or -1 with a message.
int read_page(cups_raster_t* raster, const cups_page_header2_t& header, const std::string& path, size_t number,
              gray_image& page) {
  page.width = header.cupsWidth;
  page.height = header.cupsHeight;
  page.h_dpi = header.HWResolution[0];
  page.v_dpi = header.HWResolution[1];
  page.pixels.assign(static_cast<size_t>(page.width) * page.height, 0);
  std::vector<unsigned char> line(header.cupsBytesPerLine);
  for (uint32_t y = 0; y < page.height; ++y) {
    if (cupsRasterReadPixels(raster, line.data(), header.cupsBytesPerLine) != header.cupsBytesPerLine) {
      fprintf(stderr, "%s: page %zu ends at line %u of %u\n", path.c_str(), number, y, page.height);
      return -1;
    }
    // Only the first width bytes of a line are kept, so padding is dropped and rows lie exactly
    // width apart. This relies on the caller having checked that cupsBytesPerLine is at least
    // cupsWidth.
    memcpy(page.pixels.data() + static_cast<size_t>(y) * page.width, line.data(), page.width);
  }
  return 0;
}

// The margins of every form the app offers, in hundredths of a millimetre:
// 1/4 in left and right, 1/6 in top and bottom (18 and 12 points).
constexpr int form_margin_left_right_hmm = 635;
// At 180 dpi margin_pixels makes 30 pixels of this (77410 / 2540) and 45 of the side margin
// (115570 / 2540).
constexpr int form_margin_top_bottom_hmm = 423;

// A margin in pixels at dpi, rounded.
uint32_t margin_pixels(int hundredths_mm, uint32_t dpi) { return (hundredths_mm * dpi + 1270) / 2540; }

// Whether a page's size is its PageSize at its resolution, to a pixel:
// the whole sheet, as IPP clients send it.
bool whole_sheet(const cups_page_header2_t& header) {
  auto near = [](uint64_t pixels, uint32_t points, uint32_t dpi) {
    // Rounded to the nearest pixel: 612 points at 180 dpi give 1530, so widths from 1529 to 1531
    // pass. The comparison adds 1 on either side instead of subtracting, which keeps the unsigned
    // values from wrapping.
    const uint64_t sheet = (uint64_t{points} * dpi + 36) / 72;
    return pixels + 1 >= sheet && sheet + 1 >= pixels;
  };
  // A header without a PageSize never counts as a whole sheet, so its page is kept uncropped.
  return header.PageSize[0] != 0 && header.PageSize[1] != 0 &&
         near(header.cupsWidth, header.PageSize[0], header.HWResolution[0]) &&
         near(header.cupsHeight, header.PageSize[1], header.HWResolution[1]);
}

// A whole sheet's page without its margins: the printer's first line and
// column are the printable area's, so that is what it prints.
void crop_to_printable_area(gray_image& page, bool top_of_form) {
  const uint32_t left = margin_pixels(form_margin_left_right_hmm, page.h_dpi);
  const uint32_t bottom = margin_pixels(form_margin_top_bottom_hmm, page.v_dpi);
  // With top_of_form only the sides and the bottom are cut. A Letter page of 1530 x 1980 at 180
  // dpi becomes 1440 x 1950, or 1440 x 1920 without it.
  const uint32_t top = top_of_form ? 0 : bottom;
  const uint32_t width = page.width - 2 * left;
  const uint32_t height = page.height - top - bottom;
  std::vector<unsigned char> pixels(size_t{width} * height);
  for (uint32_t y = 0; y < height; ++y)
    memcpy(&pixels[size_t{y} * width], &page.pixels[size_t{y + top} * page.width + left], width);
  // The size changes only after the copy, because the loop above still needs the old width as its
  // source stride.
  page.pixels = std::move(pixels);
  page.width = width;
  page.height = height;
}

}  // namespace

// Pages are appended to the vector, which is not cleared, so the check for an empty raster holds
// only if the caller passes an empty one.
int read_gray_raster(const std::string& path, std::vector<gray_image>& pages, bool top_of_form) {
  const int fd = open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    perror(path.c_str());
    return -1;
  }
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
  int result = raster != nullptr ? 0 : -1;
  cups_page_header2_t header;
  while (result == 0 && cupsRasterReadHeader2(raster, &header)) {
    gray_image page;
    uint32_t space = 0;
    memcpy(&space, &header.cupsColorSpace, sizeof space);
    if (header.cupsBitsPerPixel != 8 || !gray_space(space, &page.black_is_high) ||
        header.cupsBytesPerLine < header.cupsWidth || header.HWResolution[0] == 0 || header.HWResolution[1] == 0) {
      fprintf(stderr, "%s: page %zu is not 8-bit gray (%u bits, colour space %u, %ux%u dpi)\n", path.c_str(),
              pages.size() + 1, header.cupsBitsPerPixel, space, header.HWResolution[0], header.HWResolution[1]);
      result = -1;
      break;
    }
    result = read_page(raster, header, path, pages.size() + 1, page);
    // Cropping needs the pixels and resolution that read_page has filled in, while the whole-sheet
    // test uses the header's uncropped size.
    if (result == 0 && whole_sheet(header)) crop_to_printable_area(page, top_of_form);
    pages.push_back(std::move(page));
  }
  if (raster != nullptr) cupsRasterClose(raster);
  close(fd);
  if (result == 0 && pages.empty()) {
    fprintf(stderr, "%s: no raster pages\n", path.c_str());
    result = -1;
  }
  return result;
}

int reference_dots(const gray_image& page, uint32_t h_dpi, uint32_t v_dpi, raster_dots& dots) {
  // The zero tests come first because the remainders would otherwise divide by zero. Only whole
  // factors are accepted: 360 dpi reduces to 180, but not to 240.
  if (h_dpi == 0 || v_dpi == 0 || page.h_dpi % h_dpi != 0 || page.v_dpi % v_dpi != 0) {
    fprintf(stderr, "a %ux%u dpi page does not reduce to %ux%u dpi\n", page.h_dpi, page.v_dpi, h_dpi, v_dpi);
    return -1;
  }
  const uint32_t x_factor = page.h_dpi / h_dpi;
  const uint32_t y_factor = page.v_dpi / v_dpi;
  dots = raster_dots{};
  // Rounded up, so leftover pixels at the right or bottom edge still get a dot: 1441 pixels at a
  // factor of 2 make 721 dots.
  dots.width = (page.width + x_factor - 1) / x_factor;
  dots.height = (page.height + y_factor - 1) / y_factor;
  dots.horizontal_dpi = h_dpi;
  dots.vertical_dpi = v_dpi;
  dots.bytes_per_line = (dots.width + 7) / 8;
  dots.lines.assign(static_cast<size_t>(dots.bytes_per_line) * dots.height, 0);
  for (uint32_t y = 0; y < page.height; ++y)
    for (uint32_t x = 0; x < page.width; ++x) {
      const unsigned char value = page.pixels[static_cast<size_t>(y) * page.width + x];
      // Both polarities are brought to 255 for black. In a space where 0 is black, a value of 127
      // gives 128 and is a dot, while 128 gives 127 and is not.
      const int darkness = page.black_is_high ? value : 255 - value;
      if (darkness < darkness_threshold) continue;
      const uint32_t dot_x = x / x_factor;
      const uint32_t dot_y = y / y_factor;
      // Bits are only ever set, so one dark pixel is enough to blacken its whole cell. The
      // leftmost dot is the high bit: x = 21 at a factor of 2 is dot 10, bit 0x20 of byte 1.
      dots.lines[static_cast<size_t>(dot_y) * dots.bytes_per_line + dot_x / 8] |=
          static_cast<unsigned char>(0x80 >> (dot_x % 8));
    }
  return 0;
}

int write_dot_raster(const std::string& path, const std::vector<raster_dots>& pages, uint32_t row_count) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    perror(path.c_str());
    return -1;
  }
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE);
  int result = raster != nullptr ? 0 : -1;
  for (const raster_dots& page : pages) {
    if (result != 0) break;
    cups_page_header2_t header;
    memset(&header, 0, sizeof header);
    header.HWResolution[0] = page.horizontal_dpi;
    header.HWResolution[1] = page.vertical_dpi;
    // Whole points, rounded down. The division needs a nonzero resolution, which reference_dots
    // guarantees for the pages it fills.
    header.PageSize[0] = page.width * points_per_inch / page.horizontal_dpi;
    header.PageSize[1] = page.height * points_per_inch / page.vertical_dpi;
    header.NumCopies = 1;
    header.cupsWidth = page.width;
    header.cupsHeight = page.height;
    header.cupsBitsPerColor = 1;
    header.cupsBitsPerPixel = 1;
    header.cupsBytesPerLine = page.bytes_per_line;
    header.cupsColorOrder = CUPS_ORDER_CHUNKED;
    header.cupsColorSpace = CUPS_CSPACE_K;
    header.cupsRowCount = row_count;
    if (!cupsRasterWriteHeader2(raster, &header)) result = -1;
    for (uint32_t y = 0; y < page.height && result == 0; ++y) {
      // The cast is there because libcups takes a non-const pointer even for writing.
      unsigned char* line = const_cast<unsigned char*>(page.lines.data()) + static_cast<size_t>(y) * page.bytes_per_line;
      if (cupsRasterWritePixels(raster, line, page.bytes_per_line) != page.bytes_per_line) result = -1;
    }
  }
  if (raster != nullptr) cupsRasterClose(raster);
  // cupsRasterClose leaves the descriptor open, so it is closed here, and a write error that
  // surfaces only at close still counts as a failure.
  if (close(fd) != 0) result = -1;
  if (result != 0) fprintf(stderr, "%s: the dot raster could not be written\n", path.c_str());
  return result;
}

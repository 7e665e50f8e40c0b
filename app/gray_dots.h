// The printer application's 8-bit gray raster lines into the printer core's
// 1-bit lines: a dot where a pixel is dark enough (a threshold, or an
// ordered dither for photos), reduced by whole factors where the raster's
// resolution is a multiple of the printer's. No PAPPL in here: the app's
// line callback hands each line over as it comes.
#pragma once

#include <cstdint>

// How gray becomes dots.
enum dot_method : uint8_t {
  DOTS_THRESHOLD,  // text and line art: a dot where the pixel is at least half dark
  DOTS_DITHER,     // photos: an ordered (Bayer) dither at the raster's own resolution
};

// Side of the dither matrix, in pixels; a power of two, so the matrix cell
// of pixel (x, y) is (x & dither_mask, y & dither_mask).
constexpr uint32_t dither_size = 16;
constexpr uint32_t dither_mask = dither_size - 1;

// One page of the client's 8-bit gray raster.
struct gray_page {
  uint32_t width;           // pixels per line
  uint32_t height;          // lines
  uint32_t bytes_per_line;  // bytes of one line as handed over, at least width
  bool black_is_high;       // 255 is full black (device black, CUPS colour space K); else 0 is black (sGray, W)
};

// A page's lines turned into the printer's 1-bit lines, reduced by whole
// factors: an output dot is printed where any of the x_factor * y_factor
// pixels it stands for has a dot. Output lines are (out_width + 7) / 8 bytes,
// dot x in bit 0x80 >> (x % 8), the core's layout (src/page_geometry.h).
struct gray_dots {
  gray_page page;
  uint32_t x_factor, y_factor;   // source pixels, source lines per output dot; 1 and up
  uint32_t out_width;            // ceil(width / x_factor)
  uint32_t out_height;           // ceil(height / y_factor)
  dot_method method;
  uint32_t lines_in;             // source lines taken so far
  uint32_t group_lines;          // source lines ORed into out_line so far, 0 to y_factor - 1
  unsigned char* out_line;       // the output line being gathered (owned), (out_width + 7) / 8 bytes
  unsigned char* full_row;       // x_factor > 1: the source line's dots before reduction (owned), else nullptr;
                                 // (width + 7) / 8 bytes and a zero slack for 64-bit reads
  // Per matrix cell, the darkness a pixel must exceed to be a dot: 127
  // everywhere for the threshold, the dither matrix for the dither.
  unsigned char darkness_limits[dither_size][dither_size];  // [y & dither_mask][x & dither_mask]
};

// Starts a page; dots must hold nothing (new, or ended). Returns 0; 22 for a
// zero factor, a width or height of 0, or bytes_per_line < width; 12 when
// memory runs out (nothing held then).
int begin_gray_dots(gray_dots* dots, const gray_page& page, uint32_t x_factor, uint32_t y_factor, dot_method method);

// Takes the page's next source line (bytes_per_line bytes; only the first
// width are read). Returns the finished output line when one is complete
// (after every y_factor source lines, and after the page's last line for a
// partial group), else nullptr; also nullptr once every line is in, and
// after end_gray_dots or a failed begin. The line stays valid until the
// next call.
const unsigned char* add_gray_line(gray_dots* dots, const unsigned char* gray);

// Releases what the page holds; safe to call twice and after a failed begin.
void end_gray_dots(gray_dots* dots);

// Bytes of one output line of the page.
inline uint32_t out_line_bytes(const gray_dots& dots) { return static_cast<uint32_t>((uint64_t{dots.out_width} + 7) / 8); }

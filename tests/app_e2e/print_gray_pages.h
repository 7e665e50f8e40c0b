// 8-bit gray raster pages for the app's printing tests: read from any
// raster file libcups reads (PWG raster from Ghostscript or from
// dmpr-app-make-raster), and turned into the dots the printer should print.
//
// The dots are the tests' own reference, written plainly and apart from
// the app's code: a pixel is dark where its darkness (255 - v for white-is-
// high gray, v for black) is 128 or more, and a printed dot is the OR of the
// x_factor x y_factor pixels it stands for; the dot page is
// ceil(width / x_factor) x ceil(height / y_factor).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/dot_check.h"

// One 8-bit gray page: one byte a pixel.
struct gray_image {
  uint32_t width = 0;          // pixels a line
  uint32_t height = 0;         // lines
  uint32_t h_dpi = 0, v_dpi = 0;
  bool black_is_high = false;  // 255 is black (colour space K); else 255 is white
  std::vector<unsigned char> pixels;  // height lines of width bytes
};

// Reads every page of an 8-bit gray raster file (colour space sGray, W or
// K). A page of the whole sheet (its size is its PageSize) is cut to the
// printable area of the app's forms, which is what the printer prints: its
// top margin too unless top_of_form (a job without a page format, whose
// first line prints at the top of form). Returns 0; or -1 with a message
// on standard error.
int read_gray_raster(const std::string& path, std::vector<gray_image>& pages, bool top_of_form = false);

// The dots of a gray page printed at h_dpi x v_dpi: its resolution must be
// a whole multiple of that. Returns 0; or -1 with a message.
int reference_dots(const gray_image& page, uint32_t h_dpi, uint32_t v_dpi, raster_dots& dots);

// Writes dot pages as a 1-bit black CUPS raster (what the filter reads),
// each with cupsRowCount row_count (the band height of its bit-image mode).
// Returns 0; or -1 with a message.
int write_dot_raster(const std::string& path, const std::vector<raster_dots>& pages, uint32_t row_count);

// Draws a printed page as a bitmap at a chosen resolution: the paper from
// its left edge and the top of form, the dots where they land on it and, on
// request, the margins outside the printable area.
#pragma once

#include <cstdint>
#include <vector>

#include "dmpr-preview/printer_model.h"

enum page_pixel : uint8_t {
  PIXEL_PAPER = 0,
  PIXEL_DOT = 1,
  PIXEL_MARGIN = 2,  // paper outside the printable area, when it is drawn
  PIXEL_GUIDE = 3,   // a line a caller draws on the paper (the app's form offsets); never a dot
};

struct page_bitmap {
  uint32_t width = 0;  // pixels
  uint32_t height = 0;
  uint32_t horizontal_dpi = 0;
  uint32_t vertical_dpi = 0;
  std::vector<uint8_t> pixels;  // page_pixel values, row after row from the top of form,
                                // each from the paper's left edge
};

struct render_options {
  uint32_t horizontal_dpi = 0;
  uint32_t vertical_dpi = 0;
  uint32_t page_width = 0;   // 1/3600 inch; 0: as wide as the printing
  uint32_t page_height = 0;  // 1/3600 inch; 0: the page length, else as deep as the printing
  bool printable_area = false;  // shade the left margin and the rows outside ESC ( c's area
};

// The largest bitmap render_page draws, in pixels.
constexpr uint64_t max_bitmap_pixels = 1ull << 30;

// Draws page into bitmap. A dot is the cell of its own pitch at its
// position on the paper, so at the stream's resolution every dot is exactly
// one pixel: the one whose cell holds the dot's position (position x dpi /
// 3600, rounded down; raster column c, line l of a filter job at the
// page's origin plus c and l dots). Dots outside the bitmap are left out.
// Returns 0, or 1 when a resolution is 0 or the bitmap would exceed
// max_bitmap_pixels.
int render_page(const printed_page& page, const render_options& options, page_bitmap& bitmap);

// One dot as a pixel: the one whose cell holds the dot's position.
struct pixel_dot {
  uint32_t x;
  uint32_t y;
};

// The dots of one pass of page at the given resolution, each as the pixel
// it lands in counted from the page's origin (its left margin and the line
// it started at), where a filter job prints its raster's column 0 and line
// 0: for comparing pass by pass with a raster. (render_page draws the same
// dots from the paper's corner instead.)
void pass_raster_pixels(const printed_page& page, const printed_pass& pass, uint32_t horizontal_dpi,
                        uint32_t vertical_dpi, std::vector<pixel_dot>& dots);

// The pixel at (x, y), for tests: whether it holds a dot.
bool pixel_is_dot(const page_bitmap& bitmap, uint32_t x, uint32_t y);

// The stream's own resolution: the finest horizontal and vertical density
// of any mode it prints in; the coarsest of the mode table when it prints
// nothing.
void stream_resolution(const printer_run& run, uint32_t& horizontal_dpi, uint32_t& vertical_dpi);

// The geometry of a page pushed into a job: what begin_page needs to know
// before the first line arrives.
#pragma once

#include <cstdint>

#include <cups/raster.h>

// The page header the filter reads for every page.
using page_header = cups_page_header2_t;

struct page_geometry {
  uint32_t width;        // dots per line; a line is (width + 7) / 8 bytes, dot x in bit 0x80 >> (x % 8)
  uint32_t height;       // lines of the page
  uint32_t h_dpi;        // horizontal resolution
  uint32_t v_dpi;        // vertical resolution
  uint32_t band_height;  // lines per band; 0: the bit-image mode's dots per column
};

// Bytes of one line of the page.
inline uint32_t line_bytes(const page_geometry& page) { return static_cast<uint32_t>((uint64_t{page.width} + 7) / 8); }

// The geometry a raster page header gives.
inline page_geometry geometry_of(const page_header& header) {
  return {header.cupsWidth, header.cupsHeight, header.HWResolution[0], header.HWResolution[1], header.cupsRowCount};
}

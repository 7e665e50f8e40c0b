// How a client's raster page is printed: the bit-image mode, and the whole
// factors by which its resolution is reduced to the mode's. A page that no
// mode of the head and no whole reduction reaches is refused with a reason,
// never printed squeezed or cut.
#pragma once

#include <cstddef>
#include <cstdint>

#include "heads.h"
#include "output/printer_commands.h"
#include "page_geometry.h"

// A client's raster page as its header describes it.
struct raster_page {
  uint32_t width, height;     // pixels, lines
  uint32_t h_dpi, v_dpi;      // its resolution
  uint32_t bits_per_pixel;    // the app takes 8 only
  uint32_t bytes_per_line;
  uint32_t color_space;       // CUPS colour space number
  uint32_t sheet_width_pt, sheet_length_pt;  // PageSize: the sheet it is drawn for, in points; 0: not given
};

// The job's margins (media-col), in hundredths of a millimetre.
struct sheet_margins {
  int left, top, right, bottom;
};

struct page_plan {
  const bit_image_mode* mode;
  uint32_t x_factor, y_factor;  // raster pixels per printed dot, across and down
  // The part of the raster printed, in raster pixels: a raster of the whole
  // sheet (as IPP clients send it) loses its margins, since the printer's
  // first line and column are the printable area's; any other raster is
  // printed whole from the printable area's corner.
  uint32_t crop_left, crop_top, crop_width, crop_height;
  page_geometry geometry;       // the page the core prints, at the mode's resolution
  bool black_is_high;           // the raster's 255 is black
};

// Plans a page for a job at job_h x job_v dpi (PAPPL's choice for the job).
// The mode is the first of: the job's resolution, the raster's own, the
// head's other modes finest first, that the raster reduces to by whole
// factors. Returns 0; or 22 with a sentence in reason.
int plan_page(const head_description& head, const raster_page& page, uint32_t job_h, uint32_t job_v,
              const sheet_margins& margins, page_plan* plan, char* reason, size_t reason_size);

// Whether the raster covers its whole sheet: its size is its PageSize at its
// resolution (to a pixel).
bool covers_whole_sheet(const raster_page& page);

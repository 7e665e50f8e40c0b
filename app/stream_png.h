// One page of a printer stream as a PNG, for the web pages: what the
// printer puts on the sheet (the preview library's model and renderer), the
// paper outside the printable area shaded, and two guide lines through the
// point where the form's offsets put the print's top left corner. Any
// stream will do: a kept job's, or one made on the spot (an alignment
// page). No PAPPL in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dmpr-preview/preview.h"

// The sheet a stream is drawn on and the marks drawn on it.
struct preview_sheet {
  uint32_t width;        // 1/3600 inch: the paper's width
  uint32_t left_margin;  // 1/3600 inch: from the paper's left edge to the head's position 0
  int32_t down_offset;   // 1/3600 inch: the form's offset down (media-top-offset)
  int32_t right_offset;  // 1/3600 inch: the form's offset right (media-left-offset)
};

// The largest page bitmap a preview draws, in pixels; a larger sheet is
// drawn at a whole fraction of the stream's resolution.
constexpr uint64_t max_preview_pixels = uint64_t{1} << 26;

// Hundredths of a millimetre (media-col) into 1/3600 inch, rounded, either sign.
int32_t hmm_to_signed_units(int hundredths_mm);

// Parses and plays bytes on the printer model for sheet. Returns the number
// of pages the printer puts out; preview holds them and what was found.
size_t preview_pages(const unsigned char* bytes, size_t size, const preview_sheet& sheet, stream_preview& preview);

// Draws page_index (from 0) of preview on sheet at the stream's resolution
// (or a whole fraction of it, within max_preview_pixels), every dot one
// pixel: the dots, the margins shaded, the guides where there is no dot.
// Returns 0, or -1 when there is no such page or it cannot be drawn.
int draw_preview_page(const stream_preview& preview, size_t page_index, const preview_sheet& sheet,
                      page_bitmap& bitmap);

// The same page as a PNG (dots black, margins light blue, guides red).
// Returns 0, or -1 when there is no such page or the PNG cannot be made.
int render_preview_png(const stream_preview& preview, size_t page_index, const preview_sheet& sheet,
                       std::vector<unsigned char>& png);

// The printer model: plays a parsed command stream the way the printer
// would, page by page, and records every pass of the print head with its
// position and column data, so that pages can be drawn and checked.
//
// Positions are kept in 1/3600 inch (unit_step_per_inch), the step the unit
// command counts in: paper feeds (1/180 inch), the 1/360-inch unit and the
// dot pitch of every bit-image mode are whole multiples of it, so nothing is
// rounded.
//
// Positions on a page are on the paper: across from its left edge, down
// from the top of form. The printer counts from elsewhere: the head's
// position 0 (where CR brings it and ESC $ counts from) is the paper's left
// margin, which the stream does not carry (model_options::left_margin), and
// each page starts at the top margin of the page format (ESC ( c), or at the
// top of form when the stream sets none. That corner is the page's origin,
// where the filter's raster line 0, column 0 prints: whoever compares dots
// with a raster subtracts it (pass_raster_pixels in page_render.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dmpr-preview/diagnostics.h"
#include "dmpr-preview/stream_parser.h"

// The settings the stream has given the printer. Lengths in 1/3600 inch.
struct printer_settings {
  bool pitch = false;          // ESC P seen
  int quality = -1;            // FS x n, or -1 when not sent
  int direction = -1;          // ESC U n, or -1 when not sent
  uint32_t unit_steps = 0;     // ESC ( U n: unit n/3600 inch; 0 when not sent
  uint32_t page_length = 0;    // ESC ( C; 0 when not sent
  bool printable_area = false; // ESC ( c seen
  uint32_t printable_top = 0;     // ESC ( c top, from the top of form
  uint32_t printable_bottom = 0;  // ESC ( c bottom, from the top of form
};

// One pass of the print head: one ESC * command.
struct printed_pass {
  size_t offset;                    // of its ESC * in the stream
  uint32_t x;                       // left column, 1/3600 inch from the paper's left edge
  uint32_t y;                       // top dot, 1/3600 inch below the top of form
  const bit_image_mode* mode;       // its row of the mode table
  uint8_t mode_number;              // m as sent
  uint32_t columns;
  std::vector<unsigned char> data;  // columns x bytes_per_column(mode), column after column
};

struct printed_page {
  uint32_t number = 0;              // from 1
  size_t offset = 0;                // first byte after the previous page's FF
  uint32_t origin_x = 0;            // 1/3600 inch from the paper's left edge: head position 0
  uint32_t origin_y = 0;            // 1/3600 inch below the top of form: where the page started
  std::vector<printed_pass> passes;
  printer_settings settings;        // in force when the page ended
  uint64_t dots = 0;
  uint64_t head_travel = 0;         // 1/3600 inch the head moved sideways
  uint64_t paper_feed = 0;          // 1/3600 inch of ESC J on this page
  uint32_t extent_right = 0;        // 1/3600 inch from the paper's left edge: right edge of the rightmost dot
  uint32_t extent_bottom = 0;       // 1/3600 inch below the top of form: lower edge of the lowest dot
  bool form_feed = false;           // ended by FF
};

struct model_options {
  uint32_t page_width = 0;   // 1/3600 inch; 0: unknown, no right-edge check
  uint32_t left_margin = 0;  // 1/3600 inch from the paper's left edge to head position 0
};

struct printer_run {
  std::vector<printed_page> pages;
  bool exit_packet = false;  // the exit-packet command was sent
  uint32_t resets = 0;       // ESC @ commands
  uint64_t passes = 0;
  uint64_t dots = 0;
  bool cancelled = false;    // the stream ends with a cancellation tail
};

// Plays the items of a parsed stream (bytes is the stream they were parsed
// from, for the column data) and fills run. Dots outside the page, the
// printable area or the page width, and set-up that makes no sense, go to
// diagnostics: below the page length or a pass past the paper's right edge
// (page_width, from the paper's left edge, so the head reaches page_width
// less left_margin) as errors, the rest as warnings. Returns 0 when it added
// no error, else 1.
int run_printer_model(const unsigned char* bytes, const parsed_stream& stream, const model_options& options,
                      printer_run& run, diagnostic_list& diagnostics);

// Dot pitch of a mode in 1/3600 inch, across and down.
uint32_t column_pitch(const bit_image_mode& mode);
uint32_t row_pitch(const bit_image_mode& mode);

// Calls dot(x, y) with the position in 1/3600 inch of every dot of a pass,
// column after column, each from the top down.
template <typename dot_function>
void for_each_dot(const printed_pass& pass, dot_function dot) {
  uint32_t across = column_pitch(*pass.mode);
  uint32_t down = row_pitch(*pass.mode);
  uint32_t column_bytes = bytes_per_column(*pass.mode);
  for (uint32_t column = 0; column < pass.columns; ++column)
    for (uint32_t k = 0; k < column_bytes; ++k) {
      unsigned char byte = pass.data[static_cast<size_t>(column) * column_bytes + k];
      for (uint32_t bit = 0; bit < 8; ++bit)
        if (byte & (0x80u >> bit))  // top dot in the most significant bit
          dot(pass.x + static_cast<uint64_t>(column) * across, pass.y + static_cast<uint64_t>(k * 8 + bit) * down);
    }
}


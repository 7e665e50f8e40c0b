// The dot-for-dot check of a printer stream against the raster it was made
// from, for the tests and for dmpr-raster-check: dmpr-preview's printer
// model plays the stream, every pass of the print head is drawn at the
// raster's resolution, counted from the page's origin (where the raster's
// line 0 and column 0 print), and each pass must land on dots of the raster
// in its own densities; together the passes must print every dot of the
// raster exactly once and nothing else, on as many pages as the raster has.
//
// The one difference allowed is what the printer's units cannot express:
// paper feeds come in 1/180 inch, so finer than that down (360 dpi) a pass
// that starts on an odd raster line lands one line low, and never more.
// Across, passes start on the 1/360-inch unit, which at 80 and 240 dpi is
// still inside the raster dot's cell, so the columns are exact at every
// density.
//
// Which of its two places a pass with few dots took cannot always be told
// from the pass alone; it takes the one where it prints dots not printed
// yet, and among those the previous pass's (bands that follow each other
// keep their parity). A stream passes only when every pass lands on raster
// dots and each dot is printed once, however the places were chosen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dmpr-preview/preview.h"

// One raster page: 1 bit a dot, the leftmost in the most significant bit.
struct raster_dots {
  uint32_t width = 0;           // dots a line
  uint32_t height = 0;          // lines
  uint32_t horizontal_dpi = 0;
  uint32_t vertical_dpi = 0;
  uint32_t bytes_per_line = 0;  // at least (width + 7) / 8
  std::vector<unsigned char> lines;  // height lines of bytes_per_line; empty: a blank page
};

// The print offset the job was printed with, in dots at each page's
// resolution (positive: right and down): output column = raster column +
// columns. The raster's dots are expected moved by it, and those it moves
// off the page not at all.
struct dot_offset {
  int64_t columns = 0;
  int64_t lines = 0;
};

// What the check found.
struct dot_check_report {
  uint64_t mismatches = 0;             // dots out of place, and pages or passes that cannot be held
  std::vector<std::string> described;  // the first mismatches, one line each; the rest are only counted
  uint64_t dots = 0;                   // raster dots printed where they belong
  uint64_t passes = 0;
  uint64_t passes_low = 0;             // passes that landed one line low
};

// Mismatches described one by one in a report; later ones are only counted.
constexpr size_t max_described_mismatches = 12;

// Plays size bytes of printer stream on the printer model, with the head's
// reach the first page's width, into preview, and holds the pages it prints
// against the raster pages moved by offset. Returns 0 when they match, else
// 1; report says what was found. A stream with parse or model errors does
// not match, and its pages are not compared.
int check_stream_dots(const unsigned char* bytes, size_t size, const std::vector<raster_dots>& pages,
                      const dot_offset& offset, stream_preview& preview, dot_check_report& report);

// The report's described mismatches, one a line, then their count in all
// (nothing when there are none).
std::string describe_mismatches(const dot_check_report& report);

// The band encoder the slow, obvious way: every pixel of the band visited
// once, column after column, with running masks, exactly as the printer's
// pin columns are defined. The fast encoder must write the same bytes.
#pragma once

#include <cstdint>
#include <string>

// What print_band must do with a band on a stream that takes every byte.
struct reference_band {
  int result;         // its result
  std::string bytes;  // everything it writes
};

// Encodes rows 0 to band_lines - 1 of band (rows at a stride of
// (width + 7) / 8 bytes) for a page of the given width, band height and
// resolution, with the high-speed modes when high_speed, and raster column x
// printed at column x + h_shift.
reference_band reference_print_band(const unsigned char* band, uint32_t width, uint32_t row_count,
                                    uint32_t band_lines, uint32_t h_dpi, uint32_t v_dpi, bool high_speed,
                                    int32_t h_shift);

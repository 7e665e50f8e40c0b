#include "reference_encoder.h"

#include <cstdint>
#include <vector>

#include "output/channel.h"
#include "support/printer_bytes.h"

reference_band reference_print_band(const unsigned char* band, uint32_t width, uint32_t row_count,
                                    uint32_t band_lines, uint32_t h_dpi, uint32_t v_dpi, bool high_speed,
                                    int32_t h_shift) {
  if (band_lines == 0) return {RESULT_EINVAL, ""};
  if (width > 8191) return {RESULT_REFUSED, ""};
  const uint32_t stride = (width + 7) / 8;
  const uint32_t bytes_per_column = row_count / 8;
  if (uint64_t{row_count} * stride == 0) return {RESULT_ENOMEM, ""};

  // Column c is bytes c * bytes_per_column on; one spare column's worth of
  // room keeps band heights that are no multiple of 8 (refused below) in
  // bounds.
  std::vector<unsigned char> columns((uint64_t{width} + 1) * (bytes_per_column + 1), 0);

  // Raster column x goes to output column x + h_shift; columns the shift
  // moves past either end of the line are dropped.
  const int64_t shift = h_shift;
  bool found = false;
  int64_t first = 0;
  int64_t last = 0;
  for (int64_t x = shift < 0 ? -shift : 0; x < width && x + shift < width; ++x) {
    const int64_t out = x + shift;
    const unsigned char* cell = band + x / 8;
    const unsigned pixel_mask = 0x80u >> (x % 8);
    unsigned row_bit = 0x80;
    for (uint32_t r = 0; r < row_count; ++r) {
      if (r < band_lines && (*cell & pixel_mask) != 0) {
        columns[out * bytes_per_column + r / 8] |= static_cast<unsigned char>(row_bit);
        if (!found) first = out;
        found = true;
        last = out;
      }
      cell += stride;
      row_bit = row_bit == 0x01 ? 0x80 : row_bit >> 1;
    }
  }
  if (!found) return {RESULT_OK, carriage_return()};

  const reference_mode* mode = reference_mode_at(v_dpi, h_dpi);
  if (mode == nullptr || row_count != mode->dots_per_column) return {RESULT_EINVAL, ""};

  std::string out;
  const uint32_t column_count = static_cast<uint32_t>(last - first + 1);
  // The first dotted column's distance from the left margin in 1/360 inch,
  // to the nearest unit (halves up).
  if (first != 0) {
    const uint64_t steps = (static_cast<uint64_t>(first) * position_steps_per_inch + h_dpi / 2) / h_dpi;
    out += position(static_cast<unsigned>(steps));
  }
  out += bit_image(high_speed ? mode->high_speed_mode : mode->mode, column_count);
  out.append(reinterpret_cast<const char*>(columns.data()) + first * bytes_per_column,
             column_count * bytes_per_column);
  out += carriage_return();
  return {RESULT_OK, out};
}

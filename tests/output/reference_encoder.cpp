#include "reference_encoder.h"

#include <cstdint>
#include <vector>

#include "output/channel.h"
#include "output/little_endian.h"
#include "output/printer_commands.h"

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
  if (!found) return {RESULT_OK, "\r"};

  const bit_image_mode* mode = find_mode_by_resolution(v_dpi, h_dpi);
  if (mode == nullptr || row_count != mode->dots_per_column) return {RESULT_EINVAL, ""};
  const uint8_t mode_number = high_speed ? mode->high_speed_mode : mode->mode;

  std::string bytes;
  const uint32_t column_count = static_cast<uint32_t>(last - first + 1);
  if (first != 0) {
    const uint32_t position = convert_units(static_cast<uint32_t>(first), h_dpi, 360);
    unsigned char position_bytes[2];
    put_le16(position_bytes, position);
    bytes += {'\x1b', '$', static_cast<char>(position_bytes[0]), static_cast<char>(position_bytes[1])};
  }
  unsigned char count_bytes[2];
  put_le16(count_bytes, column_count);
  bytes += {'\x1b', '*', static_cast<char>(mode_number), static_cast<char>(count_bytes[0]),
            static_cast<char>(count_bytes[1])};
  bytes.append(reinterpret_cast<const char*>(columns.data()) + first * bytes_per_column,
               column_count * bytes_per_column);
  bytes += '\r';
  return {RESULT_OK, bytes};
}

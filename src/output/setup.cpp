#include "output/setup.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "output/channel.h"
#include "output/printer_commands.h"
#include "settings/option_table.h"

char speed_name[PPD_MAX_NAME];

// A distance in points as 1/3600 inch; truncated, low 32 bits (see setup.h).
uint32_t points_to_page_position(double points) {
  double units = points * points_to_page_units;
  if (std::isnan(units)) return 0;
  if (units >= 9.2e18) return static_cast<uint32_t>(INT64_MAX);
  if (units <= -9.2e18) return static_cast<uint32_t>(INT64_MIN);
  return static_cast<uint32_t>(static_cast<int64_t>(units));
}

namespace {

constexpr double max_shift_millimetres = 25.4;  // a print offset of at most one inch either way

// n as two bytes, low byte first.
void put_16(unsigned char* out, uint32_t n) {
  out[0] = static_cast<unsigned char>(n & 0xFF);
  out[1] = static_cast<unsigned char>((n >> 8) & 0xFF);
}

// Quality and direction from the DMQuality choice name: "HS" anywhere picks
// high speed, else "Std" standard, else no quality command; "UniOn"
// anywhere prints unidirectionally. "Default" leaves the printer's own.
int send_quality_and_direction(const char* quality) {
  if (quality == nullptr || strcmp(quality, "Default") == 0) return 0;
  int failed = 0;
  if (strstr(quality, "HS") != nullptr) {
    const unsigned char high_speed = 0x01;
    failed |= send_command(command_quality, &high_speed);  // FS x 1: high-speed quality
  } else if (strstr(quality, "Std") != nullptr) {
    const unsigned char standard = 0x00;
    failed |= send_command(command_quality, &standard);  // FS x 0: standard quality
  }
  const unsigned char direction = strstr(quality, "UniOn") != nullptr ? 0x01 : 0x00;
  failed |= send_command(command_direction, &direction);  // ESC U n: 1 one way, 0 both ways
  return failed;
}

}  // namespace

uint32_t page_length_position(const ppd_size_t* size) { return points_to_page_position(double{size->length}); }

int shift_in_dots(const char* millimetres, uint32_t dots_per_inch, int32_t* dots) {
  *dots = 0;
  if (millimetres == nullptr) return RESULT_OK;
  double offset = strtod(millimetres, nullptr);  // no number at the start reads as 0
  if (std::isnan(offset) || offset < -max_shift_millimetres || offset > max_shift_millimetres)
    return RESULT_EINVAL;
  // Tenths of a dot, in extended precision so that 25.4 mm at 360 dpi comes
  // to 3599 tenths and rounds to 360 dots; then rounded on the last digit,
  // half away from zero.
  long double tenths = static_cast<long double>(offset) * 100.0L * dots_per_inch / 254.0L;
  tenths = std::clamp(tenths, static_cast<long double>(INT32_MIN), static_cast<long double>(INT32_MAX));
  int32_t t = static_cast<int32_t>(tenths);
  int32_t whole = t / 10;
  if (t > 0 && t % 10 >= 5) ++whole;
  if (t < 0 && t % 10 <= -5) --whole;
  *dots = whole;
  return RESULT_OK;
}

int set_print_shifts(job_context* job, const page_header& header) {
  const char* vertical_shift = find_choice_name("DMVShift", option_count, job->options);
  const char* horizontal_shift = find_choice_name("DMHShift", option_count, job->options);
  if (shift_in_dots(vertical_shift, header.HWResolution[1], &job->v_shift) != RESULT_OK ||
      shift_in_dots(horizontal_shift, header.HWResolution[0], &job->h_shift) != RESULT_OK)
    return RESULT_EINVAL;
  return RESULT_OK;
}

void exit_packet_mode(const option_table* options) {
  const char* pack_mode = find_choice_name("DMPackMode", option_count, options);
  if (pack_mode == nullptr || strcmp(pack_mode, "Auto") != 0) return;
  if (write_bytes(exit_packet_command, exit_packet_length) != 0)
    LOG_MESSAGE("start_job", PREFIX_ERROR, "Can not send cmd. PacketMode...\n");
}

int ensure_line_buffers(job_context* job, const page_header& header) {
  if (job->line_buffer != nullptr && header.cupsBytesPerLine <= job->buffer_bytes_per_line &&
      header.cupsRowCount <= job->buffer_row_count)
    return RESULT_OK;
  uint32_t bytes_per_line = std::max(header.cupsBytesPerLine, job->buffer_bytes_per_line);
  uint32_t row_count = std::max(header.cupsRowCount, job->buffer_row_count);
  size_t size = (size_t{row_count} + 1) * bytes_per_line;
  unsigned char* buffer = static_cast<unsigned char*>(allocate(size));
  if (buffer == nullptr) {
    perror("ERROR");
    return RESULT_ENOMEM;
  }
  release(job->line_buffer);
  job->line_buffer = buffer;
  job->band_buffer = buffer + bytes_per_line;
  job->buffer_bytes_per_line = bytes_per_line;
  job->buffer_row_count = row_count;
  return RESULT_OK;
}

int setup_printer(job_context* job, const page_header& header) {
  if (ensure_line_buffers(job, header) != RESULT_OK) return RESULT_ENOMEM;

  // Margins in 1/3600 inch from the paper's top edge. The PPD measures the
  // imageable area from the bottom edge, in points.
  const ppd_size_t* size = job->page_size;
  uint32_t top_position = points_to_page_position(double{size->length} - double{size->top});
  uint32_t bottom_position = points_to_page_position(double{size->length} - double{size->bottom});
  uint32_t page_length = page_length_position(size);
  if (bottom_position < top_position) top_position = 0;

  // Print offsets for pre-printed forms; nothing is sent for a bad one.
  if (set_print_shifts(job, header) != RESULT_OK) return RESULT_EINVAL;

  int failed = send_command(command_reset, nullptr);  // ESC @: printer to its defaults
  const unsigned char carriage_return = CR;
  failed |= write_bytes(&carriage_return, 1);
  failed |= send_command(command_pitch, nullptr);  // ESC P: 10 characters per inch

  failed |= send_quality_and_direction(find_choice_name("DMQuality", option_count, job->options));

  failed |= send_command(command_unit, unit_parameters);  // ESC ( U: unit 1/360 inch

  unsigned char length_parameters[4];  // ESC ( C: page length in 1/360 inch
  memcpy(length_parameters, page_length_size, 2);
  put_16(length_parameters + 2, convert_units(page_length, page_size_unit_per_inch, printer_unit_per_inch));
  failed |= send_command(command_page_length, length_parameters);

  const char* top_margin = find_choice_name("DMTopMP", option_count, job->options);
  if (top_margin != nullptr && strcmp(top_margin, "Driver") == 0) {
    unsigned char format_parameters[6];  // ESC ( c: top and bottom margin in 1/360 inch
    memcpy(format_parameters, page_format_size, 2);
    put_16(format_parameters + 2, convert_units(top_position, page_size_unit_per_inch, printer_unit_per_inch));
    put_16(format_parameters + 4, convert_units(bottom_position, page_size_unit_per_inch, printer_unit_per_inch));
    failed |= send_command(command_page_format, format_parameters);
  }

  const char* speed = find_choice_name("DMSpeed", option_count, job->options);
  snprintf(speed_name, sizeof speed_name, "%s", speed != nullptr ? speed : "Default");

  return failed ? RESULT_EIO : RESULT_OK;
}

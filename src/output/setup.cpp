#include "output/setup.h"

#include <algorithm>
#include <cstring>

#include "output/channel.h"
#include "output/little_endian.h"
#include "output/printer_commands.h"

namespace {

constexpr int64_t micrometres_per_inch = 25400;

// The quality and direction commands the settings ask for.
int send_quality_and_direction(job_context* job) {
  int failed = 0;
  if (job->settings.quality != command_not_sent) {
    const unsigned char quality = static_cast<unsigned char>(job->settings.quality);
    failed |= send_command(job, command_quality, &quality);  // FS x n: 1 high-speed, 0 standard quality
  }
  if (job->settings.direction != command_not_sent) {
    const unsigned char direction = static_cast<unsigned char>(job->settings.direction);
    failed |= send_command(job, command_direction, &direction);  // ESC U n: 1 one way, 0 both ways
  }
  return failed;
}

}  // namespace

int offset_in_dots(int32_t micrometres, uint32_t dots_per_inch, int32_t* dots) {
  *dots = 0;
  if (micrometres < -max_offset_um || micrometres > max_offset_um) return RESULT_EINVAL;
  // Tenths of a dot, truncated toward zero and held to 32 bits, then
  // rounded on the last digit, half away from zero.
  const int64_t tenths = std::clamp<int64_t>(int64_t{micrometres} * 10 * dots_per_inch / micrometres_per_inch,
                                             INT32_MIN, INT32_MAX);
  int64_t whole = tenths / 10;
  if (tenths > 0 && tenths % 10 >= 5) ++whole;
  if (tenths < 0 && tenths % 10 <= -5) --whole;
  *dots = static_cast<int32_t>(whole);
  return RESULT_OK;
}

int set_print_shifts(job_context* job, const page_geometry& page) {
  if (offset_in_dots(job->settings.v_offset_um, page.v_dpi, &job->v_shift) != RESULT_OK ||
      offset_in_dots(job->settings.h_offset_um, page.h_dpi, &job->h_shift) != RESULT_OK)
    return RESULT_EINVAL;
  return RESULT_OK;
}

void exit_packet_mode(job_context* job) {
  if (!job->settings.exit_packet) return;
  if (write_bytes(job, exit_packet_command, exit_packet_length) != 0)
    LOG_MESSAGE(job, "start_job", MESSAGE_ERROR, "Can not send cmd. PacketMode...\n");
}

int setup_printer(job_context* job, const page_geometry& page) {
  if (ensure_line_buffers(job, line_bytes(page), page.band_height) != RESULT_OK) return RESULT_ENOMEM;

  // Print offsets for pre-printed forms; nothing is sent for a bad one.
  if (set_print_shifts(job, page) != RESULT_OK) return RESULT_EINVAL;

  int failed = send_command(job, command_reset, nullptr);  // ESC @: printer to its defaults
  const unsigned char carriage_return = CR;
  failed |= write_bytes(job, &carriage_return, 1);
  failed |= send_command(job, command_pitch, nullptr);  // ESC P: 10 characters per inch

  failed |= send_quality_and_direction(job);

  failed |= send_command(job, command_unit, unit_parameters);  // ESC ( U: unit 1/360 inch

  const job_settings& settings = job->settings;
  unsigned char length_parameters[4];  // ESC ( C: page length in 1/360 inch
  memcpy(length_parameters, page_length_size, 2);
  put_le16(length_parameters + 2, convert_units(settings.page_length, page_size_unit_per_inch, printer_unit_per_inch));
  failed |= send_command(job, command_page_length, length_parameters);

  if (settings.page_format) {
    unsigned char format_parameters[6];  // ESC ( c: top and bottom margin in 1/360 inch
    memcpy(format_parameters, page_format_size, 2);
    put_le16(format_parameters + 2, convert_units(settings.top_margin, page_size_unit_per_inch, printer_unit_per_inch));
    put_le16(format_parameters + 4,
             convert_units(settings.bottom_margin, page_size_unit_per_inch, printer_unit_per_inch));
    failed |= send_command(job, command_page_format, format_parameters);
  }
  return failed ? RESULT_EIO : RESULT_OK;
}

// The settings of one job, as plain values: what the printer may print and
// how it is set up. The filter builds them from the PPD and the job's
// options (settings/ppd_settings), a printer application from its IPP
// attributes. The printer core reads nothing else.
#pragma once

#include <cstdint>

constexpr int8_t command_not_sent = -1;  // quality or direction: leave the printer's own

struct job_settings {
  uint32_t allowed_modes;    // bit i set: bit_image_modes[i] may print
  int8_t quality;            // FS x n: 0 standard, 1 high speed, command_not_sent
  int8_t direction;          // ESC U n: 0 both ways, 1 one way, command_not_sent
  bool page_format;          // send the margins with ESC ( c
  bool exit_packet;          // send the exit-packet-mode command at job start
  bool high_speed_graphics;  // the high-speed 24-dot bit-image modes
  int32_t v_offset_um;       // print offset down, in micrometres; a page refuses one beyond an inch
  int32_t h_offset_um;       // print offset to the right, in micrometres
  uint32_t page_length;      // paper length, 1/3600 inch
  uint32_t top_margin;       // top of the printable area below the paper's top edge, 1/3600 inch
  uint32_t bottom_margin;    // bottom of the printable area below the paper's top edge, 1/3600 inch
};

// The largest print offset either way: one inch.
constexpr int32_t max_offset_um = 25400;

// Every bit-image mode allowed, the printer's own quality and direction, no
// page format, no exit-packet command, normal speed, no offsets; the paper
// still to be given.
job_settings default_settings();

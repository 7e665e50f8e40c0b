// The printer set-up: the exit-packet-mode command at job start, the set-up
// sequence of the first page, and each page's print offsets in dots.
#pragma once

#include <cstdint>

#include "job_context.h"

// Sends the exit-packet-mode command when the job's settings ask for it.
// A failed write is reported; the job goes on either way.
void exit_packet_mode(job_context* job);

// First page only: allocates the line and band buffers, works out the print
// shifts and sends reset, pitch, quality, direction, unit, page length and
// page format from the job's settings. Returns 0; 12 when the buffers cannot
// be allocated (nothing sent); 22 for a print offset out of range (nothing
// sent); 5 when any write failed (every command still attempted).
int setup_printer(job_context* job, const page_geometry& page);

// Sets the job's print shifts (v_shift, h_shift) in whole dots at this
// page's resolution, from the offsets of its settings; every page takes its
// own, so an offset measures the same on paper at every resolution. Returns
// 0, or 22 for an offset beyond an inch either way (the vertical one is
// checked first).
int set_print_shifts(job_context* job, const page_geometry& page);

// A print offset in micrometres as whole dots at dots_per_inch, rounded to
// the nearest dot, halves away from zero (decided on the tenth of a dot,
// truncated). Returns 0, or 22 for an offset beyond an inch either way.
int offset_in_dots(int32_t micrometres, uint32_t dots_per_inch, int32_t* dots);

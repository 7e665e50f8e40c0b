// The printer set-up: the exit-packet-mode command at job start and the
// set-up sequence of the first page.
#pragma once

#include <cstdint>

#include <cups/ppd.h>

#include "job_context.h"

struct option_table;

// 1 point = 50/3600 inch: PPD sizes in the set-up's unit.
constexpr uint32_t points_to_page_units = 50;

// A distance in points as 1/3600 inch: truncated toward zero to a 64-bit
// integer whose low 32 bits are kept, so a negative distance wraps around.
// Values past the 64-bit range (a broken PPD) are held at its ends. The
// set-up's page length and margins; the page size check uses it too.
uint32_t points_to_page_position(double points);

// The speed setting for the whole job: the DMSpeed choice's name, or
// "Default"; set by the first page's set-up, read by the band encoder.
extern char speed_name[PPD_MAX_NAME];

// Sends the exit-packet-mode command when DMPackMode is exactly "Auto".
// A failed write is reported; the job goes on either way.
void exit_packet_mode(const option_table* options);

// First page only: allocates the line and band buffers, works out the print
// shifts and sends reset, pitch, quality, direction, unit, page length and
// page format. Returns 0; 12 when the buffers cannot be allocated (nothing
// sent); 22 for a print shift out of range; 5 when any write failed (every
// command still attempted).
int setup_printer(job_context* job, const page_header& header);

// Sets the job's print offsets (v_shift, h_shift) in whole dots at this
// page's resolution, from the DMVShift and DMHShift settings in
// millimetres; every page takes its own, so an offset measures the same on
// paper at every resolution. Returns 0, or 22 for an offset out of range
// (the vertical one is checked first).
int set_print_shifts(job_context* job, const page_header& header);

// A print offset given in millimetres (a choice name such as "1.5" or
// "-0.5") as whole dots at dots_per_inch; no name gives 0. Returns 0, or 22
// for an offset beyond 25.4 mm either way or not a number.
int shift_in_dots(const char* millimetres, uint32_t dots_per_inch, int32_t* dots);

// The paper length of a page size in 1/3600 inch: its length in points
// x 50, truncated toward zero (the unit the page length command is
// converted from).
uint32_t page_length_position(const ppd_size_t* size);

// Sizes the line and band buffers for a page: one line followed by
// row_count lines. Returns 0, or 12 after reporting the failure. Keeps the
// buffers when they are already large enough.
int ensure_line_buffers(job_context* job, const page_header& header);

// The filter's settings: the job's settings record worked out from the
// resolved option table and page size of the PPD, converting each choice
// exactly as the printer has always been set up from it.
#pragma once

#include <cstdint>

#include <cups/ppd.h>

#include "job_settings.h"

struct option_table;

// 1 point = 50/3600 inch: PPD sizes in the set-up's unit.
constexpr uint32_t points_to_page_units = 50;

// A distance in points as 1/3600 inch: truncated toward zero to a 64-bit
// integer whose low 32 bits are kept, so a negative distance wraps around.
// Values past the 64-bit range (a broken PPD) are held at its ends. The
// page length and margins; the page size check uses it too.
uint32_t points_to_page_position(double points);

// The paper length of a page size in 1/3600 inch: its length in points
// x 50, truncated toward zero (the unit the page length command is
// converted from).
uint32_t page_length_position(const ppd_size_t* size);

// A print offset choice in millimetres ("1.5", "-0.5") in micrometres; no
// name gives 0, a name without a number at its start 0 too. An offset beyond
// 25.4 mm either way or not a number gives a value beyond max_offset_um, which
// the page then refuses.
int32_t offset_from_choice(const char* millimetres);

// A print offset choice in millimetres as whole dots at dots_per_inch.
// Returns 0, or 22 for an offset beyond 25.4 mm either way or not a number.
int shift_in_dots(const char* millimetres, uint32_t dots_per_inch, int32_t* dots);

// The job's settings from the resolved options and page size: quality and
// direction from DMQuality, the page format from DMTopMP, the exit-packet
// command from DMPackMode, the speed from DMSpeed, the offsets from DMVShift
// and DMHShift; paper length and margins from the page size (the PPD
// measures the imageable area from the bottom edge, in points).
job_settings settings_from_options(const option_table* table, const ppd_size_t* size);

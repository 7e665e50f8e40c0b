// The band encoder and paper feed: bands into bit-image commands, blank
// stretches into paper feed.
#pragma once

#include <cstdint>

#include "job_context.h"

// The widest raster line a bit-image command can carry.
constexpr uint32_t max_band_width = 8191;

// Advances the paper by *pending_feed raster lines (at the page's vertical
// resolution) with ESC J commands, and sets *pending_feed to 0. Returns 0;
// 5 when a write failed (every command still attempted); 22 for a missing
// argument or nothing pending, with nothing written or changed.
int feed_lines(job_context* job, const page_geometry* page, uint32_t* pending_feed, page_feed* fed);

// Prints rows 0 to *band_lines - 1 of the band as one bit-image pass in the
// mode of the page's resolution pair and the job's speed setting: the
// position of the first dotted column, the columns up to the last dotted
// one, a carriage return. On 0 and 5 the band's height is handed over to
// *pending_feed and *band_lines is 0. Returns 0; 5 when only the carriage
// return failed; 12 when the column buffer cannot be allocated; 22 for a
// missing argument, an empty band, or a band with dots the printer has no
// mode for (its resolution pair, or a band height that is not the mode's
// dots per column); -1 for a line wider than max_band_width or a failed
// write of the bit image (then no carriage return). On every result but 0
// and 5 the band state is unchanged, and only a failed write has written
// anything.
int print_band(job_context* job, const page_geometry* page, uint32_t* pending_feed, uint32_t* band_lines,
               const unsigned char* band_buffer);

// The job context: the one record that holds everything a job owns, and the
// operations that end a page, end the job and cancel it.
#pragma once

#include <cstdint>

#include <cups/ppd.h>
#include <cups/raster.h>

#include "output/channel.h"

struct option_table;

// The page header the filter reads for every page.
using page_header = cups_page_header2_t;

// Everything the job holds, in static storage for the whole run so that a
// cancellation reaches it. Whoever releases a resource clears its field in
// the same step.
struct job_context {
  option_table* options;        // the resolved printer options (owned)
  ppd_file_t* ppd;              // the printer's PPD (owned)
  int32_t page_count;           // page headers read so far
  ppd_size_t* page_size;        // the chosen page size (owned by the PPD)
  cups_raster_t* raster;        // the raster input (owned)
  unsigned char* line_buffer;   // one raster line, followed by the band (owned)
  unsigned char* band_buffer;   // the band rows, inside line_buffer (not owned)
  unsigned char* column_buffer; // transposed pin columns of the band being sent (owned)
  int32_t v_shift;              // vertical print shift, in dots
  int32_t h_shift;              // horizontal print shift, in dots
  uint32_t graphics_length;     // data bytes of the bit image being sent, else 0
  uint32_t buffer_bytes_per_line;  // geometry the line and band buffers were sized for
  uint32_t buffer_row_count;
};

// The one job of this process.
extern job_context the_job;

// Ends a printed page: form feed, flush, column buffer released, SIGTERM
// ignored until the next page starts. Returns 0, 5 when the form feed failed,
// 22 without a context.
int end_page(job_context* job);

// Ends the job: printer reset and carriage return, flush, everything the job
// holds released and closed. Returns 0, or 5 when a write or the final
// flush failed (the printer did not get the whole stream).
int end_job(job_context* job);

// Cancels the job at a safe point after SIGTERM: completes a begun bit image
// with zero bytes, adds the padding, ends the page and the job and exits with
// status 0. Does not return.
[[noreturn]] void cancel_job(int signal_number);

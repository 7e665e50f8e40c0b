// The job context: the one record that holds everything a print job owns,
// and the operations that start and end it, end a page and cancel it. Every
// stage of the printer core takes the job it works for; nothing is kept
// anywhere else, so any number of jobs may run in one process, each on its
// own thread.
//
// The lifecycle a front end drives:
//   init_job(&job, printer, log); job.settings = ...;
//   for each page: begin_page, next_line / line_done (or push_line) per
//                  line (plain_lines_ahead: runs of lines read straight
//                  into the band), finish_page, end_page
//   end_job
// Any call may return RESULT_CANCELLED after request_cancel: then
// cancel_job writes the tail and ends the job instead.
#pragma once

#include <cstddef>
#include <cstdint>

#include <cups/ppd.h>
#include <cups/raster.h>

#include "cancellation.h"
#include "input/raster_input.h"
#include "job_settings.h"
#include "log.h"
#include "output/printer_sink.h"
#include "page_geometry.h"
#include "results.h"

struct option_table;

// How far the paper has been fed on the page being printed. Each feed is
// rounded from the page's top, not on its own, so rounding to 1/180 inch
// never adds up down a page. Zero at the start of every page.
struct page_feed {
  uint32_t lines_fed;   // raster lines fed since the page's first line
  uint32_t units_sent;  // ESC J units (1/180 inch) sent for them
};

// The band state of the page being printed.
struct band_state {
  uint32_t band_lines;    // rows stored in the band buffer, 0 to the band height
  uint32_t pending_feed;  // raster lines to feed before the next band is printed
  bool final_band;        // the final band has begun: every line goes into it
  page_feed fed;          // paper fed so far on this page
};

// The page being printed: between begin_page and finish_page.
struct page_state {
  page_geometry geometry;  // its geometry, the band height filled in
  uint32_t line_bytes;     // bytes of one of its lines
  uint32_t final_band_at;  // line index where its final band starts; UINT32_MAX: none
  uint32_t plain_begin;    // the lines plain_begin to plain_begin + plain_lines - 1 are on the
  uint32_t plain_lines;    // paper after the print shift and before the final band (line_done's fast path)
  uint32_t lines_in;       // lines handed in so far
  band_state band;
  bool open;               // begun and not finished
};

// What the job writes to the printer through.
struct printer_output {
  printer_sink sink;
  bool lost;  // a write has lost bytes: every later write fails too
};

struct job_context {
  // The job as the filter knows it. Whoever releases a resource clears its
  // field in the same step.
  option_table* options;        // the resolved printer options (owned; filter)
  ppd_file_t* ppd;              // the printer's PPD (owned; filter)
  int32_t page_count;           // pages counted by the front end (as each header is read)
  ppd_size_t* page_size;        // the chosen page size (owned by the PPD; filter)
  cups_raster_t* raster;        // the raster input stream (owned; filter)
  unsigned char* line_buffer;   // one raster line, followed by the band (owned)
  unsigned char* band_buffer;   // the band rows, inside line_buffer (not owned)
  unsigned char* column_buffer; // transposed pin columns of the band being sent (owned; kept for the job)
  size_t column_buffer_bytes;   // its size
  int32_t v_shift;              // vertical print shift of the page, in dots
  int32_t h_shift;              // horizontal print shift of the page, in dots
  uint32_t graphics_length;     // data bytes of the bit image being sent, else 0

  // The printer core's own state.
  uint32_t buffer_bytes_per_line;  // geometry the line and band buffers were sized for
  uint32_t buffer_row_count;
  uint32_t pages_begun;            // pages begin_page has set up
  job_settings settings;           // what the printer prints and how (the front end's)
  printer_output output;
  log_sink log;
  cancel_state cancel;
  raster_input input;              // the filter's raster input and its read-ahead
  page_state page;
};

inline bool job_cancelled(const job_context* job) { return job->cancel.phase == CANCEL_ACTED; }

// Whether a safe point has anything to decide: a request, or a
// cancellation under way. A loop may test this alone and take the safe
// point itself only when it holds.
inline bool cancel_pending(const job_context* job) {
  return job->cancel.phase != CANCEL_NONE || job->cancel.requested.value.load(std::memory_order_relaxed) != 0;
}

inline bool cancel_point(job_context* job) { return cancel_pending(job) && act_on_cancel(job); }

// Makes job a new job writing to printer and logging to log, with the
// default settings. Nothing is allocated.
void init_job(job_context* job, const printer_sink& printer, const log_sink& log);

// Sizes the line and band buffers for a page: one line followed by
// row_count lines. Returns 0, or 12 after reporting the failure. Keeps the
// buffers when they are already large enough.
int ensure_line_buffers(job_context* job, uint32_t bytes_per_line, uint32_t row_count);

// Ends a printed page: form feed, flush, cancel requests no longer counted
// until the next page begins. A request from the
// page that was not yet acted on still cancels it, before the form feed.
// Returns 0, 5 when the form feed failed, 125 when cancelled, 22 without a
// context.
int end_page(job_context* job);

// Ends the job: printer reset and carriage return, flush, everything the job
// holds released and closed. Returns 0, or 5 when a write or the final
// flush failed (the printer did not get the whole stream).
int end_job(job_context* job);

// Releases and closes everything the job holds, writing nothing (end_job's
// second half; also a failed start's).
void release_job(job_context* job);

// Ends a cancelled job: completes a begun bit image with zero bytes, adds
// the padding, ends the page and the job. Writes no message. Returns 125.
int cancel_job(job_context* job);

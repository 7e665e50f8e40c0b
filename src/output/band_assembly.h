// Band assembly: a page's lines, pushed in one at a time, gathered into
// print bands, with blank stretches turned into paper feed.
#pragma once

#include <cstddef>
#include <cstdint>

#include "job_context.h"

// True when all count bytes are zero (or count is 0).
bool is_blank(const unsigned char* bytes, uint32_t count);

// Begins a page: checks it (check_page_geometry, reported), sets the
// printer up on the job's first page (setup_printer), else returns the head
// to the left edge, sizes the buffers and works out the page's print shifts;
// then lets cancel requests count. The front end has counted the page in
// page_count. Returns 0; the check's -1 or 22; the set-up's 5, 12 or 22;
// 125 when cancelled.
int begin_page(job_context* job, const page_geometry& page);

// Where the front end puts the page's next line (line_bytes of the page),
// before handing it in with line_done; nullptr when no page is begun or
// every line is in. Says the page's progress every 128 lines. The place is
// the band's next free row, so a line that is stored is never copied.
inline unsigned char* next_line(job_context* job);

// The progress message of next_line.
void say_page_progress(const job_context* job);

// Handles the line put at next_line: blank lines before a band become paper
// feed, the others fill bands of the band height, and the last band ends on
// the page's last line. Then a safe point for a cancellation. Returns 0;
// the first failure of a feed or band, at once; 5 for every line after a
// band whose print failed; 22 without a line; 125 when cancelled.
inline int line_done(job_context* job);

// line_done for every line its inline fast path does not take: a blank
// line, a band's first or last row, the final band, a line the print shift
// moves off the paper, and the checks.
int handle_line_done(job_context* job);

// line_done with no shortcut: every line through the one path that handles
// them all (the tests hold line_done's shortcuts against it).
int line_done_in_full(job_context* job);

constexpr uint32_t progress_interval_lines = 128;  // a progress message every this many lines

// Where the next line goes: the band's next free row while the band has
// one, else the line buffer (a band left full by a failed print).
inline unsigned char* line_place(const job_context* job) {
  const uint32_t row = job->page.band.band_lines;
  if (row >= job->page.geometry.band_height) return job->line_buffer;
  return job->band_buffer + size_t{row} * job->page.line_bytes;
}

inline unsigned char* next_line(job_context* job) {
  if (job == nullptr || !job->page.open || job->page.lines_in >= job->page.geometry.height) return nullptr;
  if (job->page.lines_in % progress_interval_lines == 0) say_page_progress(job);
  return line_place(job);
}

// Whether the page is open and its next line lies in the range line_done's
// short ways may take (see page_state's plain_begin).
inline bool plain_range_next(const page_state& page) {
  return page.open && page.lines_in - page.plain_begin < page.plain_lines;
}

// Whether the page's next line would only add a row to a band that has
// begun and is not full with it: a line before the final band that the
// print shift leaves on the paper. Most lines of a page are such lines.
inline bool plain_line_next(const page_state& page) {
  const uint32_t rows = page.band.band_lines;
  return plain_range_next(page) && rows != 0 && uint64_t{rows} + 1 < page.geometry.band_height;
}

// line_done for a line plain_line_next allows, already in its row: the row
// is counted, then the safe point. Returns 0, or 125 when cancelled.
inline int plain_line_done(job_context* job) {
  if (job_cancelled(job)) return RESULT_CANCELLED;
  ++job->page.lines_in;
  ++job->page.band.band_lines;
  return cancel_point(job) ? RESULT_CANCELLED : RESULT_OK;
}

// plain_line_done for count lines in a row whose safe points had nothing
// to decide (cancel_pending false after each): they are counted at once.
inline void count_plain_lines(job_context* job, uint32_t count) {
  job->page.lines_in += count;
  job->page.band.band_lines += count;
}

// The plain lines take plain_line_done here, where the front end's line
// loop inlines it, and every other line handle_line_done: both do the same
// for a plain line.
inline int line_done(job_context* job) {
  if (job != nullptr && plain_line_next(job->page)) return plain_line_done(job);
  return handle_line_done(job);
}

// How many of the page's next lines, from next_line's on, plain_line_next
// allows one after the other with no progress message due before any of
// them; 0 when the next one is not such a line. A front end may read them
// straight into their rows, line_bytes apart from next_line's place on,
// handing each in with plain_line_done instead of next_line and line_done
// (or with count_plain_lines for those whose safe points had nothing to
// decide).
inline uint32_t plain_lines_ahead(const job_context* job) {
  const page_state& page = job->page;
  if (!plain_line_next(page)) return 0;
  const uint32_t next = page.lines_in;
  uint32_t ahead = page.plain_begin + page.plain_lines - next;
  const uint32_t band_rows_left = page.geometry.band_height - 1 - page.band.band_lines;  // the last row prints the band
  if (band_rows_left < ahead) ahead = band_rows_left;
  const uint32_t before_progress = (progress_interval_lines - next % progress_interval_lines) % progress_interval_lines;
  if (before_progress < ahead) ahead = before_progress;
  return ahead;
}

// next_line, a copy of line, line_done.
int push_line(job_context* job, const unsigned char* line);

// Ends the page's lines (lines never handed in are not printed): prints the
// band in hand unless all its rows are blank; the feed still pending after
// it is dropped, the form feed of end_page ejects the page. Returns 0, the
// band's or feed's failure, 22 without a begun page, 125 when cancelled.
int finish_page(job_context* job);

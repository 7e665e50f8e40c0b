#include "output/band_assembly.h"

#include <cstddef>
#include <cstring>

#include "output/band_encoder.h"
#include "output/channel.h"
#include "output/printer_commands.h"
#include "output/setup.h"
#include "output/word_vectors.h"
#include "page_check.h"

namespace {

// A stage's result, or 125 once the job has been cancelled in it.
int unless_cancelled(const job_context* job, int result) { return job_cancelled(job) ? RESULT_CANCELLED : result; }

// Where the final band starts: the page's last band-height lines, so the
// page ends on a full band. A vertical print shift moves it up by the shift,
// onto the last lines that stay on the page. A position off the page (a page
// shorter than one band, or a shift up of more than the band) is one no line
// index reaches: taken in 32 bits, a shift up on a page of nearly 2^32 lines
// wrapped around to a line near the top, and the band overran its buffer.
uint32_t final_band_position(const page_geometry& page, int32_t v_shift) {
  const int64_t position = int64_t{page.height} - v_shift - int64_t{page.band_height};
  if (position < 0 || position >= int64_t{page.height}) return UINT32_MAX;
  return static_cast<uint32_t>(position);
}

// Whether a vertical print shift moves this line off the paper: a shift
// down pushes the page's last v_shift lines past its end, a shift up pulls
// its first lines above its top.
bool shifted_off_page(const page_geometry& page, int32_t v_shift, uint32_t line_index) {
  if (v_shift > 0) return int64_t{line_index} >= int64_t{page.height} - v_shift;
  return int64_t{line_index} < -int64_t{v_shift};
}

// The lines line_done's fast path may take: those before the final band
// that the vertical print shift leaves on the paper (see shifted_off_page).
struct plain_range {
  uint32_t begin;
  uint32_t lines;
};

plain_range plain_lines(const page_geometry& page, int32_t v_shift, uint32_t final_band_at) {
  const int64_t begin = v_shift < 0 ? -int64_t{v_shift} : 0;
  int64_t end = v_shift > 0 ? int64_t{page.height} - v_shift : int64_t{page.height};
  if (end > int64_t{final_band_at}) end = final_band_at;
  if (begin >= end) return {0, 0};
  return {static_cast<uint32_t>(begin), static_cast<uint32_t>(end - begin)};
}

// Stores the line just handed in, at line, as the next row of the band:
// only a line that is not already there is copied.
void store_line(job_context* job, band_state& band, const unsigned char* line) {
  const uint32_t bytes = job->page.line_bytes;
  unsigned char* row = job->band_buffer + size_t{band.band_lines} * bytes;
  if (row != line) memcpy(row, line, bytes);
  ++band.band_lines;
}

// Prints the rows stored in the band.
int print_stored_band(job_context* job, band_state& band) {
  return print_band(job, &job->page.geometry, &band.pending_feed, &band.band_lines, job->band_buffer);
}

// The safe point after a line: 125 when cancelled, else 0.
int after_line(job_context* job) { return cancel_point(job) ? RESULT_CANCELLED : RESULT_OK; }

// Stores a line that holds a dot as the band's next row, after the feed
// over the blank lines before the band; prints a full band. Returns 0 or
// the failure of the feed or band.
int store_dotted_line(job_context* job, band_state& band, const unsigned char* line) {
  if (band.pending_feed != 0) {
    int result = feed_lines(job, &job->page.geometry, &band.pending_feed, &band.fed);
    if (result != RESULT_OK) return result;
  }
  store_line(job, band, line);
  if (band.band_lines == job->page.geometry.band_height) return print_stored_band(job, band);
  return RESULT_OK;
}

// Handles the line just handed in at line: feed over it, store it, print a
// full band. Returns 0 or the failure of a feed or band.
int handle_line(job_context* job, uint32_t line_index, const unsigned char* line) {
  const page_geometry& page = job->page.geometry;
  band_state& band = job->page.band;
  if (line_index == job->page.final_band_at) {
    // The band in hand is cut short here; its feed was made before its
    // first row was stored. The line waits in the row after it, which the
    // band's print does not read.
    if (band.band_lines > 0) {
      int result = print_stored_band(job, band);
      if (result != RESULT_OK) return result;
    }
    band.final_band = true;
  }
  if (job->v_shift != 0 && shifted_off_page(page, job->v_shift, line_index)) return RESULT_OK;
  // A band whose print failed is still full: there is no row for another
  // line, and the page cannot go on.
  if (band.band_lines >= page.band_height) return RESULT_EIO;
  if (band.final_band) {
    store_line(job, band, line);
    return RESULT_OK;
  }

  if (band.band_lines == 0 && is_blank(line, job->page.line_bytes)) {
    ++band.pending_feed;  // nothing to print: the paper moves over it
    return RESULT_OK;
  }
  return store_dotted_line(job, band, line);
}

// The rest of line_done once the line is handled: its failure, else the
// safe point.
int line_result(job_context* job, int result) {
  if (result != RESULT_OK) return unless_cancelled(job, result);
  return after_line(job);
}

// Whether any of the stored rows holds a dot.
bool stored_rows_blank(const job_context* job) {
  const uint32_t bytes = job->page.line_bytes;
  for (uint32_t r = 0; r < job->page.band.band_lines; ++r)
    if (!is_blank(job->band_buffer + size_t{r} * bytes, bytes)) return false;
  return true;
}

// Every page after the first: the head back to the left edge, buffers for
// the page, its print shifts.
int continue_printer(job_context* job, const page_geometry& page) {
  const unsigned char carriage_return = CR;  // head back to the left edge
  int result = write_bytes(job, &carriage_return, 1) != 0 ? RESULT_EIO : RESULT_OK;
  // A later page may need more room than the first page's buffers.
  if (result == RESULT_OK) result = ensure_line_buffers(job, line_bytes(page), page.band_height);
  // The print offsets in dots at this page's own resolution.
  if (result == RESULT_OK) result = set_print_shifts(job, page);
  return result;
}

// Copies text to out without its terminating zero; returns the end.
char* append_text(char* out, const char* text) {
  while (*text != '\0') *out++ = *text++;
  return out;
}

// Writes value in decimal as printf's %d does (at most 11 characters);
// returns the end.
char* append_decimal(char* out, int value) {
  uint32_t magnitude = static_cast<uint32_t>(value);
  if (value < 0) {
    *out++ = '-';
    magnitude = 0u - magnitude;
  }
  char digits[10];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  while (count > 0) *out++ = digits[--count];
  return out;
}

}  // namespace

bool is_blank(const unsigned char* bytes, uint32_t count) {
  // 128 bytes at a time in eight vectors ORed together, the last 128 bytes
  // read where they end, over some read before: a line is tested without a
  // loop for its rest. Shorter stretches go the same way 16 and 8 bytes at
  // a time, and byte by byte below 8.
  constexpr uint32_t chunk_bytes = 8 * sizeof(word_pair);
  if (count >= chunk_bytes) {
    const auto chunk_blank = [](const unsigned char* chunk) {
      word_pair any = load_pair(chunk);
      for (uint32_t k = sizeof(word_pair); k < chunk_bytes; k += sizeof(word_pair)) any |= load_pair(chunk + k);
      return (any[0] | any[1]) == 0;
    };
    const unsigned char* const last = bytes + (count - chunk_bytes);
    for (const unsigned char* chunk = bytes; chunk < last; chunk += chunk_bytes)
      if (!chunk_blank(chunk)) return false;
    return chunk_blank(last);
  }
  if (count >= sizeof(word_pair)) {
    word_pair any = load_pair(bytes + (count - sizeof(word_pair)));
    for (uint32_t i = 0; i + sizeof(word_pair) < count; i += sizeof(word_pair)) any |= load_pair(bytes + i);
    return (any[0] | any[1]) == 0;
  }
  if (count >= sizeof(uint64_t)) {
    uint64_t first, last;
    memcpy(&first, bytes, sizeof first);
    memcpy(&last, bytes + (count - sizeof last), sizeof last);
    return (first | last) == 0;
  }
  unsigned any = 0;
  for (uint32_t i = 0; i < count; ++i) any |= bytes[i];
  return any == 0;
}

int begin_page(job_context* job, const page_geometry& geometry) {
  if (job == nullptr) return RESULT_EINVAL;
  if (job_cancelled(job)) return RESULT_CANCELLED;
  int result = check_page_geometry(job, geometry);
  if (result != RESULT_OK) return result;
  page_geometry page = geometry;
  if (page.band_height == 0) page.band_height = page_mode(job, page)->dots_per_column;

  allow_cancel(job);
  job->page = page_state{};
  result = job->pages_begun == 0 ? setup_printer(job, page) : continue_printer(job, page);
  ++job->pages_begun;
  if (result != RESULT_OK) return unless_cancelled(job, result);

  // A print shift down starts the page with that much paper to feed.
  const uint32_t start_feed = job->v_shift > 0 ? static_cast<uint32_t>(job->v_shift) : 0;
  const uint32_t final_band_at = final_band_position(page, job->v_shift);
  const plain_range plain = plain_lines(page, job->v_shift, final_band_at);
  job->page = page_state{page, line_bytes(page), final_band_at, plain.begin, plain.lines, 0,
                         band_state{0, start_feed, false, {0, 0}}, true};
  // A request acted on at the set-up's last write still cancels the page.
  return unless_cancelled(job, RESULT_OK);
}

void say_page_progress(const job_context* job) {
  if (job->log.message == nullptr) return;
  // Said before the line is read: every page starts at 0%, none says 100%.
  // The product is taken in 32 bits.
  const uint32_t percent = static_cast<uint32_t>(100u * job->page.lines_in) / job->page.geometry.height;
  // "Printing page %d, %d%% complete...\n", put together here rather than
  // by log_message's printf: a page says it every 128 lines.
  char text[64];
  char* end = append_text(text, "Printing page ");
  end = append_decimal(end, job->page_count);
  end = append_text(end, ", ");
  end = append_decimal(end, static_cast<int>(percent));
  end = append_text(end, "% complete...\n");
  *end = '\0';
  job->log.message(job->log.context, MESSAGE_INFO, text);
}

int handle_line_done(job_context* job) {
  // A plain line before the band's first row, in that row: a blank one is
  // fed over, any other begins the band.
  if (job != nullptr && plain_range_next(job->page) && job->page.band.band_lines == 0 && job->page.geometry.band_height != 0 && !job_cancelled(job)) {
    band_state& band = job->page.band;
    ++job->page.lines_in;
    if (is_blank(job->band_buffer, job->page.line_bytes)) {
      ++band.pending_feed;  // nothing to print: the paper moves over it
      return after_line(job);
    }
    return line_result(job, store_dotted_line(job, band, job->band_buffer));
  }
  return line_done_in_full(job);
}

__attribute__((noinline)) int line_done_in_full(job_context* job) {
  if (job == nullptr || !job->page.open || job->page.lines_in >= job->page.geometry.height) return RESULT_EINVAL;
  if (job_cancelled(job)) return RESULT_CANCELLED;
  const uint32_t line_index = job->page.lines_in++;
  return line_result(job, handle_line(job, line_index, line_place(job)));
}

int push_line(job_context* job, const unsigned char* line) {
  if (line == nullptr) return RESULT_EINVAL;
  unsigned char* slot = next_line(job);
  if (slot == nullptr) return RESULT_EINVAL;
  memcpy(slot, line, job->page.line_bytes);
  return line_done(job);
}

int finish_page(job_context* job) {
  if (job == nullptr || !job->page.open) return RESULT_EINVAL;
  if (job_cancelled(job)) return RESULT_CANCELLED;
  job->page.open = false;
  band_state& band = job->page.band;
  // Rows from band_lines on are never read: the encoder prints them as
  // rows without dots, so they are left as they are.
  int result = RESULT_OK;
  if (!stored_rows_blank(job)) {
    if (band.pending_feed != 0) result = feed_lines(job, &job->page.geometry, &band.pending_feed, &band.fed);
    if (result == RESULT_OK) result = print_stored_band(job, band);
  }
  if (result != RESULT_OK) return unless_cancelled(job, result);
  band.band_lines = 0;
  band.pending_feed = 0;
  return unless_cancelled(job, RESULT_OK);
}

#include "output/band_assembly.h"

#include <cstddef>
#include <cstring>

#include "output/band_encoder.h"
#include "output/channel.h"

namespace {

constexpr uint32_t progress_interval_lines = 128;  // a progress message every this many lines

// The band state of the page being printed.
struct band_state {
  uint32_t band_lines;    // rows stored in the band buffer, 0 to cupsRowCount
  uint32_t pending_feed;  // raster lines to feed before the next band is printed
  bool final_band;        // the final band has begun: every line goes into it
  page_feed fed;          // paper fed so far on this page
};

// Whether the page fits the line and band buffers the job holds.
bool page_fits_buffers(const job_context* job, const page_header& header) {
  return job->line_buffer != nullptr && job->band_buffer != nullptr && header.cupsRowCount != 0 &&
         header.cupsBytesPerLine <= job->buffer_bytes_per_line && header.cupsRowCount <= job->buffer_row_count;
}

// Where the final band starts: the page's last cupsRowCount lines, so the
// page ends on a full band. A vertical print shift moves it up by the shift,
// onto the last lines that stay on the page. A position off the page (a page
// shorter than one band, or a shift up of more than the band) is one no line
// index reaches: taken in 32 bits, a shift up on a page of nearly 2^32 lines
// wrapped around to a line near the top, and the band overran its buffer.
uint32_t final_band_position(const page_header& header, int32_t v_shift) {
  const int64_t position = int64_t{header.cupsHeight} - v_shift - int64_t{header.cupsRowCount};
  if (position < 0 || position >= int64_t{header.cupsHeight}) return UINT32_MAX;
  return static_cast<uint32_t>(position);
}

// Whether a vertical print shift moves this line off the paper: a shift
// down pushes the page's last v_shift lines past its end, a shift up pulls
// its first lines above its top.
bool shifted_off_page(const page_header& header, int32_t v_shift, uint32_t line_index) {
  if (v_shift > 0) return int64_t{line_index} >= int64_t{header.cupsHeight} - v_shift;
  return int64_t{line_index} < -int64_t{v_shift};
}

// Copies the line just read into the next free row of the band.
void store_line(job_context* job, const page_header& header, band_state& band) {
  memcpy(job->band_buffer + size_t{band.band_lines} * header.cupsBytesPerLine, job->line_buffer,
         header.cupsBytesPerLine);
  ++band.band_lines;
}

// Prints the rows stored in the band.
int print_stored_band(job_context* job, const page_header& header, band_state& band) {
  return print_band(job, &header, &band.pending_feed, &band.band_lines, job->band_buffer);
}

// Handles the line just read into the line buffer: feed over it, store it,
// print a full band. Returns 0 or the failure of a feed or band.
int handle_line(job_context* job, const page_header& header, band_state& band, uint32_t line_index) {
  if (line_index == final_band_position(header, job->v_shift)) {
    // The band in hand is cut short here; its feed was made before its
    // first row was stored.
    if (band.band_lines > 0) {
      int result = print_stored_band(job, header, band);
      if (result != RESULT_OK) return result;
    }
    band.final_band = true;
  }
  if (job->v_shift != 0 && shifted_off_page(header, job->v_shift, line_index)) return RESULT_OK;
  if (band.final_band) {
    store_line(job, header, band);
    return RESULT_OK;
  }

  if (band.band_lines == 0 && is_blank(job->line_buffer, header.cupsBytesPerLine)) {
    ++band.pending_feed;  // nothing to print: the paper moves over it
    return RESULT_OK;
  }
  if (band.pending_feed != 0) {
    int result = feed_lines(&header, &band.pending_feed, &band.fed);
    if (result != RESULT_OK) return result;
  }
  store_line(job, header, band);
  if (band.band_lines == header.cupsRowCount) return print_stored_band(job, header, band);
  return RESULT_OK;
}

// Whether any of the stored rows holds a dot.
bool stored_rows_blank(const job_context* job, const page_header& header, const band_state& band) {
  for (uint32_t r = 0; r < band.band_lines; ++r)
    if (!is_blank(job->band_buffer + size_t{r} * header.cupsBytesPerLine, header.cupsBytesPerLine)) return false;
  return true;
}

// Ends the page: prints the band in hand unless all its rows are blank. The
// feed still pending after it is dropped; the form feed ejects the page.
int flush_last_band(job_context* job, const page_header& header, band_state& band) {
  // Rows from band_lines on are never read: the encoder prints them as
  // rows without dots, so they are left as they are.
  if (!stored_rows_blank(job, header, band)) {
    if (band.pending_feed != 0) {
      int result = feed_lines(&header, &band.pending_feed, &band.fed);
      if (result != RESULT_OK) return result;
    }
    int result = print_stored_band(job, header, band);
    if (result != RESULT_OK) return result;
  }
  band.band_lines = 0;
  band.pending_feed = 0;
  return RESULT_OK;
}

}  // namespace

bool is_blank(const unsigned char* bytes, uint32_t count) {
  // Four words at a time, then the rest byte by byte.
  constexpr uint32_t chunk_bytes = 4 * sizeof(uint64_t);
  uint32_t i = 0;
  for (; i + chunk_bytes <= count; i += chunk_bytes) {
    uint64_t words[4];
    memcpy(words, bytes + i, sizeof words);
    if ((words[0] | words[1] | words[2] | words[3]) != 0) return false;
  }
  for (; i + sizeof(uint64_t) <= count; i += sizeof(uint64_t)) {
    uint64_t word;
    memcpy(&word, bytes + i, sizeof word);
    if (word != 0) return false;
  }
  for (; i < count; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

int print_page(job_context* job, const page_header& header) {
  if (job == nullptr || !page_fits_buffers(job, header)) return RESULT_EINVAL;

  // A print shift down starts the page with that much paper to feed.
  const uint32_t start_feed = job->v_shift > 0 ? static_cast<uint32_t>(job->v_shift) : 0;
  band_state band = {0, start_feed, false, {0, 0}};
  for (uint32_t line_index = 0; line_index < header.cupsHeight; ++line_index) {
    if (line_index % progress_interval_lines == 0) {
      // Said before the line is read: every page starts at 0%, none says 100%.
      // The product is taken in 32 bits.
      const uint32_t percent = static_cast<uint32_t>(100u * line_index) / header.cupsHeight;
      LOG_MESSAGE("print_page", PREFIX_INFO, "Printing page %d, %d%% complete...\n", job->page_count,
                  static_cast<int>(percent));
    }
    // A failed read ends the page: what was stored is still printed.
    if (cupsRasterReadPixels(job->raster, job->line_buffer, header.cupsBytesPerLine) == 0) break;
    int result = handle_line(job, header, band, line_index);
    if (result != RESULT_OK) return result;
    cancel_point();
  }
  return flush_last_band(job, header, band);
}

#include "output/band_encoder.h"

#include <cerrno>
#include <cstring>

#include "output/band_columns.h"
#include "output/channel.h"
#include "output/little_endian.h"
#include "output/printer_commands.h"
#include "output/printer_sink.h"
#include "page_check.h"

namespace {

// The raster columns a band prints, after the horizontal print shift: raster
// column x lands in output column x + shift, and whatever the shift moves
// past either end of the line is dropped.
struct column_range {
  uint32_t begin;  // first raster column read
  uint32_t end;    // one past the last raster column read
  int64_t shift;   // output column minus raster column
};

column_range shifted_columns(uint32_t width, int32_t h_shift) {
  const int64_t shift = h_shift;
  const int64_t begin = shift < 0 ? -shift : 0;
  const int64_t end = shift > 0 ? int64_t{width} - shift : int64_t{width};
  if (begin >= end) return {0, 0, shift};
  return {static_cast<uint32_t>(begin), static_cast<uint32_t>(end), shift};
}

// The bit-image mode for the page's resolution pair and the job's speed
// setting, or nullptr when the printer has none.
const bit_image_mode* band_mode(const job_context* job, const page_geometry& page, uint8_t* mode_number) {
  const bit_image_mode* mode = page_mode(job, page);
  if (mode == nullptr) return nullptr;
  *mode_number = job->settings.high_speed_graphics ? mode->high_speed_mode : mode->mode;
  return mode;
}

// Makes the column buffer hold at least size bytes: the job keeps it from
// band to band (release_job gives it back) and enlarges it for a band that
// needs more. Returns false after reporting when it cannot be had; a size
// of 0 (a line of no bytes) never can.
bool ensure_column_buffer(job_context* job, size_t size) {
  if (size != 0 && job->column_buffer != nullptr && job->column_buffer_bytes >= size) return true;
  unsigned char* buffer = static_cast<unsigned char*>(allocate(size));
  if (buffer == nullptr) {
    LOG_MESSAGE(job, "print_band", MESSAGE_ERROR, "%s\n", strerror(errno));
    return false;
  }
  release(job->column_buffer);
  job->column_buffer = buffer;
  job->column_buffer_bytes = size;
  return true;
}

// Writes the pin columns first_column to last_column of the band, the bit
// image's data (job->graphics_length bytes). They are built in the printer
// sink's room when it has one, where they are sent from; else in the
// job's column buffer, and written from there. The columns a transposition
// writes before the span (those of its first row byte) land in the bytes
// before the room, which are put back. Returns write_bytes' result.
int write_columns(job_context* job, const band_rows& band, uint32_t first_column, uint32_t last_column,
                  uint32_t bytes_per_column) {
  const size_t lead = span_start(first_column, bytes_per_column);
  const uint32_t span_bytes = last_column / 8 - first_column / 8 + 1;
  unsigned char* room = lead <= sink_room_margin
                            ? printer_room(job, column_buffer_bytes(span_bytes, bytes_per_column) - lead)
                            : nullptr;
  if (room == nullptr) {
    transpose_columns(band, first_column, last_column, bytes_per_column, job->column_buffer);
    return write_bytes(job, job->column_buffer + lead, job->graphics_length);
  }
  unsigned char before[sink_room_margin];
  memcpy(before, room - lead, lead);
  transpose_columns(band, first_column, last_column, bytes_per_column, room - lead);
  memcpy(room - lead, before, lead);
  return commit_bytes(job, job->graphics_length);
}

// Ends the band's pass with a carriage return and hands the band's height
// over to the pending feed, whether the carriage return was written or not.
int end_band(job_context* job, uint32_t* pending_feed, uint32_t* band_lines) {
  const unsigned char carriage_return = CR;  // head back to the left edge
  int failed = write_bytes(job, &carriage_return, 1);
  *pending_feed = *band_lines;
  *band_lines = 0;
  return failed ? RESULT_EIO : RESULT_OK;
}

}  // namespace

int feed_lines(job_context* job, const page_geometry* page, uint32_t* pending_feed, page_feed* fed) {
  if (job == nullptr || page == nullptr || pending_feed == nullptr || fed == nullptr || *pending_feed == 0)
    return RESULT_EINVAL;

  // The units owed from the page's top to the new position, less those
  // already sent: a half unit rounded up for one feed is taken back by the
  // next. Unsigned differences stay exact across a wrap of the totals.
  const uint32_t lines_fed = fed->lines_fed + *pending_feed;
  const uint32_t units_due = convert_units(lines_fed, page->v_dpi, feed_unit_per_inch);
  uint32_t amount = units_due - fed->units_sent;  // 1/180 inch
  fed->lines_fed = lines_fed;
  fed->units_sent = units_due;
  *pending_feed = 0;

  int failed = 0;
  while (amount > 0) {
    const uint32_t step = amount < max_feed_step ? amount : max_feed_step;
    const unsigned char step_units = static_cast<unsigned char>(step);
    failed |= send_command(job, command_feed, &step_units);  // ESC J n: advance the paper n/180 inch
    amount -= step;
  }
  return failed ? RESULT_EIO : RESULT_OK;
}

int print_band(job_context* job, const page_geometry* page, uint32_t* pending_feed, uint32_t* band_lines,
               const unsigned char* band_buffer) {
  if (job == nullptr || page == nullptr || pending_feed == nullptr || band_lines == nullptr ||
      band_buffer == nullptr || *band_lines == 0)
    return RESULT_EINVAL;
  if (page->width > max_band_width) return RESULT_REFUSED;

  const uint32_t width = page->width;
  const uint32_t stride = line_bytes(*page);
  const uint32_t row_count = page->band_height;
  if (!ensure_column_buffer(job, column_buffer_bytes(stride, (row_count + 7) / 8))) return RESULT_ENOMEM;

  // Rows from band_lines on, and beyond the band's height, are never read.
  const band_rows band = {band_buffer, stride, *band_lines < row_count ? *band_lines : row_count};
  const column_range range = shifted_columns(width, job->h_shift);
  uint32_t first_dotted = 0;
  uint32_t last_dotted = 0;
  if (!find_dotted_span(band, range.begin, range.end, &first_dotted, &last_dotted)) {
    // A band without dots needs no mode: only the carriage return.
    return end_band(job, pending_feed, band_lines);
  }

  // The printer reads exactly dots_per_column / 8 bytes for every column of
  // a mode; a band of any other height would desynchronise it.
  uint8_t mode_number = 0;
  const bit_image_mode* mode = band_mode(job, *page, &mode_number);
  if (mode == nullptr || row_count != mode->dots_per_column) return RESULT_EINVAL;
  const uint32_t bytes_per_column = mode->dots_per_column / 8;

  // The span's columns go to the start of the column buffer (after the
  // columns before the span in its first row byte), which has room for
  // every column of the line and the transposition's slack.
  // first_column is where the shifted span lands.
  const uint32_t first_column = static_cast<uint32_t>(first_dotted + range.shift);
  const uint32_t column_count = last_dotted - first_dotted + 1;

  int failed = 0;
  if (first_column != 0) {
    const uint32_t position = convert_units(first_column, page->h_dpi, printer_unit_per_inch);
    unsigned char position_parameters[2];
    put_le16(position_parameters, position);
    failed |= send_command(job, command_position, position_parameters);  // ESC $ p: head to p/360 inch from the left edge
  }

  // A cancellation from here until the data are out completes the command
  // with graphics_length zero bytes.
  job->graphics_length = bytes_per_column * column_count;
  unsigned char image_parameters[3] = {mode_number, 0, 0};
  put_le16(image_parameters + 1, column_count);
  failed |= send_command(job, command_bit_image, image_parameters);  // ESC * m n: n columns in mode m follow
  // the columns, top dot first
  failed |= write_columns(job, band, first_dotted, last_dotted, bytes_per_column);
  job->graphics_length = 0;
  if (failed) return failed;  // -1 itself: the pass is broken, no carriage return

  return end_band(job, pending_feed, band_lines);
}

/*
 * Runs one alignment page through the printer core's job calls in a fixed order, from init_job to
 * end_job, collecting the output in the caller's vector. The sink's context is that vector and the
 * log's is the printer, so both must outlive the job. The first non-zero result stops the page,
 * but a job once set up is still ended.
 */
#include "alignment_preview.h"

#include <string>

#include "alignment_page.h"
#include "job_context.h"
#include "output/band_assembly.h"
#include "output/setup.h"
#include "test_page.h"

namespace {

constexpr size_t reason_bytes = 256;

// A printer sink that appends to a byte vector.
size_t append_bytes(void* context, const unsigned char* bytes, size_t count) {
  static_cast<std::vector<unsigned char>*>(context)->insert(static_cast<std::vector<unsigned char>*>(context)->end(),
                                                            bytes, bytes + count);
  return count;
}

// The core's messages go to the printer's log.
void log_to_printer(void* context, message_level level, const char* text) {
  // Works on a copy, since trailing newlines are cut and PAPPL ends each log line itself.
  std::string line(text);
  while (!line.empty() && line.back() == '\n') line.pop_back();
  papplLogPrinter(static_cast<pappl_printer_t*>(context),
                  level == MESSAGE_ERROR ? PAPPL_LOGLEVEL_ERROR : PAPPL_LOGLEVEL_DEBUG, "Alignment preview: %s",
                  line.c_str());
}

}  // namespace

int alignment_stream(pappl_printer_t* printer, std::vector<unsigned char>* stream) {
  alignment_page page{};
  job_settings settings;
  char reason[reason_bytes];
  int result = printer_alignment_page(printer, &page, &settings, reason, sizeof reason);
  if (result != 0) {
    papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "No alignment preview: %s", reason);
    return result;
  }
  alignment_bitmap bitmap;
  // A failure up to here leaves the caller's stream as it was.
  result = draw_alignment_page(page, &bitmap);
  if (result != 0) {
    papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "No alignment preview: the page cannot be drawn (error %d).",
                    result);
    return result;
  }

  // The same job the test page prints: its settings, its one page.
  stream->clear();
  job_context job;
  init_job(&job, printer_sink{stream, append_bytes, nullptr, nullptr, nullptr, nullptr}, log_sink{printer, log_to_printer});
  job.settings = settings;
  if (settings.exit_packet) exit_packet_mode(&job);
  ++job.page_count;
  result = begin_page(&job, {bitmap.width, bitmap.height, bitmap.h_dpi, bitmap.v_dpi, 0});
  // Rows are already one bit a dot, so they go in unconverted: at 1001 dots wide a row takes 126
  // bytes and row 2 starts at byte 252.
  for (uint32_t y = 0; result == 0 && y < bitmap.height; ++y)
    result = push_line(&job, bitmap.ink.get() + size_t{y} * bitmap.bytes_per_line);
  if (result == 0) result = finish_page(&job);
  if (result == 0) result = end_page(&job);
  // Runs after a failure too, but the earlier error is the one returned; the stream may then hold
  // part of a page.
  const int ended = end_job(&job);
  return result != 0 ? result : ended;
}

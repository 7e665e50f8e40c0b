/*
 * Builds the printer stream a test expects and runs the filter to get the real one. Page events
 * turn into bytes in list order, bands through the reference encoder, and the joined bodies are
 * then framed as a job.
 */
#include "page_streams.h"

#include <gtest/gtest.h>

#include "reference_encoder.h"
#include "support/ppd_writer.h"

page_event paper_feed(uint32_t units) { return {page_event::feed_units, units, 0}; }

page_event band(uint32_t first_line, uint32_t rows) { return {page_event::band_rows, first_line, rows}; }

std::string band_bytes(const test_page& page, uint32_t first_line, uint32_t rows, bool high_speed) {
  const uint32_t stride = (page.width + 7) / 8;
  std::string band_buffer;
  // Cut to the stride the reference steps by: 300 dots give 38 bytes a line.
  for (uint32_t r = 0; r < rows; ++r) band_buffer += page_line(page, first_line + r).substr(0, stride);
  // A short band, say 7 rows of 24, needs no padding: the reference reads no dots past its rows.
  reference_band expected =
      reference_print_band(reinterpret_cast<const unsigned char*>(band_buffer.data()), page.width, page.row_count,
                           rows, page.h_dpi, page.v_dpi, high_speed, 0);
  // Not fatal: after a refusal the empty bytes still go into the expected stream.
  EXPECT_EQ(0, expected.result) << "the reference refuses the band of lines " << first_line << " + " << rows;
  return expected.bytes;
}

std::string page_body(const test_page& page, const std::vector<page_event>& events) {
  std::string body;
  for (const page_event& event : events)
    body += event.kind == page_event::feed_units ? feeds(event.first) : band_bytes(page, event.first, event.rows);
  return body;
}

std::string job_stream(const std::vector<std::string>& bodies) {
  std::string out = letter_setup();
  // With no bodies, the set-up is followed directly by the job's end.
  for (size_t i = 0; i < bodies.size(); ++i) {
    if (i > 0) out += carriage_return();
    out += bodies[i] + form_feed();
  }
  return out + job_end();
}

filter_run run_pages(const std::vector<test_page>& pages, const std::string& options, const stream_cut& cut) {
  run_request request;
  request.ppd_path = write_ppd_file(standard_ppd());
  request.raster_path = scratch_dir() + "/pages.ras";
  write_raster_file(request.raster_path, pages, cut);
  request.options = options;
  return run_filter(request);
}

// Expected printer streams for whole filter runs, built from what a page
// should turn into: the paper feeds and the bands, in order. The bands'
// bytes come from the pixel-by-pixel reference encoder, the rest from the
// hand-written printer commands (support/printer_bytes.h).
//
//   std::string body = page_body(page, {band(0, 24), paper_feed(64), band(64, 24)});
//   EXPECT_TRUE(same_bytes(job_stream({body}), run_pages({page}).out));
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/filter_runner.h"
#include "support/printer_bytes.h"
#include "support/raster_writer.h"

// One thing the filter does for a page.
struct page_event {
  enum kind_type { feed_units, band_rows } kind;
  uint32_t first;  // feed_units: the ESC J units; band_rows: the band's first raster line
  uint32_t rows;   // band_rows: the band's rows
};

// A paper feed of this many 1/180 inch.
page_event paper_feed(uint32_t units);
// A band of the page's lines first_line to first_line + rows - 1.
page_event band(uint32_t first_line, uint32_t rows);

// A band of the page's lines first_line .. first_line + rows - 1 as the
// reference encoder writes it (rows as band_lines, the page's band height,
// resolution, normal speed). Fails the test if the reference refuses it.
std::string band_bytes(const test_page& page, uint32_t first_line, uint32_t rows, bool high_speed = false);

// The bytes between a page's start and its form feed.
std::string page_body(const test_page& page, const std::vector<page_event>& events);

// A whole job's stream for the page bodies: the set-up of standard_ppd()'s
// defaults (letter_setup()), the first body, a form feed; for every later
// page a carriage return, its body, a form feed; then the job's end.
std::string job_stream(const std::vector<std::string>& bodies);

// The filter on the pages (a raster file), with standard_ppd() and the
// job's options.
filter_run run_pages(const std::vector<test_page>& pages, const std::string& options = "",
                     const stream_cut& cut = no_cut());

// Pages that change geometry from page to page: wider or narrower lines,
// higher or lower bands, another resolution. The line and band buffers are
// sized by the first page; a later page that needs more gets them enlarged,
// and every page prints exactly as it would as a job's only page (after its
// page-start carriage return).
#include <gtest/gtest.h>

#include "hostile_checks.h"
#include "output/page_streams.h"
#include "support/byte_compare.h"
#include "support/raster_writer.h"

namespace {

// What the filter prints for a page between its set-up and its form feed,
// taken from a job of that page alone.
std::string body_of(const test_page& page) {
  filter_run run = run_filter(standard_request(raster_stream({page})));
  EXPECT_EQ(0, run.exit_status) << describe(run);
  const std::string setup = letter_setup();
  const std::string page_end = form_feed() + job_end();
  if (run.out.size() < setup.size() + page_end.size() || run.out.compare(0, setup.size(), setup) != 0 ||
      run.out.compare(run.out.size() - page_end.size(), page_end.size(), page_end) != 0) {
    ADD_FAILURE() << "a one-page job that is not set-up, body, form feed, reset: " << hex(run.out);
    return "";
  }
  return run.out.substr(setup.size(), run.out.size() - setup.size() - page_end.size());
}

struct geometry_case {
  const char* name;
  std::vector<test_page> pages;
};

TEST(page_geometry, every_page_prints_as_it_would_alone) {
  const geometry_case cases[] = {
      {"later_page_wider_with_a_higher_band",
       {random_page(32, 24, 1, 0.3), random_page(400, 96, 2, 0.2, 360, 360, 48)}},
      {"later_page_narrower_with_a_lower_band",
       {random_page(400, 96, 3, 0.2, 360, 360, 48), random_page(16, 16, 4, 0.4, 60, 60, 8)}},
      {"wide_low_band_then_narrow_high_band",
       {random_page(2000, 16, 5, 0.2, 60, 60, 8), random_page(24, 96, 6, 0.3, 360, 360, 48)}},
      {"four_resolutions_in_turn",
       {random_page(80, 40, 7, 0.3, 60, 60, 8), random_page(200, 72, 8, 0.2), random_page(100, 50, 9, 0.2, 360, 180, 24),
        random_page(300, 100, 10, 0.1, 360, 360, 48)}},
      {"taller_page_after_a_short_one", {random_page(64, 10, 11, 0.5), random_page(64, 500, 12, 0.05)}},
  };
  for (const geometry_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> bodies;
    for (const test_page& page : c.pages) bodies.push_back(body_of(page));
    filter_run run = run_filter(standard_request(raster_stream(c.pages)));
    EXPECT_EQ(0, run.exit_status) << describe(run);
    EXPECT_TRUE(same_bytes(job_stream(bodies), run.out));
    EXPECT_TRUE(strict_stream(run.out));
  }
}

}  // namespace

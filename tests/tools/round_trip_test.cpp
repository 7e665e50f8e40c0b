// Round trip through the filter: random pages at every resolution pair the
// printer has a mode for, with the mode's band height, are printed by the
// filter and played back by the preview; the dots come back where the
// raster had them, each pass in the mode the speed setting asks for.
//
// The comparison is the dot checker's (support/dot_check.h), the one the
// scheduler test holds its jobs to: exact across at every density (a pass
// starts on the 1/360-inch unit, inside the raster dot's cell at 80 and 240
// dpi too), and down exact but for the one line low that 1/180-inch feeds
// force on a band starting on an odd line at 360 dpi.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "preview_fixtures.h"
#include "support/dot_check_pages.h"
#include "support/filter_runner.h"
#include "support/ppd_writer.h"
#include "support/printer_bytes.h"
#include "support/raster_writer.h"

namespace {

struct round_trip_case {
  std::string name;
  reference_mode mode;
  bool high_speed;  // DMSpeed=DmspdHigh: other mode numbers, same densities
};

void PrintTo(const round_trip_case& c, std::ostream* out) { *out << c.name; }

std::vector<round_trip_case> round_trip_cases() {
  std::vector<round_trip_case> cases;
  for (size_t i = 0; i < reference_mode_count; ++i)
    for (bool high_speed : {false, true}) {
      const reference_mode& mode = reference_modes[i];
      cases.push_back({std::to_string(mode.horizontal_dpi) + "x" + std::to_string(mode.vertical_dpi) +
                           (high_speed ? "_high_speed" : ""),
                       mode, high_speed});
    }
  return cases;
}

void clear_dot(test_page& page, unsigned x, unsigned y) {
  page.dots[y * picture_stride(page) + x / 8] &= static_cast<unsigned char>(~(0x80u >> (x % 8)));
}

// Blanks lines [top, top + count) and columns [0, left) of a page, so that
// the filter skips blank stretches with feeds and positions passes with
// ESC $.
void blank_parts(test_page& page, unsigned top, unsigned count, unsigned left) {
  for (unsigned y = 0; y < page.height; ++y)
    for (unsigned x = 0; x < page.width; ++x)
      if ((y >= top && y < top + count) || x < left) clear_dot(page, x, y);
}

// Three pages of one size for a job: dense noise; noise with a blank left
// margin and blank stretches; a few dots at the corners and edges.
std::vector<test_page> job_pages(const reference_mode& mode, uint32_t seed) {
  std::mt19937 random(seed);
  unsigned rows = mode.dots_per_column;
  unsigned width = 1 + random() % 400;
  unsigned height = rows * (2 + random() % 12) + random() % rows;
  std::vector<test_page> pages;
  pages.push_back(random_page(width, height, seed, 0.3, mode.horizontal_dpi, mode.vertical_dpi, rows));
  test_page gaps = random_page(width, height, seed + 1, 0.1, mode.horizontal_dpi, mode.vertical_dpi, rows);
  blank_parts(gaps, random() % height, 1 + random() % (3 * rows), random() % (width / 2 + 1));
  blank_parts(gaps, random() % height, 1 + random() % (3 * rows), 0);
  pages.push_back(gaps);
  pages.push_back(with_dots(blank_page(width, height, mode.horizontal_dpi, mode.vertical_dpi, rows),
                            {{0, 0}, {width - 1, 0}, {width / 2, height / 2}, {0, height - 1}, {width - 1, height - 1}}));
  return pages;
}

class round_trip : public ::testing::TestWithParam<round_trip_case> {};

TEST_P(round_trip, filter_output_plays_back_the_raster_dot_for_dot) {
  const round_trip_case& c = GetParam();
  for (uint32_t seed : {11u, 29u, 47u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::vector<test_page> pages = job_pages(c.mode, seed * 1000 + c.mode.horizontal_dpi + c.mode.vertical_dpi);
    run_request request;
    request.ppd_path = write_ppd_file(standard_ppd());
    request.options = c.high_speed ? "DMSpeed=DmspdHigh" : "";
    request.stdin_bytes = raster_stream(pages);
    filter_run run = run_filter(request);
    ASSERT_EQ(run.exit_status, 0) << describe(run);

    stream_preview preview;
    EXPECT_TRUE(prints_dot_for_dot(run.out, pages, dot_offset{}, &preview)) << findings(preview);
    const int expected_mode = c.high_speed ? c.mode.high_speed_mode : c.mode.mode;
    for (const printed_page& page : preview.run.pages)
      for (const printed_pass& pass : page.passes)
        ASSERT_EQ(int{pass.mode_number}, expected_mode) << "page " << page.number << ", pass at offset " << pass.offset;
  }
}

INSTANTIATE_TEST_SUITE_P(preview, round_trip, ::testing::ValuesIn(round_trip_cases()),
                         [](const ::testing::TestParamInfo<round_trip_case>& info) { return info.param.name; });

}  // namespace

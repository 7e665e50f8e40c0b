// Round trip through the filter: random pages at every resolution pair the
// printer has a mode for, with the mode's band height, are printed by the
// filter and played back by the preview; the dots come back where the
// raster had them.
//
// Across, a pass starts at its first dot's column rounded to 1/360 inch;
// at 80 and 240 dpi that lands up to half a unit (1/720 inch) right of the
// raster's column, which is still inside the same dot's cell, so the
// comparison is exact at every density. Down, feeds come in 1/180 inch: at
// 360 dpi a band that starts on an odd raster line lands one line low, and
// never more, however far down the page it is.
//
// The preview places the page as the printer does: the raster's line 0 on
// the top margin of the page format, its column 0 on the paper's left
// margin (here the shipped descriptions' quarter inch); the dots are
// compared counted from there.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <utility>

#include "preview_fixtures.h"
#include "support/filter_runner.h"
#include "support/ppd_writer.h"
#include "support/printer_bytes.h"
#include "support/raster_writer.h"

namespace {

using dot = std::pair<uint32_t, uint32_t>;  // (column, line) at the raster's resolution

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

std::set<dot> raster_dots(const test_page& page) {
  std::set<dot> dots;
  for (unsigned y = 0; y < page.height; ++y)
    for (unsigned x = 0; x < page.width; ++x)
      if (get_dot(page, x, y)) dots.insert({x, y});
  return dots;
}

// The lines a pass may have landed low by: none, or one at 360 dpi down.
std::vector<uint32_t> allowed_drops(const reference_mode& mode) {
  if (mode.vertical_dpi > feed_steps_per_inch) return {0, 1};
  return {0};
}

// Whether every dot of the pass, raised by drop lines, is a raster dot.
bool pass_fits(const std::vector<pixel_dot>& pass, uint32_t drop, const std::set<dot>& raster) {
  for (const pixel_dot& d : pass)
    if (d.y < drop || raster.count({d.x, d.y - drop}) == 0) return false;
  return true;
}

// Compares the page the preview played with the raster page: every pass
// lands at one allowed drop, and together the passes print each raster dot
// exactly once and nothing else.
void expect_same_dots(const test_page& page, const printed_page& printed, const reference_mode& mode) {
  std::set<dot> raster = raster_dots(page);
  std::map<dot, int> printed_at;  // raster dot -> times printed
  for (const printed_pass& pass : printed.passes) {
    std::vector<pixel_dot> dots;
    pass_raster_pixels(printed, pass, mode.horizontal_dpi, mode.vertical_dpi, dots);
    std::vector<uint32_t> fitting;
    for (uint32_t drop : allowed_drops(mode))
      if (pass_fits(dots, drop, raster)) fitting.push_back(drop);
    ASSERT_FALSE(fitting.empty()) << "page " << printed.number << ": the pass at offset " << pass.offset
                                  << " prints dots the raster does not have";
    // Where two drops fit (a pass with few dots), take the one that prints
    // dots not printed yet.
    uint32_t drop = fitting[0];
    for (uint32_t candidate : fitting) {
      bool fresh = true;
      for (const pixel_dot& d : dots) fresh = fresh && printed_at.count({d.x, d.y - candidate}) == 0;
      if (fresh) {
        drop = candidate;
        break;
      }
    }
    for (const pixel_dot& d : dots) ++printed_at[{d.x, d.y - drop}];
  }
  for (const dot& d : raster) {
    auto found = printed_at.find(d);
    ASSERT_NE(found, printed_at.end()) << "page " << printed.number << ": dot (" << d.first << ", " << d.second
                                       << ") not printed";
    ASSERT_EQ(found->second, 1) << "page " << printed.number << ": dot (" << d.first << ", " << d.second
                                << ") printed " << found->second << " times";
  }
  EXPECT_EQ(printed_at.size(), raster.size()) << "page " << printed.number;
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
    constexpr uint32_t left_margin = unit_step_per_inch / 4;
    uint32_t raster_width = static_cast<uint32_t>((uint64_t{pages[0].width} * unit_step_per_inch +
                                                   c.mode.horizontal_dpi - 1) / c.mode.horizontal_dpi);
    ASSERT_EQ(preview_of(run.out, preview, left_margin + raster_width, left_margin), 0) << findings(preview);
    EXPECT_EQ(preview.diagnostics.errors, 0u) << findings(preview);
    ASSERT_EQ(preview.run.pages.size(), pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
      const int expected_mode = c.high_speed ? c.mode.high_speed_mode : c.mode.mode;
      for (const printed_pass& pass : preview.run.pages[i].passes)
        ASSERT_EQ(int{pass.mode_number}, expected_mode) << "pass at offset " << pass.offset;
      expect_same_dots(pages[i], preview.run.pages[i], c.mode);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(preview, round_trip, ::testing::ValuesIn(round_trip_cases()),
                         [](const ::testing::TestParamInfo<round_trip_case>& info) { return info.param.name; });

}  // namespace

// Hand-built bands render exactly the dots they were built from: the
// column layout of each mode, positions in 1/360 inch, feeds in 1/180 inch,
// and drawing at a coarser resolution.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "preview_fixtures.h"
#include "support/byte_compare.h"

namespace {

using dot_set = std::set<std::pair<uint32_t, uint32_t>>;  // (column, row) pixels

struct render_case {
  const char* name;
  std::string body;  // placed into job()
  uint32_t horizontal_dpi, vertical_dpi;
  dot_set dots;
};

// Cases show by name in test output.
void PrintTo(const render_case& c, std::ostream* out) { *out << c.name; }

std::string band_180x180_three_dots() {
  // Dots at column 3 rows 0 and 9, column 10 row 23; columns 3 to 10 sent.
  return hex_stream("1B 24 06 00 1B 2A 27 08 00 80 40 00") + zeros(6 * 3) + hex_stream("00 00 01 0D");
}

const render_case render_cases[] = {
    {"band_of_24_dot_columns_at_180x180", band_180x180_three_dots(), 180, 180, {{3, 0}, {3, 9}, {10, 23}}},
    {"single_column_band_of_five_lines", hex_stream("1B 24 04 00 1B 2A 27 01 00 08 00 00 0D"), 180, 180, {{2, 4}}},
    {"band_of_8_dot_columns_at_60x60", hex_stream("1B 24 18 00 1B 2A 00 05 00 80 00 00 00 01 0D"), 60, 60,
     {{4, 0}, {8, 7}}},
    {"band_of_48_dot_columns_at_180x360", hex_stream("1B 24 1E 00 1B 2A 47 01 00 00 00 00 00 00 01 0D"), 180, 360,
     {{15, 47}}},
    {"feed_puts_the_next_band_24_rows_down",
     band_180x180_three_dots() + hex_stream("1B 4A 18 1B 2A 27 01 00 80 00 00 0D"), 180, 180,
     {{3, 0}, {3, 9}, {10, 23}, {0, 24}}},
    {"half_unit_feed_at_360_vertical", hex_stream("1B 4A 0F 1B 2A 48 01 00 80 00 00 00 00 00 0D"), 360, 360, {{0, 30}}},
    {"high_speed_mode_prints_at_its_normal_density",
     hex_stream("1B 24 0C 00 1B 2A 22 02 00 00 00 00 80 00 00 0D"), 120, 180, {{5, 0}}},
    {"rounded_position_at_80_dpi_stays_in_its_column", hex_stream("1B 24 0E 00 1B 2A 04 02 00 80 80 0D"), 80, 60,
     {{3, 0}, {4, 0}}},
    {"drawn_at_half_the_resolution", band_180x180_three_dots(), 90, 90, {{1, 0}, {1, 4}, {5, 11}}},
};

class render : public ::testing::TestWithParam<render_case> {};

TEST_P(render, gives_exactly_the_dots_sent) {
  const render_case& c = GetParam();
  stream_preview preview;
  ASSERT_EQ(preview_of(job(c.body), preview), 0) << findings(preview);
  EXPECT_EQ(preview.diagnostics.entries.size(), 0u) << findings(preview);
  ASSERT_EQ(preview.run.pages.size(), 1u);

  render_options view;
  view.horizontal_dpi = c.horizontal_dpi;
  view.vertical_dpi = c.vertical_dpi;
  page_bitmap bitmap;
  ASSERT_EQ(render_page(preview.run.pages[0], view, bitmap), 0);
  dot_set drawn;
  for (uint32_t y = 0; y < bitmap.height; ++y)
    for (uint32_t x = 0; x < bitmap.width; ++x)
      if (pixel_is_dot(bitmap, x, y)) drawn.insert({x, y});
  EXPECT_EQ(drawn, c.dots);
}

INSTANTIATE_TEST_SUITE_P(preview, render, ::testing::ValuesIn(render_cases),
                         [](const ::testing::TestParamInfo<render_case>& info) { return std::string(info.param.name); });

// The filter's set-up sequence gives the page its length and printable
// area; the page is drawn as long as the page length, at the finest
// density the stream prints in, its printing from the top margin down.
TEST(preview_render, page_takes_the_set_up_length_and_the_stream_resolution) {
  std::string stream = hex_stream(
      "1B 40 0D 1B 50 1C 78 01 1B 55 01 1B 28 55 01 00 0A 1B 28 43 02 00 78 0F 1B 28 63 04 00 B4 00 C4 0E"
      " 1B 4A B4 1B 2A 00 01 00 80 0D 1B 24 24 00 1B 2A 47 01 00 80 00 00 00 00 00 0D 0C 1B 40 0D");
  stream_preview preview;
  ASSERT_EQ(preview_of(stream, preview), 0) << findings(preview);
  EXPECT_EQ(preview.diagnostics.entries.size(), 0u) << findings(preview);
  ASSERT_EQ(preview.run.pages.size(), 1u);
  const printer_settings& s = preview.run.pages[0].settings;
  EXPECT_TRUE(s.pitch);
  EXPECT_EQ(s.quality, 1);
  EXPECT_EQ(s.direction, 1);
  EXPECT_EQ(s.unit_steps, 10u);
  EXPECT_EQ(s.page_length, 39600u);  // 11 in
  EXPECT_TRUE(s.printable_area);
  EXPECT_EQ(s.printable_top, 1800u);  // 0.5 in
  EXPECT_EQ(s.printable_bottom, 37800u);

  render_options view;
  stream_resolution(preview.run, view.horizontal_dpi, view.vertical_dpi);
  EXPECT_EQ(view.horizontal_dpi, 180u);  // finest across and down: mode 0x47
  EXPECT_EQ(view.vertical_dpi, 360u);
  page_bitmap bitmap;
  ASSERT_EQ(render_page(preview.run.pages[0], view, bitmap), 0);
  EXPECT_EQ(bitmap.height, 3960u);  // 11 in at 360 dpi
  // One inch below the half-inch top margin: the 60 x 60 dpi dot fills its
  // cell of 3 x 6 pixels, the 180 x 360 dpi dot 0.1 in to the right is one
  // pixel.
  EXPECT_TRUE(pixel_is_dot(bitmap, 0, 540));
  EXPECT_TRUE(pixel_is_dot(bitmap, 2, 545));
  EXPECT_FALSE(pixel_is_dot(bitmap, 3, 540));
  EXPECT_FALSE(pixel_is_dot(bitmap, 0, 539));
  EXPECT_FALSE(pixel_is_dot(bitmap, 0, 546));
  EXPECT_TRUE(pixel_is_dot(bitmap, 18, 540));
  EXPECT_FALSE(pixel_is_dot(bitmap, 19, 540));
  EXPECT_FALSE(pixel_is_dot(bitmap, 18, 541));
  EXPECT_FALSE(pixel_is_dot(bitmap, 0, 360));  // where a page starting at the top of form would put it
}

// The bitmap is the paper from its corner: a dot at raster column c and
// line l is drawn at the left margin plus c and the top margin plus l; with
// the printable area shown, the left margin and the rows outside the page
// format are shaded, and the paper between them is not.
TEST(preview_render, page_is_drawn_from_the_paper_corner_with_its_margins) {
  // Page format from 0.5 in (180 units) to 1 in (360 units); ESC $ 6: column
  // 3 at 180 dpi; one dot in the top pin.
  std::string stream = job(hex_stream("1B 28 63 04 00 B4 00 68 01 1B 24 06 00 1B 2A 27 01 00 80 00 00 0D"));
  stream_preview preview;
  constexpr uint32_t quarter_inch = 900;
  ASSERT_EQ(preview_of(stream, preview, 0, quarter_inch), 0) << findings(preview);
  EXPECT_EQ(preview.diagnostics.entries.size(), 0u) << findings(preview);
  ASSERT_EQ(preview.run.pages.size(), 1u);

  struct resolution_case {
    uint32_t dpi;
    uint32_t dot_x, dot_y;       // the dot's pixel on the paper
    uint32_t left, top, bottom;  // first printable column and row, first row of the bottom margin
  };
  // At 90 dpi the quarter inch is 22.5 pixels: the shading stops before
  // pixel 22, which holds the margin's edge, and the dot at 0.2667 in falls
  // in pixel 24.
  const resolution_case cases[] = {{180, 48, 90, 45, 90, 180}, {90, 24, 45, 22, 45, 90}};
  for (const resolution_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dpi) + " dpi");
    render_options view;
    view.horizontal_dpi = view.vertical_dpi = c.dpi;
    view.page_width = 3600;           // 1 in
    view.page_height = 3600 * 3 / 2;  // 1.5 in
    view.printable_area = true;
    page_bitmap bitmap;
    ASSERT_EQ(render_page(preview.run.pages[0], view, bitmap), 0);
    ASSERT_EQ(bitmap.width, c.dpi);
    ASSERT_EQ(bitmap.height, c.dpi * 3 / 2);
    size_t dots = 0;
    for (uint32_t y = 0; y < bitmap.height; ++y)
      for (uint32_t x = 0; x < bitmap.width; ++x) {
        uint8_t pixel = bitmap.pixels[static_cast<size_t>(y) * bitmap.width + x];
        if (pixel == PIXEL_DOT) {
          ++dots;
          EXPECT_EQ(x, c.dot_x);
          EXPECT_EQ(y, c.dot_y);
          continue;
        }
        bool margin = x < c.left || y < c.top || y >= c.bottom;
        ASSERT_EQ(pixel, margin ? PIXEL_MARGIN : PIXEL_PAPER) << "pixel (" << x << ", " << y << ")";
      }
    EXPECT_EQ(dots, 1u);
  }

  // For a raster, the same dot is column 3 of line 0.
  std::vector<pixel_dot> raster;
  pass_raster_pixels(preview.run.pages[0], preview.run.pages[0].passes[0], 180, 180, raster);
  ASSERT_EQ(raster.size(), 1u);
  EXPECT_EQ(raster[0].x, 3u);
  EXPECT_EQ(raster[0].y, 0u);
}

}  // namespace

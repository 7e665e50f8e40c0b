// A stream's page as the web pages draw it: the guides through the point
// where the form's offsets put the page's origin, never over a dot; a
// sheet too large for memory drawn coarser; the PNG in its four colours.
#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

#include "../tools/preview_fixtures.h"
#include "stream_png.h"

namespace {

constexpr int32_t dot_180 = unit_step_per_inch / 180;  // one 180-dpi dot in 1/3600 inch

// Three dots of a 24-dot pass at 180x180: column 3 rows 0 and 9, column 10
// row 23, with the head 6/360 inch right of its position 0.
std::string three_dots() {
  return job(hex_stream("1B 24 06 00 1B 2A 27 08 00 80 40 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 "
                        "00 00 00 00 00 00 01 0D"));
}

struct guide_case {
  const char* name;
  int32_t right_offset;  // 1/3600 inch
  int32_t down_offset;
  long column;  // the guide column from the origin's, or none
  long row;     // the guide row from the origin's, or none
};

constexpr long none = -1000000;  // no guide: it would lie off the sheet

void PrintTo(const guide_case& c, std::ostream* out) { *out << c.name; }

class Guides : public ::testing::TestWithParam<guide_case> {};

TEST_P(Guides, CrossWhereTheOffsetsPutTheOriginAndLeaveTheDots) {
  const guide_case& c = GetParam();
  const std::string stream = three_dots();
  const preview_sheet sheet{unit_step_per_inch * 2, unit_step_per_inch / 4, c.down_offset, c.right_offset};
  stream_preview preview;
  ASSERT_EQ(preview_pages(reinterpret_cast<const unsigned char*>(stream.data()), stream.size(), sheet, preview), 1u)
      << findings(preview);
  page_bitmap drawn, plain;
  ASSERT_EQ(draw_preview_page(preview, 0, sheet, drawn), 0);
  render_options view{180, 180, sheet.width, 0, true};
  ASSERT_EQ(render_page(preview.run.pages[0], view, plain), 0);
  ASSERT_EQ(drawn.width, plain.width);
  ASSERT_EQ(drawn.height, plain.height);

  const printed_page& page = preview.run.pages[0];
  const long origin_column = long{page.origin_x} / dot_180, origin_row = long{page.origin_y} / dot_180;
  const long column = c.column == none ? -1 : origin_column + c.column;
  const long row = c.row == none ? -1 : origin_row + c.row;
  for (uint32_t y = 0; y < drawn.height; ++y)
    for (uint32_t x = 0; x < drawn.width; ++x) {
      const uint8_t was = plain.pixels[size_t{y} * plain.width + x];
      const uint8_t is = drawn.pixels[size_t{y} * drawn.width + x];
      const bool on_guide = x == column || y == row;
      if (was == PIXEL_DOT)
        ASSERT_EQ(is, PIXEL_DOT) << "a guide covers the dot at (" << x << ", " << y << ")";
      else
        ASSERT_EQ(is, on_guide ? uint8_t{PIXEL_GUIDE} : was) << "pixel (" << x << ", " << y << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(
    StreamPng, Guides,
    ::testing::Values(guide_case{"no_offsets_at_the_origin", 0, 0, 0, 0},
                      guide_case{"three_right_five_down", 3 * dot_180, 5 * dot_180, 3, 5},
                      guide_case{"through_the_dots_of_column_3_and_row_9", 3 * dot_180 + 6 * 10, 9 * dot_180, 6, 9},
                      // The stream sets no page format: its origin is the top of form.
                      guide_case{"left_of_the_origin_above_the_paper", -2 * dot_180, -1 * dot_180, -2, none},
                      guide_case{"left_of_the_paper", -static_cast<int32_t>(unit_step_per_inch), 0, none, 0}),
    [](const ::testing::TestParamInfo<guide_case>& info) { return std::string(info.param.name); });

// A 100-inch form 100 inches wide at 180 dpi would take 324 million pixels:
// it is drawn at a whole fraction of the resolution, its dot still shown.
TEST(StreamPng, SheetBeyondTheLimitIsDrawnCoarser) {
  // Page length 36000/360 inch (ESC ( C), then the three dots.
  const std::string stream = job(hex_stream("1B 28 43 02 00 A0 8C 1B 24 06 00 1B 2A 27 01 00 80 00 00 0D"));
  const preview_sheet sheet{unit_step_per_inch * 100, unit_step_per_inch / 4, 0, 0};
  stream_preview preview;
  ASSERT_EQ(preview_pages(reinterpret_cast<const unsigned char*>(stream.data()), stream.size(), sheet, preview), 1u)
      << findings(preview);
  page_bitmap bitmap;
  ASSERT_EQ(draw_preview_page(preview, 0, sheet, bitmap), 0);
  EXPECT_LE(uint64_t{bitmap.width} * bitmap.height, max_preview_pixels);
  EXPECT_EQ(180 % bitmap.horizontal_dpi, 0u) << bitmap.horizontal_dpi << " dpi is no whole fraction of 180";
  EXPECT_EQ(bitmap.horizontal_dpi, 60u);  // 1/2 is still 81 million pixels
  EXPECT_EQ(bitmap.vertical_dpi, 60u);
  size_t dots = 0;
  for (uint8_t pixel : bitmap.pixels) dots += pixel == PIXEL_DOT;
  EXPECT_EQ(dots, 1u);
}

// The PNG decodes to the bitmap in the palette's colours; no page, no PNG.
TEST(StreamPng, PngHoldsThePageInItsColours) {
  const std::string stream = three_dots();
  const preview_sheet sheet{unit_step_per_inch, unit_step_per_inch / 4, 4 * dot_180, 2 * dot_180};
  stream_preview preview;
  preview_pages(reinterpret_cast<const unsigned char*>(stream.data()), stream.size(), sheet, preview);
  page_bitmap bitmap;
  std::vector<unsigned char> png;
  ASSERT_EQ(draw_preview_page(preview, 0, sheet, bitmap), 0);
  ASSERT_EQ(render_preview_png(preview, 0, sheet, png), 0);
  EXPECT_EQ(render_preview_png(preview, 1, sheet, png = {}), -1);
  ASSERT_EQ(render_preview_png(preview, 0, sheet, png), 0);

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_memory(&image, png.data(), png.size()), 0) << image.message;
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(image));
  ASSERT_NE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr), 0) << image.message;
  ASSERT_EQ(image.width, bitmap.width);
  ASSERT_EQ(image.height, bitmap.height);
  const png_byte colours[4][3] = {{0xFF, 0xFF, 0xFF}, {0, 0, 0}, {0xCC, 0xDD, 0xEE}, {0xE0, 0x30, 0x30}};
  bool seen[4] = {};
  for (size_t i = 0; i < bitmap.pixels.size(); ++i) {
    const uint8_t pixel = bitmap.pixels[i];
    ASSERT_LT(pixel, 4);
    seen[pixel] = true;
    ASSERT_EQ(memcmp(&rgb[3 * i], colours[pixel], 3), 0) << "pixel " << i << " of kind " << int{pixel};
  }
  EXPECT_TRUE(seen[PIXEL_PAPER] && seen[PIXEL_DOT] && seen[PIXEL_MARGIN] && seen[PIXEL_GUIDE]);
}

TEST(StreamPng, OffsetsInHundredthsOfMillimetresBecomeUnits) {
  const struct {
    int hundredths_mm;
    int32_t units;
  } cases[] = {{0, 0}, {2540, 3600}, {-2540, -3600}, {100, 142}, {-100, -142}, {-500, -709}, {1, 1}};
  for (const auto& c : cases) EXPECT_EQ(hmm_to_signed_units(c.hundredths_mm), c.units) << c.hundredths_mm;
}

}  // namespace

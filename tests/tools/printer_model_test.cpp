// Dots the paper cannot take are reported: below the page length or past
// the right edge as errors, outside the printable area as warnings; a page
// that stays inside all three gives no finding. Pages start at the top
// margin of the page format and the head at the paper's left margin, so
// these limits are measured from the paper's edges, the printing from the
// margins.
#include <gtest/gtest.h>

#include "preview_fixtures.h"

namespace {

constexpr uint32_t one_inch = 3600;  // model positions are 1/3600 inch
constexpr uint32_t quarter_inch = one_inch / 4;  // the shipped descriptions' left margin

struct placement_case {
  const char* name;
  std::string body;     // placed into job(), so the unit is 1/360 inch
  uint32_t page_width;  // 1/3600 inch, 0 unknown
  bool error;           // whether the finding is an error
  size_t offset;        // of the ESC * concerned; unused without a finding
  const char* text;     // the finding starts with this; "" for none
  uint32_t left_margin = 0;  // 1/3600 inch
};

// Cases show by name in test output.
void PrintTo(const placement_case& c, std::ostream* out) { *out << c.name; }

// ESC ( c: printable area from 0.5 in (180 units) to 1 in (360 units).
const std::string printable_half_to_one_inch = hex_stream("1B 28 63 04 00 B4 00 68 01");
const std::string dot_pass = hex_stream("1B 2A 27 01 00 80 00 00 0D");  // one 180 dpi dot at the head

const placement_case placement_cases[] = {
    // The page starts at the top margin: its first pass prints on the first
    // printable line, and a feed of half an inch less 1/180 inch stays
    // above the bottom margin half an inch lower; half an inch reaches it.
    {"dot_on_the_first_printable_line", printable_half_to_one_inch + dot_pass, 0, false, 0, ""},
    {"dot_above_the_printable_bottom", printable_half_to_one_inch + hex_stream("1B 4A 59") + dot_pass, 0, false, 0, ""},
    {"dot_at_the_printable_bottom", printable_half_to_one_inch + hex_stream("1B 4A 5A") + dot_pass, 0, false, 18,
     "ESC *: 1 dot outside the printable area"},
    // ESC ( C of 24 units (1/15 in); the feed of 12/180 inch reaches it.
    {"dot_at_the_page_length", hex_stream("1B 28 43 02 00 18 00 1B 4A 0C") + dot_pass, 0, true, 16,
     "ESC *: 1 dot below the page length"},
    {"dot_above_the_page_length", hex_stream("1B 28 43 02 00 18 00 1B 4A 0B") + dot_pass, 0, false, 0, ""},
    // ESC $ 359 and 360 units: the last column inside a one-inch page, and the first outside.
    {"last_column_inside_the_width", hex_stream("1B 24 67 01 1B 2A 20 01 00 80 00 00 0D"), one_inch, false, 0, ""},
    {"pass_past_the_right_edge", hex_stream("1B 24 68 01") + dot_pass, one_inch, true, 10,
     "ESC *: 1 pass past the right edge"},
    {"blank_columns_past_the_right_edge_count_too", hex_stream("1B 24 66 01 1B 2A 27 03 00 80 00 00 00 00 00 00 00 00 0D"),
     one_inch, true, 10, "ESC *: 1 pass past the right edge"},
    // Head position 0 is a quarter inch in: on a one-inch page ESC $ 269 is
    // the last column inside the width, ESC $ 270 the paper's right edge.
    {"last_column_inside_the_width_less_the_left_margin", hex_stream("1B 24 0D 01 1B 2A 20 01 00 80 00 00 0D"),
     one_inch, false, 0, "", quarter_inch},
    {"pass_past_the_right_edge_less_the_left_margin", hex_stream("1B 24 0E 01") + dot_pass, one_inch, true, 10,
     "ESC *: 1 pass past the right edge", quarter_inch},
};

class placement : public ::testing::TestWithParam<placement_case> {};

TEST_P(placement, reports_dots_the_paper_cannot_take) {
  const placement_case& c = GetParam();
  stream_preview preview;
  int malformed = preview_of(job(c.body), preview, c.page_width, c.left_margin);
  EXPECT_EQ(malformed, c.error ? 1 : 0) << findings(preview);
  if (c.text[0] == '\0') {
    EXPECT_EQ(preview.diagnostics.entries.size(), 0u) << findings(preview);
    return;
  }
  ASSERT_EQ(preview.diagnostics.entries.size(), 1u) << findings(preview);
  const diagnostic& finding = preview.diagnostics.entries[0];
  EXPECT_EQ(finding.level, c.error ? DIAGNOSTIC_ERROR : DIAGNOSTIC_WARNING);
  EXPECT_EQ(finding.offset, c.offset) << finding.text;
  EXPECT_EQ(finding.page, 1u);
  EXPECT_EQ(finding.text.rfind(c.text, 0), 0u) << finding.text;
}

INSTANTIATE_TEST_SUITE_P(preview, placement, ::testing::ValuesIn(placement_cases),
                         [](const ::testing::TestParamInfo<placement_case>& info) { return std::string(info.param.name); });

// Each form feed ends a page and brings the next one's top of form under
// the head; feeds and head travel are counted per page.
TEST(preview_pages, form_feed_starts_the_next_page_at_its_top) {
  std::string stream =
      job(hex_stream("1B 4A 18 1B 24 B4 00") + dot_pass + hex_stream("0C 1B 2A 27 01 00 00 00 01 0D"));
  stream_preview preview;
  ASSERT_EQ(preview_of(stream, preview), 0) << findings(preview);
  ASSERT_EQ(preview.run.pages.size(), 2u);
  const printed_page& first = preview.run.pages[0];
  const printed_page& second = preview.run.pages[1];
  EXPECT_EQ(first.paper_feed, 480u);       // 24/180 in
  EXPECT_EQ(first.head_travel, 2u * 1820); // 0.5 in out, one column, back
  ASSERT_EQ(second.passes.size(), 1u);
  EXPECT_EQ(second.passes[0].y, 0u);
  EXPECT_EQ(second.extent_bottom, 480u);   // lower edge of the 24th dot at 1/180 in
  EXPECT_TRUE(first.form_feed);
  EXPECT_TRUE(second.form_feed);
}

}  // namespace

namespace {

// Every page starts with the head's top dot on the top margin of the page
// format in force (the top of form once ESC @ has cleared it) and head
// position 0 at the paper's left margin; ESC $ counts from there. Passes
// keep paper positions, and the pixels for a raster are counted from that
// corner, where the filter's raster line 0 and column 0 print.
TEST(preview_pages, pages_start_at_the_top_margin_and_the_head_at_the_left_margin) {
  // Page 1: ESC $ 180 (half an inch), a dot; page 2: a dot after the CR;
  // page 3, after ESC @: a dot, with no page format left.
  std::string stream = job(printable_half_to_one_inch + hex_stream("1B 24 B4 00") + dot_pass + hex_stream("0C") +
                           dot_pass + hex_stream("0C 1B 40") + dot_pass);
  stream_preview preview;
  ASSERT_EQ(preview_of(stream, preview, 0, quarter_inch), 0) << findings(preview);
  EXPECT_EQ(preview.diagnostics.entries.size(), 0u) << findings(preview);
  ASSERT_EQ(preview.run.pages.size(), 3u);

  struct expected_page {
    uint32_t origin_y;
    uint32_t pass_x, pass_y;
    uint32_t raster_x;  // pixel at 180 dpi from the origin
  };
  const expected_page expected[] = {
      {one_inch / 2, quarter_inch + one_inch / 2, one_inch / 2, 90},
      {one_inch / 2, quarter_inch, one_inch / 2, 0},
      {0, quarter_inch, 0, 0},
  };
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    const printed_page& page = preview.run.pages[i];
    EXPECT_EQ(page.origin_x, quarter_inch);
    EXPECT_EQ(page.origin_y, expected[i].origin_y);
    ASSERT_EQ(page.passes.size(), 1u);
    EXPECT_EQ(page.passes[0].x, expected[i].pass_x);
    EXPECT_EQ(page.passes[0].y, expected[i].pass_y);
    EXPECT_EQ(page.extent_right, expected[i].pass_x + 20);   // one 180 dpi column
    EXPECT_EQ(page.extent_bottom, expected[i].pass_y + 20);  // its top dot, 1/180 in
    std::vector<pixel_dot> dots;
    pass_raster_pixels(page, page.passes[0], 180, 180, dots);
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_EQ(dots[0].x, expected[i].raster_x);
    EXPECT_EQ(dots[0].y, 0u);
  }
}

// A page format sent once the page has begun cannot move it: the model
// says so, keeps the page where it started and checks the dots against the
// new area at once.
TEST(preview_pages, page_format_in_the_middle_of_a_page_moves_it_no_more) {
  std::string stream = job(hex_stream("1B 4A 0C") + printable_half_to_one_inch + dot_pass);
  stream_preview preview;
  ASSERT_EQ(preview_of(stream, preview), 0) << findings(preview);
  ASSERT_EQ(preview.diagnostics.entries.size(), 2u) << findings(preview);
  EXPECT_EQ(preview.diagnostics.warnings, 2u);
  EXPECT_EQ(preview.diagnostics.entries[0].offset, 9u);
  EXPECT_EQ(preview.diagnostics.entries[0].text.rfind("ESC ( c in the middle of page 1", 0), 0u) << findings(preview);
  EXPECT_EQ(preview.diagnostics.entries[1].offset, 18u);
  EXPECT_EQ(preview.diagnostics.entries[1].text.rfind("ESC *: 1 dot outside the printable area", 0), 0u)
      << findings(preview);
  ASSERT_EQ(preview.run.pages.size(), 1u);
  EXPECT_EQ(preview.run.pages[0].origin_y, 0u);
  ASSERT_EQ(preview.run.pages[0].passes.size(), 1u);
  EXPECT_EQ(preview.run.pages[0].passes[0].y, 240u);  // 12/180 in below the top of form
}

}  // namespace

// Dots the paper cannot take are reported: below the page length or past
// the right edge as errors, outside the printable area as warnings; a page
// that stays inside all three gives no finding.
#include <gtest/gtest.h>

#include "preview_fixtures.h"

namespace {

constexpr uint32_t one_inch = 3600;  // model positions are 1/3600 inch

struct placement_case {
  const char* name;
  std::string body;     // placed into job(), so the unit is 1/360 inch
  uint32_t page_width;  // 1/3600 inch, 0 unknown
  bool error;           // whether the finding is an error
  size_t offset;        // of the ESC * concerned; unused without a finding
  const char* text;     // the finding starts with this; "" for none
};

// Cases show by name in test output.
void PrintTo(const placement_case& c, std::ostream* out) { *out << c.name; }

// ESC ( c: printable area from 0.5 in (180 units) to 1 in (360 units).
const std::string printable_half_to_one_inch = hex_stream("1B 28 63 04 00 B4 00 68 01");
const std::string dot_pass = hex_stream("1B 2A 27 01 00 80 00 00 0D");  // one 180 dpi dot at the head

const placement_case placement_cases[] = {
    {"dot_above_the_printable_area", printable_half_to_one_inch + dot_pass, 0, false, 15,
     "ESC *: 1 dot outside the printable area"},
    {"dot_at_the_printable_top", printable_half_to_one_inch + hex_stream("1B 4A 5A") + dot_pass, 0, false, 0, ""},
    {"dot_at_the_printable_bottom", printable_half_to_one_inch + hex_stream("1B 4A B4") + dot_pass, 0, false, 18,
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
};

class placement : public ::testing::TestWithParam<placement_case> {};

TEST_P(placement, reports_dots_the_paper_cannot_take) {
  const placement_case& c = GetParam();
  stream_preview preview;
  int malformed = preview_of(job(c.body), preview, c.page_width);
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

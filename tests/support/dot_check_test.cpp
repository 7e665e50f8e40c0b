// The dot-for-dot checker on printer streams written by hand: it must pass
// the stream of a page and refuse each way a stream can print the page
// wrongly, allowing only the one line low that 1/180-inch feeds force at
// 360 dpi.
#include "support/dot_check_pages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/byte_compare.h"
#include "support/printer_bytes.h"
#include "support/raster_writer.h"

namespace {

// A job around one page's body: the unit command before it, the form feed
// and the job's end after it.
std::string job(const std::string& body) { return unit_1_360_inch() + body + form_feed() + job_end(); }

// 16 x 24 dots at 180 dpi with dots at (3, 0), (3, 9) and (10, 23).
test_page three_dots() { return with_dots(blank_page(16, 24), {{3, 0}, {3, 9}, {10, 23}}); }

// Its band, columns 3 to 10 from position 6/360 inch, with the bits of
// column 3 as given.
std::string three_dots_band(int column_3_first_byte = 0x80, int column_3_second_byte = 0x40) {
  return position(6) + bit_image(0x27, 8) + bytes({column_3_first_byte, column_3_second_byte, 0x00}) + zeros(18) +
         bytes({0x00, 0x00, 0x01}) + carriage_return();
}

// 8 x 48 dots at 360 dpi with one dot at (0, 1): a band there starts on an
// odd line, which a feed of whole 1/180 inch cannot reach.
test_page dot_on_line_1() { return with_dots(blank_page(8, 48, 360, 360, 48), {{0, 1}}); }

// One column of a 48-dot band with the dot in row row (0 to 7).
std::string one_dot_48(int row) { return bit_image(0x48, 1) + bytes({0x80 >> row}) + zeros(5) + carriage_return(); }

struct check_case {
  const char* name;
  test_page page;
  std::string stream;
  dot_offset offset;
  const char* mismatch;  // nullptr: the stream prints the page; else text the first mismatch holds
};

TEST(dot_check, holds_each_pass_and_dot_against_the_raster) {
  const check_case cases[] = {
      {"the_pages_own_stream", three_dots(), job(three_dots_band()), {}, nullptr},
      {"a_dot_left_out", three_dots(), job(three_dots_band(0x80, 0x00)), {}, "dot at pixel (3, 9) is not printed"},
      {"a_dot_the_raster_lacks", three_dots(), job(three_dots_band(0xC0, 0x40)), {},
       "prints 1 dot where the raster has none, the first at pixel (3, 1)"},
      {"a_dot_printed_twice", three_dots(),
       job(three_dots_band() + position(6) + bit_image(0x27, 1) + bytes({0x00, 0x40, 0x00}) + carriage_return()), {},
       "dot at pixel (3, 9) is printed 2 times"},
      {"one_line_low_at_180_dpi", three_dots(), job(feed(1) + three_dots_band()), {}, "where the raster has none"},
      {"another_density", three_dots(),
       job(position(6) + bit_image(0x28, 15) + bytes({0x80, 0x40, 0x00}) + zeros(39) + bytes({0x00, 0x00, 0x01}) +
           carriage_return()),
       {}, "prints at 360x180 dpi, the raster is 180x180 dpi"},
      {"a_page_more_than_the_raster", three_dots(), job(three_dots_band() + form_feed() + carriage_return()), {},
       "the stream prints 2 pages, the raster has 1"},
      {"a_stream_cut_inside_a_bit_image", three_dots(), unit_1_360_inch() + bit_image(0x27, 8) + zeros(5), {},
       "the printer stream has errors"},
      {"moved_by_the_offset", three_dots(), job(position(10) + three_dots_band().substr(4)), {2, 0}, nullptr},
      {"not_moved_by_the_offset", three_dots(), job(three_dots_band()), {2, 0}, "where the raster has none"},
      {"the_offset_moves_a_dot_off_the_page", three_dots(),
       job(position(18) + bit_image(0x27, 1) + bytes({0x80, 0x40, 0x00}) + carriage_return()), {6, 0}, nullptr},
      {"one_line_low_at_360_dpi_after_a_feed", dot_on_line_1(), job(feed(1) + one_dot_48(0)), {}, nullptr},
      {"two_lines_low_at_360_dpi", dot_on_line_1(), job(feed(1) + one_dot_48(1)), {}, "where the raster has none"},
  };
  for (const check_case& c : cases) {
    SCOPED_TRACE(c.name);
    ::testing::AssertionResult result = prints_dot_for_dot(c.stream, {c.page}, c.offset);
    if (c.mismatch == nullptr) {
      EXPECT_TRUE(result);
    } else {
      ASSERT_FALSE(result);
      EXPECT_NE(std::string::npos, std::string(result.message()).find(c.mismatch)) << result.message();
    }
  }
}

}  // namespace

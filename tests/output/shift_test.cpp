// Print offsets: a DMVShift / DMHShift choice name in millimetres becomes
// whole dots at the page's resolution; an offset the filter cannot use
// stops the job before any set-up command reaches the printer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dmpr-preview/preview.h"
#include "output/setup.h"
#include "settings/ppd_settings.h"
#include "support/byte_compare.h"
#include "support/dot_check_pages.h"
#include "support/filter_runner.h"
#include "support/ppd_writer.h"
#include "support/printer_bytes.h"
#include "support/raster_writer.h"

namespace {

struct conversion_case {
  const char* name;
  const char* millimetres;
  uint32_t dots_per_inch;
  int result;
  int32_t dots;
};

TEST(print_shift, millimetres_become_dots) {
  const conversion_case cases[] = {
      {"1 mm at 180 dpi: 70 tenths, 7 dots", "1.0", 180, 0, 7},
      {"-1.5 mm at 180 dpi: -106 tenths round away from zero", "-1.5", 180, 0, -11},
      {"25.4 mm at 360 dpi: 3599 tenths in extended precision, 360 dots", "25.4", 360, 0, 360},
      {"0.07 mm at 180 dpi: 4 tenths, no dot", "0.07", 180, 0, 0},
      {"-25.4 mm is the lower bound, accepted", "-25.4", 180, 0, -180},
      {"a plus sign", "+2", 60, 0, 5},
      {"text after the number is ignored", "1.5mm", 180, 0, 11},
      {"a name without a number reads as 0", "None", 180, 0, 0},
      {"no choice at all is no shift", nullptr, 180, 0, 0},
      {"just beyond 25.4 mm", "25.41", 180, 22, 0},
      {"just beyond -25.4 mm", "-25.41", 180, 22, 0},
      {"not a number", "nan", 180, 22, 0},
      {"infinity", "inf", 180, 22, 0},
      {"a huge resolution does not overflow the dot count", "25.4", 4000000000u, 0, INT32_MAX / 10 + 1},
  };
  for (const conversion_case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t dots = -12345;
    EXPECT_EQ(c.result, shift_in_dots(c.millimetres, c.dots_per_inch, &dots));
    EXPECT_EQ(c.dots, dots);
  }
}

// A PPD offering both offsets, with the given defaults.
std::string shift_ppd(const std::string& vertical, const std::string& horizontal) {
  test_ppd ppd = standard_ppd();
  const std::vector<ppd_choice_spec> choices = {{"0", ""},    {"1.0", ""},  {"-1.0", ""}, {"1.5", ""},
                                                {"-1.5", ""}, {"-0.5", ""}, {"30", ""},   {"26", ""},
                                                {"nan", ""},  {"25.4", ""}, {"-25.4", ""}};
  set_option(ppd, {"DMVShift", vertical, choices});
  set_option(ppd, {"DMHShift", horizontal, choices});
  return write_ppd_file(ppd);
}

// The filter on the offset PPD with the job's options and pages.
filter_run run_shifted(const std::string& options, const std::vector<test_page>& pages) {
  run_request request;
  request.ppd_path = shift_ppd("0", "0");
  request.options = options;
  request.stdin_bytes = raster_stream(pages);
  return run_filter(request);
}

// The first page's set-up on the standard PPD's defaults, and the page and
// job ends.
const std::string default_setup = letter_setup();
const std::string page_and_job_end = form_feed() + job_end();

struct shifted_stream_case {
  const char* name;
  const char* options;
  std::vector<std::pair<unsigned, unsigned>> dots;  // on a 16 x 30 page at 180 dpi, band of 24
  std::string page;  // what the page puts between the set-up and its form feed
};

// The bytes of shifted pages: a shift down feeds first and drops the lines it
// pushes off the page, a shift up drops the first lines, a shift across
// moves the position and drops what leaves the width.
TEST(print_shift, shifted_pages_byte_for_byte) {
  const std::string one_dot_band = bit_image(0x27, 1) + bytes({0x80, 0x00, 0x00}) + carriage_return();
  const shifted_stream_case cases[] = {
      {"1 mm down: 7 lines fed first, the last 7 lines dropped", "DMVShift=1.0", {{3, 0}, {5, 23}},
       feed(7) + position(6) + one_dot_band},
      {"1 mm up: the first 7 lines dropped, the page starts at line 7", "DMVShift=-1.0", {{3, 2}, {3, 7}},
       position(6) + one_dot_band},
      {"1 mm right: column 3 prints at column 10", "DMHShift=1.0", {{3, 0}}, position(20) + one_dot_band},
      {"0.5 mm left (4 dots): column 3 leaves the page, column 9 prints at 5", "DMHShift=-0.5", {{3, 0}, {9, 0}},
       position(10) + one_dot_band},
      {"one inch right pushes the whole band off the width: only its CR", "DMHShift=25.4", {{3, 0}, {15, 5}},
       carriage_return()},
  };
  for (const shifted_stream_case& c : cases) {
    SCOPED_TRACE(c.name);
    filter_run run = run_shifted(c.options, {with_dots(blank_page(16, 30), c.dots)});
    EXPECT_EQ(0, run.exit_status) << describe(run);
    EXPECT_TRUE(same_bytes(default_setup + c.page + page_and_job_end, run.out));
  }
}

struct rendered_case {
  const char* options;
  int64_t down;   // dots
  int64_t right;  // dots
};

// What the printer puts on paper is the raster moved by the shift, dot for
// dot, on random pages: what the shift moves off the page is not printed.
TEST(print_shift, rendered_page_is_the_raster_moved_by_the_shift) {
  const rendered_case cases[] = {
      {"DMVShift=1.5", 11, 0},
      {"DMVShift=-1.5", -11, 0},
      {"DMHShift=1.5", 0, 11},
      {"DMHShift=-1.5", 0, -11},
      {"DMVShift=-1.0 DMHShift=1.0", -7, 7},
  };
  for (uint32_t seed = 1; seed <= 3; ++seed)
    for (const rendered_case& c : cases) {
      SCOPED_TRACE(std::string(c.options) + ", seed " + std::to_string(seed));
      test_page page = random_page(100 + 37 * seed, 90 + 13 * seed, seed, 0.2);
      filter_run run = run_shifted(c.options, {page});
      ASSERT_EQ(0, run.exit_status) << describe(run);
      EXPECT_TRUE(prints_dot_for_dot(run.out, {page}, dot_offset{c.right, c.down}));
    }
}

struct refusal_case {
  const char* name;
  const char* vertical_default;
  const char* horizontal_default;
  const char* options;
  int exit_status;
};

// A bad offset ends the job on its first page: no set-up command, only the
// abort path's form feed and printer reset, no message of its own.
TEST(print_shift, unusable_offsets_stop_the_job_before_the_set_up) {
  const refusal_case cases[] = {
      {"vertical beyond one inch", "30", "0", "", 22},
      {"vertical not a number", "nan", "0", "", 22},
      {"horizontal beyond one inch", "0", "26", "", 22},
      {"a job option brings the bad value", "0", "0", "DMVShift=30", 22},
      {"a job option overrides the PPD's bad default", "30", "0", "DMVShift=1.5", 0},
      {"the bounds themselves are accepted", "-25.4", "0", "", 0},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.name);
    run_request request;
    request.ppd_path = shift_ppd(c.vertical_default, c.horizontal_default);
    request.options = c.options;
    request.stdin_bytes = raster_stream({blank_page(64, 24)});
    filter_run run = run_filter(request);
    EXPECT_EQ(c.exit_status, run.exit_status) << describe(run);
    if (c.exit_status != 0) {
      EXPECT_TRUE(same_bytes(form_feed() + job_end(), run.out));
      for (const std::string& line : run.err_lines)
        EXPECT_TRUE(line.rfind("PAGE: ", 0) == 0 || line.rfind("DEBUG: Page ", 0) == 0 ||
                    line == "INFO: Ready to print.")
            << line;
    }
  }
}

// An offset measures the same on paper at every resolution: each page of a
// job of mixed resolutions prints exactly as it would as a job of its own,
// the first page included. (Taken at the first page's 60 dpi, 1.5 mm were 4
// dots, which at 360 dpi are 0.28 mm.)
TEST(print_shift, every_page_takes_its_offsets_at_its_own_resolution) {
  std::vector<test_page> pages = {blank_page(40, 32, 60, 60, 8), blank_page(240, 192, 360, 360, 48),
                                  blank_page(120, 96, 180, 180, 24), blank_page(240, 96, 360, 180, 24)};
  for (size_t i = 0; i < pages.size(); ++i) set_random_dots(pages[i], static_cast<unsigned>(11 + i), 0.2);
  for (const char* options : {"DMVShift=1.5 DMHShift=1.5", "DMVShift=-1.0 DMHShift=-0.5"}) {
    SCOPED_TRACE(options);
    std::string expected = default_setup;
    for (size_t i = 0; i < pages.size(); ++i) {
      filter_run alone = run_shifted(options, {pages[i]});
      ASSERT_EQ(0, alone.exit_status) << describe(alone);
      const size_t body_size = alone.out.size() - default_setup.size() - page_and_job_end.size();
      if (i > 0) expected += carriage_return();  // the next page's start
      expected += alone.out.substr(default_setup.size(), body_size) + form_feed();
    }
    expected += job_end();
    filter_run run = run_shifted(options, pages);
    EXPECT_EQ(0, run.exit_status) << describe(run);
    EXPECT_TRUE(same_bytes(expected, run.out));
  }
}

// The offsets resolve like the other optional settings: a PPD without them
// refuses a job option naming them.
TEST(print_shift, job_option_for_an_offset_the_printer_lacks_is_refused) {
  run_request request;
  request.ppd_path = write_ppd_file(standard_ppd());
  request.options = "DMHShift=1";
  request.stdin_bytes = raster_stream({blank_page(64, 24)});
  filter_run run = run_filter(request);
  EXPECT_EQ(255, run.exit_status) << describe(run);
  EXPECT_TRUE(has_err_line(run, "ERROR: option key (DMHShift) error.")) << describe(run);
  EXPECT_EQ("", run.out);
}

}  // namespace

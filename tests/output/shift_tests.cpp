// Print offsets: a DMVShift / DMHShift choice name in millimetres becomes
// whole dots at the page's resolution; an offset the filter cannot use
// stops the job before any set-up command reaches the printer.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "output/setup.h"
#include "support/byte_compare.h"
#include "support/filter_runner.h"
#include "support/ppd_writer.h"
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
  set_option(ppd, {"DMVShift", vertical, {{"0", ""}, {"1.5", ""}, {"30", ""}, {"nan", ""}, {"-25.4", ""}}});
  set_option(ppd, {"DMHShift", horizontal, {{"0", ""}, {"-0.5", ""}, {"26", ""}}});
  return write_ppd_file(ppd);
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
      {"a job option mends the PPD's bad default", "30", "0", "DMVShift=1.5", 0},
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
      EXPECT_TRUE(same_bytes(bytes({0x0C, 0x1B, 0x40, 0x0D}), run.out));
      for (const std::string& line : run.err_lines)
        EXPECT_TRUE(line.rfind("PAGE: ", 0) == 0 || line.rfind("DEBUG: Page ", 0) == 0 ||
                    line == "INFO: Ready to print.")
            << line;
    }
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

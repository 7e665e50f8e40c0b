// The job driver run as a process, the way CUPS runs it: every way a job can
// end, each with its whole printer stream, its whole message sequence and
// its exit status.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "driver/expected_streams.h"

namespace {

const char* const usage_line = "Usage: rastertodmpr job-id user title copies options [file]";

// A page the printer refuses: RGB instead of black.
test_page colour_page() {
  test_page page = small_page();
  page.color_space = 1;
  return page;
}

// A page with three copies asked for.
test_page three_copies_page() {
  test_page page = small_page();
  page.num_copies = 3;
  return page;
}

// One way a job ends.
struct job_case {
  const char* name;
  std::function<run_request()> request;  // built inside the test, so files land in its scratch dir
  int exit_status;
  std::vector<std::string> messages;  // job_messages(), whole
  std::string out;                    // the whole printer stream
};

std::vector<job_case> job_cases() {
  const std::string two_pages_out = letter_setup() + form_feed() + carriage_return() + form_feed() + job_end();
  return {
      {"four_arguments_give_usage",
       [] {
         run_request r = standard_request(raster_stream({small_page()}));
         r.arg0 = "rastertodmpr";
         r.args = std::vector<std::string>{"1", "user", "title", "1"};
         return r;
       },
       1, {usage_line}, ""},
      {"seven_arguments_give_usage",
       [] {
         run_request r = standard_request(raster_stream({small_page()}));
         r.arg0 = "rastertodmpr";
         r.args = std::vector<std::string>{"1", "user", "title", "1", "", "a.ras", "extra"};
         return r;
       },
       1, {usage_line}, ""},
      {"ppd_unset",
       [] {
         run_request r = standard_request(raster_stream({small_page()}));
         r.ppd_path.clear();
         return r;
       },
       2, {"DEBUG: Can not read PPD information."}, ""},
      {"ppd_file_missing",
       [] {
         run_request r = standard_request(raster_stream({small_page()}));
         r.ppd_path = scratch_dir() + "/missing.ppd";
         return r;
       },
       2, {"DEBUG: Can not read PPD information."}, ""},
      {"model_two_not_started",
       [] {
         test_ppd ppd = standard_ppd();
         ppd.model_number = 2;
         run_request r = standard_request(raster_stream({small_page()}));
         r.ppd_path = write_ppd_file(ppd);
         return r;
       },
       255, {"ERROR: The printer model is not support.", "DEBUG: Can not start job. [-1]"}, ""},
      {"unknown_job_option_value_not_started",
       [] { return standard_request(raster_stream({small_page()}), "DMQuality=Nothing"); }, 255,
       {"ERROR: option key (DMQuality) value (Nothing) error.", "DEBUG: Can not start job. [-1]"}, ""},
      {"stream_without_pages", [] { return standard_request(raster_stream({})); }, 0,
       {"ERROR: No pages found!"}, job_end()},
      {"no_input_at_all", [] { return standard_request(""); }, 0, {"ERROR: No pages found!"}, job_end()},
      {"stream_without_pages_after_exit_packet",
       [] { return standard_request(raster_stream({}), "DMPackMode=Auto"); }, 0, {"ERROR: No pages found!"},
       exit_packet() + job_end()},
      {"colour_first_page_refused", [] { return standard_request(raster_stream({colour_page()})); }, 255,
       {"PAGE: 1 1", "ERROR: CUPS data format error.", "INFO: Ready to print."}, form_feed() + job_end()},
      {"colour_first_page_refused_after_exit_packet",
       [] { return standard_request(raster_stream({colour_page()}), "DMPackMode=Auto"); }, 255,
       {"PAGE: 1 1", "ERROR: CUPS data format error.", "INFO: Ready to print."},
       exit_packet() + form_feed() + job_end()},
      {"colour_third_page_refused",
       [] { return standard_request(raster_stream({small_page(), small_page(), colour_page()})); }, 255,
       {"PAGE: 1 1", "PAGE: 2 1", "PAGE: 3 1", "ERROR: CUPS data format error.", "INFO: Ready to print."},
       letter_setup() + form_feed() + carriage_return() + form_feed() + form_feed() + job_end()},
      {"three_copies_printed_once", [] { return standard_request(raster_stream({three_copies_page()})); }, 0,
       {"PAGE: 1 3", "INFO: Ready to print."}, letter_setup() + form_feed() + job_end()},
      {"two_pages_from_stdin", [] { return standard_request(raster_stream({small_page(), small_page()})); }, 0,
       {"PAGE: 1 1", "PAGE: 2 1", "INFO: Ready to print."}, two_pages_out},
      {"two_pages_from_file",
       [] {
         run_request r = standard_request("");
         r.raster_path = scratch_dir() + "/two.ras";
         write_raster_file(r.raster_path, {small_page(), small_page()});
         return r;
       },
       0, {"PAGE: 1 1", "PAGE: 2 1", "INFO: Ready to print."}, two_pages_out},
      {"stream_breaks_off_in_third_header",
       [] {
         return standard_request(
             raster_stream({small_page(), small_page(), small_page()}, cut_inside_header(2, 100)));
       },
       0, {"PAGE: 1 1", "PAGE: 2 1", "INFO: Ready to print."}, two_pages_out},
      // Standard output on /dev/full: stdio drops what it cannot flush and
      // says so only through the stream's error indicator. (Nothing is
      // captured from /dev/full, so out is empty.)
      {"failing_printer_stream_fails_job_end",
       [] {
         run_request r = standard_request(raster_stream({small_page()}));
         r.out = stdout_mode::dev_full;
         return r;
       },
       5, {"PAGE: 1 1", "INFO: Ready to print."}, ""},
      {"failing_printer_stream_fails_second_page_start",
       [] {
         run_request r = standard_request(raster_stream({small_page(), small_page(), small_page()}));
         r.out = stdout_mode::dev_full;
         return r;
       },
       5, {"PAGE: 1 1", "PAGE: 2 1", "INFO: Ready to print."}, ""},
  };
}

// Names the row in gtest's messages.
void PrintTo(const job_case& row, std::ostream* out) { *out << row.name; }

class job_ending : public ::testing::TestWithParam<job_case> {};

TEST_P(job_ending, whole_stream_messages_and_status) {
  const job_case& row = GetParam();
  filter_run run = run_filter(row.request());
  EXPECT_EQ(row.exit_status, run.exit_status) << describe(run);
  EXPECT_EQ(row.messages, job_messages(run)) << describe(run);
  EXPECT_TRUE(same_bytes(row.out, run.out));
}

INSTANTIATE_TEST_SUITE_P(driver, job_ending, ::testing::ValuesIn(job_cases()),
                         [](const ::testing::TestParamInfo<job_case>& info) { return info.param.name; });

// An unopenable raster file is reported, then the filter waits a second
// before it exits (a behaviour: the scheduler reads the report first).
TEST(job_driver, unopenable_raster_file_is_reported_then_a_pause) {
  run_request request = standard_request("");
  request.raster_path = scratch_dir() + "/missing.ras";
  filter_run run = run_filter(request);
  EXPECT_EQ(1, run.exit_status) << describe(run);
  EXPECT_EQ(std::vector<std::string>{"ERROR: Unable to open raster file - : No such file or directory"},
            run.err_lines);
  EXPECT_EQ("", run.out);
  EXPECT_GE(run.seconds, 0.9) << "the filter exited without its one-second pause";
}

// The option table cannot be had: perror with "ERROR: ", the start fails
// with the error number, and nothing reaches the printer.
TEST(job_driver, option_table_without_memory_fails_the_start_with_enomem) {
#ifndef FAIL_FIRST_ALLOCATION_PATH
  GTEST_SKIP() << "needs the plain build: the allocation-failing library cannot be preloaded under a sanitizer";
#else
  run_request request = standard_request(raster_stream({small_page()}));
  request.env = {std::string("LD_PRELOAD=") + FAIL_FIRST_ALLOCATION_PATH};
  filter_run run = run_filter(request);
  EXPECT_EQ(12, run.exit_status) << describe(run);
  EXPECT_EQ((std::vector<std::string>{"ERROR: : Cannot allocate memory", "DEBUG: Can not start job. [12]"}),
            run.err_lines);
  EXPECT_EQ("", run.out);
#endif
}

}  // namespace

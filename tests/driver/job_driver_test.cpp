// The job driver run as a process, the way CUPS runs it: every way a job can
// end, each with its whole printer stream, its whole message sequence and
// its exit status.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/byte_compare.h"
#include "support/filter_runner.h"
#include "support/job_runs.h"
#include "support/ppd_writer.h"
#include "support/printer_bytes.h"
#include "support/raster_writer.h"

namespace {

const char* const usage_line = "Usage: rastertodmpr job-id user title copies options [file]";

// A page the printer refuses: RGB instead of black.
test_page colour_page() {
  test_page page = small_page();
  page.color_space = 1;
  return page;
}

// A page with this many copies asked for.
test_page copies_page(unsigned copies) {
  test_page page = small_page();
  page.num_copies = copies;
  return page;
}
test_page three_copies_page() { return copies_page(3); }

// The start of a document that is no raster: a job sent to the wrong queue.
const char* const pdf_start = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n";

// The first bytes of a good raster stream, cut inside its sync word.
std::string cut_sync_word(size_t bytes) { return raster_stream({small_page()}).substr(0, bytes); }

// The job refused at its start because its input is no raster.
const std::vector<std::string> no_raster_messages = {"ERROR: CUPS data format error.",
                                                     "DEBUG: Can not start job. [-1]"};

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
      // The copy count is the unsigned number the header holds: never a
      // negative one that the scheduler would add to page quotas.
      {"huge_copy_counts_are_unsigned",
       [] { return standard_request(raster_stream({copies_page(2147483648u), copies_page(4294967295u)})); }, 0,
       {"PAGE: 1 2147483648", "PAGE: 2 4294967295", "INFO: Ready to print."}, two_pages_out},
      // Input with bytes but no raster sync word is no raster at all.
      {"pdf_input_is_refused_at_the_start", [] { return standard_request(pdf_start); }, 255, no_raster_messages, ""},
      {"pdf_input_sends_no_exit_packet", [] { return standard_request(pdf_start, "DMPackMode=Auto"); }, 255,
       no_raster_messages, ""},
      {"one_byte_is_no_raster", [] { return standard_request(cut_sync_word(1)); }, 255, no_raster_messages, ""},
      {"three_bytes_of_a_sync_word_are_no_raster", [] { return standard_request(cut_sync_word(3)); }, 255,
       no_raster_messages, ""},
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
      // Standard output on /dev/full: the filter's buffer drops what it
      // cannot write and says so only by failing every later write and
      // flush. (Nothing is captured from /dev/full, so out is empty.)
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

// The filter started with standard descriptors closed, as a careless
// caller may start it: its own descriptors (the raster file, its wake-up
// pipe) never take their place, so the job neither hangs nor mixes them up.
TEST(job_driver, closed_standard_descriptors_take_none_of_the_filters_own) {
  const std::string two_pages_out =
      letter_setup() + form_feed() + carriage_return() + form_feed() + job_end();
  const struct {
    const char* name;
    const char* redirections;  // for the shell that starts the filter
    bool raster_from_file;
    int exit_status;
    std::vector<std::string> messages;
    std::string out;
  } cases[] = {
      {"stdin_closed_without_a_file_is_empty_input", "<&-", false, 0, {"ERROR: No pages found!"}, job_end()},
      {"stdin_closed_with_a_file", "<&-", true, 0, {"PAGE: 1 1", "PAGE: 2 1", "INFO: Ready to print."},
       two_pages_out},
      {"stderr_closed_with_a_file", "2>&-", true, 0, {}, two_pages_out},
      {"stdin_and_stderr_closed_with_a_file", "<&- 2>&-", true, 0, {}, two_pages_out},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_request request = standard_request("");
    const std::string raster_path = scratch_dir() + "/two.ras";
    write_raster_file(raster_path, {small_page(), small_page()});
    request.program = SHELL_PATH;
    request.args = std::vector<std::string>{
        "-c", std::string("exec \"$0\" 1 user title 1 '' ") + (c.raster_from_file ? "\"$1\" " : "") + c.redirections,
        RASTERTODMPR_PATH, raster_path};
    filter_run run = run_filter(request);
    ASSERT_FALSE(run.timed_out) << describe(run);
    EXPECT_EQ(c.exit_status, run.exit_status) << describe(run);
    EXPECT_EQ(c.messages, job_messages(run)) << describe(run);
    EXPECT_TRUE(same_bytes(c.out, run.out));
  }
}

// A printer that takes the whole job but its last bytes: the reset goes out
// with the job's last flush, which must count like every other write. The
// printer stream is a file with a size limit (SIGXFSZ ignored, so the
// write fails with EFBIG).
TEST(job_driver, lost_last_bytes_fail_the_job) {
  const std::string raster_path = scratch_dir() + "/one.ras";
  write_raster_file(raster_path, {small_page()});
  const std::string whole = letter_setup() + form_feed() + job_end();
  const struct {
    const char* name;
    size_t bytes_taken;
    int exit_status;
  } cases[] = {
      {"the_reset_and_its_carriage_return_lost", whole.size() - 3, 5},
      {"the_carriage_return_lost", whole.size() - 1, 5},
      {"nothing_lost", whole.size(), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_request request = standard_request("");
    request.out = stdout_mode::file;
    request.stdout_path = scratch_dir() + "/printer.prn";
    request.program = SHELL_PATH;
    request.args = std::vector<std::string>{
        "-c", "trap '' XFSZ; exec \"$2\" --fsize=" + std::to_string(c.bytes_taken) + " \"$0\" 1 user title 1 '' \"$1\"",
        RASTERTODMPR_PATH, raster_path, PRLIMIT_PATH};
    filter_run run = run_filter(request);
    EXPECT_EQ(c.exit_status, run.exit_status) << describe(run);
    EXPECT_EQ((std::vector<std::string>{"PAGE: 1 1", "INFO: Ready to print."}), job_messages(run)) << describe(run);
    EXPECT_TRUE(same_bytes(whole.substr(0, c.bytes_taken), run.out));
  }
}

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

// The job context's endings as unit tests: end_page and end_job on a good and
// on a failing printer stream, a SIGTERM that reaches end_page, and
// cancel_job completing an interrupted bit image.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <cups/ppd.h>
#include <cups/raster.h>

#include "job_context.h"
#include "output/channel.h"
#include "settings/option_table.h"
#include "support/byte_compare.h"
#include "support/fake_printer.h"
#include "support/filter_runner.h"
#include "support/ppd_writer.h"
#include "support/printer_bytes.h"
#include "support/raster_writer.h"

namespace {

// SIGTERM's disposition right now.
void (*sigterm_disposition())(int) {
  struct sigaction current;
  sigaction(SIGTERM, nullptr, &current);
  return current.sa_handler;
}

// Puts signal state and the job back as a test process starts.
void reset_job_and_signals() {
  signal(SIGTERM, SIG_DFL);
  discard_cancel_request();
  set_cancel_action(nullptr);
  the_job = job_context{};
}

// A job in the middle of its run: a real PPD and raster stream, the option
// table, the line and band buffers and a column buffer held.
struct held_job {
  int raster_fd = -1;
};

held_job hold_everything(job_context& job) {
  held_job held;
  job = job_context{};
  job.ppd = ppdOpenFile(write_ppd_file(standard_ppd()).c_str());
  std::string raster_path = scratch_dir() + "/empty.ras";
  write_raster_file(raster_path, {});
  held.raster_fd = open(raster_path.c_str(), O_RDONLY);
  job.raster = cupsRasterOpen(held.raster_fd, CUPS_RASTER_READ);
  job.options = static_cast<option_table*>(allocate(sizeof(option_table)));
  job.line_buffer = static_cast<unsigned char*>(allocate(8 * 25));
  job.band_buffer = job.line_buffer + 8;
  job.column_buffer = static_cast<unsigned char*>(allocate(8 * 24));
  job.page_count = 3;
  return held;
}

struct ending_case {
  const char* name;
  bool job_end;               // end_job, else end_page
  std::vector<size_t> takes;  // what the printer stream takes per write call
  std::string expected_out;
  int expected_result;
};

// Each ending writes its bytes and reports a failed write with 5, and
// releases what it owns and sets SIGTERM as it must whatever the writes did.
TEST(job_endings, bytes_result_and_releases_on_good_and_failing_streams) {
  const ending_case cases[] = {
      {"page_end", false, {}, form_feed(), 0},
      {"page_end_on_failing_stream", false, {0, 0, 0}, "", 5},
      {"job_end", true, {}, job_end(), 0},
      {"job_end_on_failing_stream", true, {0, 0, 0, 0, 0, 0}, "", 5},
  };
  for (const ending_case& row : cases) {
    reset_job_and_signals();
    held_job held = hold_everything(the_job);
    fake_printer printer;
    printer.takes = row.takes;
    int result;
    {
      printer_stream_swap swap(printer);
      result = row.job_end ? end_job(&the_job) : end_page(&the_job);
    }
    EXPECT_EQ(row.expected_result, result) << row.name;
    EXPECT_TRUE(same_bytes(row.expected_out, printer.taken)) << row.name;
    if (row.job_end) {
      EXPECT_EQ(nullptr, the_job.line_buffer) << row.name;
      EXPECT_EQ(nullptr, the_job.band_buffer) << row.name;
      EXPECT_EQ(nullptr, the_job.raster) << row.name;
      EXPECT_EQ(nullptr, the_job.ppd) << row.name;
      EXPECT_EQ(nullptr, the_job.options) << row.name;
      EXPECT_EQ(3, the_job.page_count) << row.name << ": the final message needs the page count";
      release(the_job.column_buffer);  // end_page's, not end_job's
    } else {
      EXPECT_EQ(nullptr, the_job.column_buffer) << row.name;
      EXPECT_EQ(SIG_IGN, sigterm_disposition()) << row.name << ": SIGTERM must be ignored until the next page";
      fake_printer sink;
      printer_stream_swap swap(sink);
      end_job(&the_job);
    }
    close(held.raster_fd);
  }
  reset_job_and_signals();
}

TEST(job_endings, no_context_is_refused) {
  EXPECT_EQ(22, end_page(nullptr));
  EXPECT_EQ(22, end_job(nullptr));
}

// The cancellation action of these tests: records what the printer had
// received when the job would have been cancelled.
fake_printer* watched_printer = nullptr;
std::vector<std::string> cancelled_at;
void record_cancellation(int) { cancelled_at.push_back(watched_printer->taken); }

// Installs the page's SIGTERM handler with the recording action, as the
// driver does at the start of a page.
void start_page_with_recorder(fake_printer& printer) {
  reset_job_and_signals();
  watched_printer = &printer;
  cancelled_at.clear();
  set_cancel_action(record_cancellation);
  signal(SIGTERM, note_cancel_request);
}

// A SIGTERM that comes while end_page sends the form feed is too late to
// cancel the page: acting on it would feed a second, blank sheet. It is
// dropped and SIGTERM stays ignored until the next page.
TEST(end_page, sigterm_during_its_form_feed_is_discarded) {
  fake_printer printer;
  printer.during_write = [] { raise(SIGTERM); };
  start_page_with_recorder(printer);
  int result;
  {
    printer_stream_swap swap(printer);
    result = end_page(&the_job);
    cancel_point();  // the next safe point of the main flow
  }
  EXPECT_EQ(0, result);
  EXPECT_TRUE(cancelled_at.empty()) << "a SIGTERM during end_page cancelled the job";
  EXPECT_TRUE(same_bytes(form_feed(), printer.taken));
  EXPECT_EQ(SIG_IGN, sigterm_disposition());
  reset_job_and_signals();
}

// A SIGTERM that came while the page was printed, after the page's last
// safe point, still cancels it: before the form feed of end_page.
TEST(end_page, sigterm_from_the_page_cancels_before_the_form_feed) {
  fake_printer printer;
  start_page_with_recorder(printer);
  raise(SIGTERM);
  {
    printer_stream_swap swap(printer);
    end_page(&the_job);
  }
  ASSERT_EQ(1u, cancelled_at.size());
  EXPECT_EQ("", cancelled_at[0]) << "the cancellation came after the form feed";
  reset_job_and_signals();
}

// The printer stream a cancel_job leaves in a file, and how the process
// ended, for a job whose bit image of data_length bytes was interrupted.
TEST(cancel_job, completes_the_interrupted_bit_image_then_ends_the_job) {
  const std::string path = scratch_dir() + "/printer";
  const uint32_t data_length = 720;  // 240 columns of a 24-dot mode
  EXPECT_EXIT(
      {
        if (freopen(path.c_str(), "w", stdout) == nullptr) _exit(99);
        reset_job_and_signals();
        signal(SIGTERM, note_cancel_request);
        the_job.graphics_length = data_length;
        cancel_job(SIGTERM);
      },
      ::testing::ExitedWithCode(0), "^$");
  std::ifstream file(path, std::ios::binary);
  std::string out((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(same_bytes(zeros(data_length) + cancel_tail(), out));
}

}  // namespace

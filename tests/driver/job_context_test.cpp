// The job context's endings as unit tests: end_page and end_job on a good and
// on a failing printer stream, a cancel request that reaches end_page, and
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

#include <cups/cups.h>
#include <cups/ppd.h>
#include <cups/raster.h>

#include "job_context.h"
#include "job_driver.h"
#include "output/channel.h"
#include "settings/option_table.h"
#include "support/byte_compare.h"
#include "support/fake_printer.h"
#include "support/filter_runner.h"
#include "support/ppd_writer.h"
#include "support/printer_bytes.h"
#include "support/raster_writer.h"
#include "support/test_job.h"

namespace {

// A job in the middle of its run: a real PPD and raster stream, the option
// table, the raster input's read-ahead, the line and band buffers and a
// column buffer held.
struct held_job {
  int raster_fd = -1;
};

held_job hold_everything(job_context& job) {
  held_job held;
  init_test_job(&job);
  job.ppd = ppdOpenFile(write_ppd_file(standard_ppd()).c_str());
  std::string raster_path = scratch_dir() + "/empty.ras";
  write_raster_file(raster_path, {});
  held.raster_fd = open(raster_path.c_str(), O_RDONLY);
  EXPECT_EQ(0, open_raster_input(&job, held.raster_fd));
  job.raster = cupsRasterOpenIO(read_raster_input, &job, CUPS_RASTER_READ);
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
// releases what it owns and stops counting cancel requests as it must
// whatever the writes did.
TEST(job_endings, bytes_result_and_releases_on_good_and_failing_streams) {
  const ending_case cases[] = {
      {"page_end", false, {}, form_feed(), 0},
      {"page_end_on_failing_stream", false, {0, 0, 0}, "", 5},
      {"job_end", true, {}, job_end(), 0},
      {"job_end_on_failing_stream", true, {0, 0, 0, 0, 0, 0}, "", 5},
  };
  for (const ending_case& row : cases) {
    job_context job;
    held_job held = hold_everything(job);
    allow_cancel(&job);
    fake_printer printer;
    printer.takes = row.takes;
    int result;
    {
      printer_stream_swap swap(printer);
      result = row.job_end ? end_job(&job) : end_page(&job);
    }
    EXPECT_EQ(row.expected_result, result) << row.name;
    EXPECT_TRUE(same_bytes(row.expected_out, printer.taken)) << row.name;
    if (row.job_end) {
      EXPECT_EQ(nullptr, job.line_buffer) << row.name;
      EXPECT_EQ(nullptr, job.band_buffer) << row.name;
      EXPECT_EQ(nullptr, job.raster) << row.name;
      EXPECT_EQ(nullptr, job.ppd) << row.name;
      EXPECT_EQ(nullptr, job.options) << row.name;
      EXPECT_EQ(nullptr, job.input.block) << row.name << ": the read-ahead block is the job's";
      EXPECT_EQ(-1, job.input.wake_pipe[0]) << row.name;
      EXPECT_EQ(3, job.page_count) << row.name << ": the final message needs the page count";
      EXPECT_EQ(nullptr, job.column_buffer) << row.name;
    } else {
      EXPECT_NE(nullptr, job.column_buffer) << row.name << ": the column buffer serves every page of the job";
      request_cancel(&job);
      EXPECT_FALSE(cancel_point(&job)) << row.name << ": a cancel request must not count until the next page";
      fake_printer sink;
      printer_stream_swap swap(sink);
      end_job(&job);
    }
    close(held.raster_fd);
  }
}

TEST(job_endings, no_context_is_refused) {
  EXPECT_EQ(22, end_page(nullptr));
  EXPECT_EQ(22, end_job(nullptr));
}

// A cancel request that comes while end_page sends the form feed is too
// late to cancel the page: acting on it would feed a second, blank sheet.
// It is dropped and requests do not count until the next page.
TEST(end_page, request_during_its_form_feed_is_discarded) {
  fake_printer printer;
  job_context job = test_job();
  allow_cancel(&job);
  printer.during_write = [&job] { request_cancel(&job); };
  int result;
  {
    printer_stream_swap swap(printer);
    result = end_page(&job);
    EXPECT_FALSE(cancel_point(&job)) << "a request during end_page cancelled the job";
  }
  EXPECT_EQ(0, result);
  EXPECT_TRUE(same_bytes(form_feed(), printer.taken));
}

// A request that came while the page was printed, after the page's last
// safe point, still cancels it: before the form feed of end_page.
TEST(end_page, request_from_the_page_cancels_before_the_form_feed) {
  fake_printer printer;
  job_context job = test_job();
  allow_cancel(&job);
  request_cancel(&job);
  int result;
  {
    printer_stream_swap swap(printer);
    result = end_page(&job);
  }
  EXPECT_EQ(125, result);
  EXPECT_EQ("", printer.taken) << "the cancellation came after the form feed";
}

// cancel_job after a request acted on while a bit image of data_length
// bytes was being sent: the whole data length as zero bytes, then the tail;
// it returns instead of ending the process.
TEST(cancel_job, completes_the_interrupted_bit_image_then_ends_the_job) {
  const uint32_t data_length = 720;  // 240 columns of a 24-dot mode
  fake_printer printer;
  job_context job = test_job();
  allow_cancel(&job);
  job.graphics_length = data_length;
  request_cancel(&job);
  ASSERT_TRUE(cancel_point(&job));
  job.graphics_length = 0;  // the encoder's data write has returned
  int result;
  {
    printer_stream_swap swap(printer);
    result = cancel_job(&job);
  }
  EXPECT_EQ(125, result);
  EXPECT_TRUE(same_bytes(zeros(data_length) + cancel_tail(), printer.taken));
  EXPECT_FALSE(job_cancelled(&job)) << "the tail is written: the job is over";
}

}  // namespace

namespace {

struct start_failure_case {
  const char* name;
  int model_number;
  const char* options;
  bool raster;  // a raster file, else bytes that are no raster
  int expected_result;
};

// A job whose start fails holds nothing afterwards: no PPD, raster stream,
// option table or read-ahead, whatever stopped it, and it wrote nothing.
TEST(start_job, a_failed_start_leaves_nothing_held) {
  const start_failure_case cases[] = {
      {"not our printer model", 2, "", true, -1},
      {"an option the PPD has no choice for", 1, "DMQuality=Loud", true, -1},
      {"input that is no raster", 1, "", false, -1},
  };
  for (const start_failure_case& row : cases) {
    SCOPED_TRACE(row.name);
    test_ppd description = standard_ppd();
    description.model_number = row.model_number;
    const std::string ppd_path = write_ppd_file(description);
    const std::string input_path = scratch_dir() + "/start.in";
    if (row.raster) {
      write_raster_file(input_path, {blank_page(64, 24)});
    } else {
      FILE* file = fopen(input_path.c_str(), "w");
      ASSERT_NE(nullptr, file);
      fputs("%!PS-Adobe-3.0\n", file);
      fclose(file);
    }
    const int input = open(input_path.c_str(), O_RDONLY);
    ASSERT_GE(input, 0);
    cups_option_t* options = nullptr;
    const int count = cupsParseOptions(row.options, 0, &options);
    fake_printer printer;
    job_context job;
    init_job(&job, stdout_stream_sink(), log_sink{nullptr, nullptr});
    int result;
    {
      printer_stream_swap swap(printer);
      result = run_filter_job(&job, input, count, options, ppd_path.c_str());
    }
    cupsFreeOptions(count, options);
    close(input);
    EXPECT_EQ(row.expected_result, result);
    EXPECT_EQ("", printer.offered);
    EXPECT_EQ(nullptr, job.ppd);
    EXPECT_EQ(nullptr, job.raster);
    EXPECT_EQ(nullptr, job.options);
    EXPECT_EQ(nullptr, job.input.block);
    EXPECT_EQ(-1, job.input.wake_pipe[0]);
  }
}

}  // namespace

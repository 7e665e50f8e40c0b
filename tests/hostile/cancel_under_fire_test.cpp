// Cancellation under fire: a three-page job run many times, each time with
// SIGTERM at another moment: while the filter waits for raster input (its
// stdin fed up to a random byte, the signal sent once the first page has
// started and all of it is read), while it is blocked on a full output pipe
// (of a random size), or at a random time while it runs freely. Every run
// must exit with status 0 and leave a stream that passes the strict check
// (or, signalled before the first page, end by the signal having written
// nothing, as the disposition it inherited says);
// a cancelled stream is the uncancelled job's stream up to some point, then
// nothing but zero bytes and the tail; a run whose signal came between
// pages (and was ignored) or after the job leaves the whole job.
//
// The runs are seeded: the seed is printed with any failure, and
// DMPR_CANCEL_SEED=N repeats them. They are bounded in number and in time.
#include <gtest/gtest.h>

#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>

#include "hostile_checks.h"
#include "support/byte_compare.h"
#include "support/raster_writer.h"

namespace {

constexpr int run_count = 40;
constexpr double time_bound_seconds = 60;  // no new run starts after this

double now_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// A job of three pages at three densities, with blank stretches, about
// 60 KB of printer stream: more than the output pipes below hold.
std::vector<test_page> job_pages() {
  test_page first = random_page(1000, 240, 1, 0.15);
  test_page second = random_page(400, 300, 2, 0.2, 360, 360, 48);
  for (unsigned y = 100; y < 180; ++y)
    for (unsigned x = 0; x < second.width; ++x) second.dots[y * picture_stride(second) + x / 8] = 0;
  test_page third = random_page(800, 120, 3, 0.3, 60, 60, 8);
  return {first, second, third};
}

// Success when out is the whole job, or the job up to some point followed
// by nothing but zero bytes and the cancellation tail (which strict_stream
// has checked for whole commands).
::testing::AssertionResult cancelled_or_whole(const std::string& out, const std::string& whole, bool cancelled) {
  if (!cancelled) return same_bytes(whole, out);
  const size_t tail_bytes = 4;  // FF, ESC @, CR after the zeros
  size_t same = 0;
  while (same < out.size() - tail_bytes && same < whole.size() && out[same] == whole[same]) ++same;
  for (size_t i = same; i < out.size() - tail_bytes; ++i)
    if (out[i] != '\0')
      return ::testing::AssertionFailure() << "byte " << i << " after the job's own " << same
                                           << " bytes is not a zero of the cancellation: " << hex(out.substr(i, 16));
  return ::testing::AssertionSuccess();
}

enum class moment { waiting_for_input, output_pipe_full, free_running };

const char* moment_name(moment m) {
  switch (m) {
    case moment::waiting_for_input: return "waiting for input";
    case moment::output_pipe_full: return "output pipe full";
    case moment::free_running: return "free running";
  }
  return "?";
}

TEST(cancel_under_fire, sigterm_at_random_moments_always_leaves_a_sound_stream) {
  const char* seed_text = std::getenv("DMPR_CANCEL_SEED");
  const unsigned base_seed = seed_text != nullptr ? static_cast<unsigned>(std::strtoul(seed_text, nullptr, 10))
                                                  : std::random_device{}();
  SCOPED_TRACE("DMPR_CANCEL_SEED=" + std::to_string(base_seed));

  const std::vector<test_page> pages = job_pages();
  const std::string raster = raster_stream(pages);
  const std::string raster_path = scratch_dir() + "/job.ras";
  write_raster_file(raster_path, pages);
  const size_t first_page_data = 4 + sizeof(cups_page_header2_t);  // sync word and the first header
  const filter_run good = run_filter(standard_request(raster));
  ASSERT_EQ(0, good.exit_status) << describe(good);
  ASSERT_TRUE(strict_stream(good.out));

  const double start = now_seconds();
  int runs = 0, cancelled_runs = 0, before_first_page_runs = 0;
  for (int r = 0; r < run_count && now_seconds() - start < time_bound_seconds; ++r, ++runs) {
    std::mt19937 random(base_seed + static_cast<unsigned>(r));
    const moment when = static_cast<moment>(r % 3);
    SCOPED_TRACE("run " + std::to_string(r) + ": " + moment_name(when));

    filter_process child;
    run_request request = standard_request("");
    request.timeout_seconds = 30;
    switch (when) {
      case moment::waiting_for_input: {
        // Fed up to a random byte after the first header, then left waiting.
        const size_t fed = std::uniform_int_distribution<size_t>(first_page_data + 1, raster.size() - 1)(random);
        SCOPED_TRACE("stdin fed " + std::to_string(fed) + " of " + std::to_string(raster.size()) + " bytes");
        request.stdin_bytes = raster.substr(0, fed);
        ASSERT_EQ(0, child.start(request));
        // From the first page's start SIGTERM is caught or ignored, never
        // again at its default, wherever the filter is when it comes.
        ASSERT_EQ(0, child.wait_for_err_line(page_started_line(1)));
        ASSERT_EQ(0, child.wait_until_stdin_drained());
        ASSERT_EQ(0, child.send_signal(SIGTERM));
        child.write_stdin(raster.substr(fed));  // for a signal that came between pages and was ignored
        child.close_stdin();
        break;
      }
      case moment::output_pipe_full: {
        const int pipe_bytes = 4096 << std::uniform_int_distribution<int>(0, 3)(random);
        SCOPED_TRACE("stdout pipe of " + std::to_string(pipe_bytes) + " bytes");
        child.set_stdout_pipe_size(pipe_bytes);
        request.stdin_bytes = raster;
        ASSERT_EQ(0, child.start(request));
        child.close_stdin();
        // The first write comes from inside the first page (its set-up is
        // too short to be flushed alone), so SIGTERM is no longer at its
        // default; the pipe is full inside the first page or, for the
        // largest pipe, at the first page's end, and the signal cancels that
        // page or the next, or comes between them and is ignored.
        ASSERT_EQ(0, child.wait_until_stdout_full());
        ASSERT_EQ(0, child.send_signal(SIGTERM));
        break;
      }
      case moment::free_running: {
        // The raster from a file, stdout not read until the signal: the
        // filter runs until the pipe fills or the job ends.
        const int delay_us =
            std::uniform_int_distribution<int>(0, static_cast<int>(good.seconds * 2e6) + 1000)(random);
        SCOPED_TRACE("signal after " + std::to_string(delay_us) + " us");
        request.raster_path = raster_path;
        ASSERT_EQ(0, child.start(request));
        child.close_stdin();
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
        ASSERT_EQ(0, child.send_signal(SIGTERM));
        break;
      }
    }
    filter_run run = child.wait();

    ASSERT_FALSE(run.timed_out) << describe(run);
    if (run.term_signal == SIGTERM) {
      // The signal came before the first page started, where the filter
      // keeps the disposition it inherited (the default, as from cupsd):
      // the process ends with nothing of the job written.
      EXPECT_EQ(moment::free_running, when) << describe(run);
      EXPECT_EQ("", run.out);
      ++before_first_page_runs;
    } else {
      EXPECT_EQ(0, run.term_signal) << describe(run);
      EXPECT_EQ(0, run.exit_status) << describe(run);
      bool cancelled = false;
      EXPECT_TRUE(strict_stream(run.out, &cancelled));
      EXPECT_TRUE(cancelled_or_whole(run.out, good.out, cancelled));
      if (cancelled) {
        ++cancelled_runs;
        // A cancellation writes no message of its own.
        EXPECT_EQ(std::string::npos, run.err.find("Ready to print")) << run.err;
      }
    }
    if (::testing::Test::HasFailure()) break;  // one failing run says it all; its seed is above
  }
  // Not a count the test must reach: what the runs covered, for the log.
  std::printf("%d runs: %d cancelled, %d ended before the first page, the others whole jobs; seed %u\n", runs,
              cancelled_runs, before_first_page_runs, base_seed);
}

}  // namespace

// Two jobs of the printer core in one thread, their calls interleaved: each
// job is a record of its own, so each must give exactly the bytes, result
// and messages it gives alone, whatever the other does between its calls,
// a cancellation of the other included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory_job.h"
#include "core/stream_cuts.h"
#include "output/band_assembly.h"
#include "support/byte_compare.h"
#include "support/raster_writer.h"

namespace {

// Job A: the standard printer's settings; a 180 dpi page with a blank
// stretch, a 60 dpi page, a 360 x 180 page.
job_settings settings_a() { return letter_settings(); }

std::vector<test_page> pages_a() {
  test_page first = random_page(150, 100, 1, 0.3);
  for (unsigned y = 30; y < 70; ++y)
    for (unsigned x = 0; x < picture_stride(first); ++x) first.dots[y * picture_stride(first) + x] = 0;
  return {first, random_page(90, 40, 2, 0.4, 60, 60, 8), random_page(300, 50, 3, 0.2, 360, 180, 24)};
}

// Job B: everything A does not have: the exit-packet command, quality and
// direction, high-speed graphics, print offsets, no page format, A4; pages
// at 360 x 360 in 48-line bands and at 120 x 180.
job_settings settings_b() {
  job_settings settings = default_settings();
  settings.exit_packet = true;
  settings.quality = 1;
  settings.direction = 1;
  settings.high_speed_graphics = true;
  settings.v_offset_um = 1300;
  settings.h_offset_um = -700;
  settings.page_length = 842 * 50;  // A4, 1/3600 inch
  settings.top_margin = 0;
  settings.bottom_margin = 842 * 50;
  return settings;
}

std::vector<test_page> pages_b() {
  return {random_page(200, 150, 4, 0.3, 360, 360, 48), random_page(130, 77, 5, 0.3, 120, 180, 24),
          random_page(210, 100, 6, 0.25, 360, 360, 48)};
}

// How the two jobs take turns: a_steps calls of A, then b_steps calls of B,
// and so on until both have ended (a job that has ended is skipped).
struct turn_case {
  const char* name;
  int a_steps;
  int b_steps;
  bool b_first;  // B's first call comes before A's
};

// Success when the job gave what it gives alone.
::testing::AssertionResult as_alone(const memory_job& job, const alone_run& alone) {
  if (job.pusher.result != alone.result)
    return ::testing::AssertionFailure() << "result " << job.pusher.result << ", alone " << alone.result;
  if (job.log.lines != alone.messages) return ::testing::AssertionFailure() << "other messages than alone";
  return same_bytes(alone.out, job.printer.taken);
}

TEST(interleaved_jobs, each_gives_the_bytes_it_gives_alone) {
  const alone_run alone_a = print_alone(settings_a(), pages_a());
  const alone_run alone_b = print_alone(settings_b(), pages_b());
  ASSERT_EQ(0, alone_a.result);
  ASSERT_EQ(0, alone_b.result);
  const turn_case cases[] = {
      {"call_for_call", 1, 1, false},
      {"three_calls_of_b_for_one_of_a", 1, 3, false},
      {"b_begins_and_takes_turns_of_seven", 7, 7, true},
      {"runs_of_a_hundred_calls_and_more", 100, 151, false},  // a page of one while the other is mid-page
  };
  for (const turn_case& c : cases) {
    SCOPED_TRACE(c.name);
    memory_job a;
    memory_job b;
    start_memory_job(a, settings_a(), pages_a());
    start_memory_job(b, settings_b(), pages_b());
    bool a_running = true;
    bool b_running = true;
    bool b_turn = c.b_first;
    while (a_running || b_running) {
      if (b_turn)
        for (int i = 0; i < c.b_steps && b_running; ++i) b_running = push_step(b.pusher);
      else
        for (int i = 0; i < c.a_steps && a_running; ++i) a_running = push_step(a.pusher);
      b_turn = !b_turn;
    }
    EXPECT_TRUE(as_alone(a, alone_a));
    EXPECT_TRUE(as_alone(b, alone_b));
  }
}

// A cancel request for one job is that job's alone: the other, its calls
// between the cancelled job's, prints every page as it does alone, and the
// cancelled one gives what it gives cancelled at the same call alone.
TEST(interleaved_jobs, cancelling_one_leaves_the_other_alone) {
  const alone_run alone_b = print_alone(settings_b(), pages_b());
  // Cancels A before its call number n (from 0: the exit-packet call, then
  // begin_page, the 100 lines and finish_page of page 1, and so on), in a
  // run alone and in a run interleaved call for call with B: at the first
  // line of page 1, in its blank stretch, at its last line, at page 2's
  // lines and at page 3's.
  const alone_run alone_a = print_alone(settings_a(), pages_a());
  for (int n : {2, 50, 101, 130, 190}) {
    SCOPED_TRACE("A cancelled before its call " + std::to_string(n));
    memory_job reference;
    start_memory_job(reference, settings_a(), pages_a());
    for (int i = 0; i < n && push_step(reference.pusher); ++i) {
    }
    request_cancel(&reference.job);
    push_to_end(reference.pusher);
    ASSERT_EQ(125, reference.pusher.result);

    memory_job a;
    memory_job b;
    start_memory_job(a, settings_a(), pages_a());
    start_memory_job(b, settings_b(), pages_b());
    int a_calls = 0;
    bool a_running = true;
    bool b_running = true;
    while (a_running || b_running) {
      if (a_running && a_calls == n) request_cancel(&a.job);
      if (a_running) {
        a_running = push_step(a.pusher);
        ++a_calls;
      }
      if (b_running) b_running = push_step(b.pusher);
    }
    EXPECT_EQ(125, a.pusher.result);
    EXPECT_TRUE(same_bytes(reference.printer.taken, a.printer.taken));
    EXPECT_TRUE(cancelled_after_a_command(a.printer.taken, alone_a.out));
    EXPECT_TRUE(as_alone(b, alone_b));
  }
}

}  // namespace

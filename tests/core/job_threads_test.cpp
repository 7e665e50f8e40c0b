// Jobs of the printer core on threads of their own, all printing at once:
// each gives exactly the bytes it gives alone, and a cancel request from
// another thread stops a job where it stands with a whole stream. The
// threads start together at a gate and hand each other word through a
// mutex and condition variable; nothing waits on time.
#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/memory_job.h"
#include "core/stream_cuts.h"
#include "output/printer_commands.h"
#include "support/byte_compare.h"
#include "support/raster_writer.h"

namespace {

// A gate that opens when the given number of threads have come to it, so
// that their work overlaps from its first call.
class start_gate {
 public:
  explicit start_gate(int threads) : waiting_(threads) {}
  void arrive_and_wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (--waiting_ == 0) {
      opened_.notify_all();
      return;
    }
    opened_.wait(lock, [this] { return waiting_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable opened_;
  int waiting_;
};

// The pages of job number i: twelve pages at the modes of the table in a
// rotation of its own, random dots seeded by the job.
std::vector<test_page> many_pages(size_t job) {
  std::vector<test_page> pages;
  for (size_t p = 0; p < 12; ++p) {
    const bit_image_mode& mode = bit_image_modes[(p + 5 * job) % bit_image_mode_count];
    pages.push_back(random_page(
        90 + 13 * static_cast<unsigned>(p), 2 * mode.dots_per_column + 3 * static_cast<unsigned>(job),
        static_cast<uint32_t>(100 * job + p), 0.3, mode.horizontal_dpi, mode.vertical_dpi, mode.dots_per_column));
  }
  return pages;
}

// Settings of job number i: each its own offsets, and every other one the
// high-speed modes, quality and direction, the exit-packet command.
job_settings settings_of(size_t job) {
  job_settings settings = letter_settings(static_cast<int32_t>(300 * job), -static_cast<int32_t>(200 * job));
  if (job % 2 == 1) {
    settings.high_speed_graphics = true;
    settings.quality = 0;
    settings.direction = 1;
    settings.exit_packet = true;
  }
  return settings;
}

TEST(job_threads, jobs_printing_at_once_give_the_bytes_they_give_alone) {
  for (size_t thread_count : {2, 4}) {
    SCOPED_TRACE(std::to_string(thread_count) + " threads");
    std::vector<alone_run> alone;
    for (size_t i = 0; i < thread_count; ++i) alone.push_back(print_alone(settings_of(i), many_pages(i)));

    std::vector<std::unique_ptr<memory_job>> jobs;
    for (size_t i = 0; i < thread_count; ++i) {
      jobs.push_back(std::make_unique<memory_job>());
      start_memory_job(*jobs[i], settings_of(i), many_pages(i));
    }
    start_gate gate(static_cast<int>(thread_count));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < thread_count; ++i)
      threads.emplace_back([&gate, &jobs, i] {
        gate.arrive_and_wait();
        push_to_end(jobs[i]->pusher);
      });
    for (std::thread& thread : threads) thread.join();

    for (size_t i = 0; i < thread_count; ++i) {
      SCOPED_TRACE("job " + std::to_string(i));
      EXPECT_EQ(0, alone[i].result);
      EXPECT_EQ(alone[i].result, jobs[i]->pusher.result);
      EXPECT_EQ(alone[i].messages, jobs[i]->log.lines);
      EXPECT_TRUE(same_bytes(alone[i].out, jobs[i]->printer.taken));
    }
  }
}

// What the printing thread and the cancelling thread tell each other.
struct cancel_word {
  std::mutex mutex;
  std::condition_variable changed;
  bool page_begun = false;  // the printing thread: page 1 is begun, requests count
  bool requested = false;   // the cancelling thread: request_cancel has returned
};

// Thread B cancels a job that thread A is printing. A begins page 1, says
// so, and pushes its lines while B makes the request; before the page's
// last line A waits for B's word that the request is made, so the request
// always lands inside the page, but at whatever line A has reached by then.
// A must see 125 at one of the page's lines, cancel_job must return 125,
// and the stream must be whole commands ending in the cancellation tail:
// the job's stream alone up to one of its commands, a bit image there
// completed with zero bytes.
TEST(job_threads, a_cancel_from_another_thread_stops_the_job_at_a_line) {
  const std::vector<test_page> pages = {random_page(400, 24 * 40, 9, 0.3), random_page(100, 48, 10, 0.3)};
  const alone_run alone = print_alone(letter_settings(), pages);
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    memory_job job;
    start_memory_job(job, letter_settings(), pages);
    cancel_word word;

    std::thread printer([&] {
      job_pusher& pusher = job.pusher;
      const uint32_t last_line = pages[0].height - 1;
      while (pusher.phase != PUSH_DONE) {
        if (pusher.phase == PUSH_LINE && pusher.page_index == 0 && pusher.line == last_line) {
          std::unique_lock<std::mutex> lock(word.mutex);
          word.changed.wait(lock, [&] { return word.requested; });
        }
        push_step(pusher);
        if (pusher.phase == PUSH_LINE && pusher.page_index == 0 && pusher.line == 0) {
          std::lock_guard<std::mutex> lock(word.mutex);
          word.page_begun = true;
          word.changed.notify_all();
        }
      }
    });
    std::thread canceller([&] {
      {
        std::unique_lock<std::mutex> lock(word.mutex);
        word.changed.wait(lock, [&] { return word.page_begun; });
      }
      request_cancel(&job.job);
      std::lock_guard<std::mutex> lock(word.mutex);
      word.requested = true;
      word.changed.notify_all();
    });
    canceller.join();
    printer.join();

    EXPECT_EQ(125, job.pusher.result);
    EXPECT_TRUE(job.pusher.failed);
    EXPECT_EQ(CALL_PUSH_LINE, job.pusher.failure.call);
    EXPECT_EQ(0u, job.pusher.failure.page_index);
    EXPECT_EQ(125, job.pusher.failure.result);
    EXPECT_TRUE(cancelled_after_a_command(job.printer.taken, alone.out));
  }
}

}  // namespace

// A printer that fails in the middle of a job: one that takes the first k
// bytes and then refuses everything, for every k over a small job and a
// spread of k over a bigger one, and one that takes only some bytes of every
// write. The job's result follows one rule:
//   - the byte the printer first refused belongs to a band's head position
//     (ESC $), its bit-image command (ESC *) or its column data: -1, from
//     the push_line or finish_page that printed the band (the pass is
//     broken: no carriage return follows);
//   - it belongs to anything else (the exit-packet command, the set-up, a
//     page's carriage return, a feed, a band's carriage return, the form
//     feed, the job's end): 5, from the call that wrote it; a cut in the
//     exit-packet command is reported by begin_page of page 1, whose set-up
//     then fails (exit_packet_mode only reports it in a message);
//   - and end_job, called after every failure, returns 5.
// The printer holds exactly the first k bytes of the job's uncut stream,
// and the channel offers the rest of the write it cut short again, three
// offers in all, before it goes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/memory_job.h"
#include "core/stream_cuts.h"
#include "output/band_assembly.h"
#include "output/printer_commands.h"
#include "support/byte_compare.h"
#include "support/raster_writer.h"

namespace {

constexpr int write_offers = 3;  // offers of one write's bytes, the first one included

// A small job with everything the stream can hold: the exit-packet command,
// quality and direction, a page of two bands (the second starting with a
// head position, a feed between them), a second page that starts with a
// carriage return and has a blank band fed over.
job_settings small_settings() {
  job_settings settings = letter_settings();
  settings.exit_packet = true;
  settings.quality = 0;
  settings.direction = 0;
  return settings;
}

std::vector<test_page> small_pages() {
  test_page first = random_page(40, 48, 7, 0.3);
  for (unsigned y = 24; y < 48; ++y) first.dots[y * picture_stride(first)] = 0;  // columns 0 to 7 blank
  test_page second = random_page(50, 72, 8, 0.3, 360, 180, 24);
  for (unsigned y = 24; y < 48; ++y)
    for (unsigned x = 0; x < picture_stride(second); ++x) second.dots[y * picture_stride(second) + x] = 0;
  return {first, second};
}

// A bigger job: every mode of the table in one job, with print offsets.
std::vector<test_page> every_mode_pages() {
  std::vector<test_page> pages;
  for (size_t i = 0; i < bit_image_mode_count; ++i) {
    const bit_image_mode& mode = bit_image_modes[i];
    pages.push_back(random_page(150, 2 * mode.dots_per_column + 7, static_cast<uint32_t>(60 + i), 0.3,
                                mode.horizontal_dpi, mode.vertical_dpi, mode.dots_per_column));
  }
  return pages;
}

// Whether an item belongs to a band's bit-image pass before its carriage
// return: a write failing there returns -1.
bool in_bit_image_pass(const stream_item& item) {
  return item.kind == ITEM_COMMAND && (is_command(item, command_position) || is_command(item, command_bit_image));
}

// The step of the uncut run that wrote byte k.
size_t step_writing(const alone_run& alone, size_t k) {
  size_t step = 0;
  while (step + 1 < alone.before_step.size() && alone.before_step[step + 1] <= k) ++step;
  return step;
}

// The call that must report a cut at byte k, and its result.
struct expected_failure {
  push_call call;
  size_t page_index;
  uint32_t line;  // CALL_PUSH_LINE only
  int result;
};

expected_failure failure_at(const alone_run& alone, const std::vector<stream_item>& items, size_t k) {
  const stream_item* item = item_at(items, k);
  const int result = in_bit_image_pass(*item) ? RESULT_REFUSED : RESULT_EIO;
  const size_t step = step_writing(alone, k);
  const size_t page = alone.step_page[step];
  switch (alone.step_phase[step]) {
    case PUSH_EXIT_PACKET:
      return {CALL_BEGIN_PAGE, 0, 0, result};
    case PUSH_BEGIN_PAGE:
      return {step + 1 == alone.before_step.size() ? CALL_END_JOB : CALL_BEGIN_PAGE, page, 0, result};
    case PUSH_LINE:
      return {CALL_PUSH_LINE, page, alone.step_line[step], result};
    case PUSH_FINISH_PAGE:
    case PUSH_DONE:
      break;
  }
  return {item->kind == ITEM_FORM_FEED ? CALL_END_PAGE : CALL_FINISH_PAGE, page, 0, result};
}

// Success when the write cut short at byte k had its rest offered again,
// from byte k, until it had been offered three times.
::testing::AssertionResult rest_offered_again(const memory_printer& printer, size_t k) {
  size_t cut = 0;
  while (cut < printer.calls.size() && printer.calls[cut].taken == printer.calls[cut].offered) ++cut;
  if (cut == printer.calls.size()) return ::testing::AssertionFailure() << "no write was cut short";
  const write_call& first = printer.calls[cut];
  const std::string rest = printer.offered.substr(first.offered_at + first.taken, first.offered - first.taken);
  for (int offer = 1; offer < write_offers; ++offer) {
    if (cut + offer >= printer.calls.size())
      return ::testing::AssertionFailure()
             << "the rest of the write cut at " << k << " was offered only " << offer << " times";
    const write_call& again = printer.calls[cut + offer];
    if (again.first != k || printer.offered.substr(again.offered_at, again.offered) != rest)
      return ::testing::AssertionFailure()
             << "offer " << offer + 1 << " of the write cut at byte " << k << " offers "
             << hex(printer.offered.substr(again.offered_at, std::min<size_t>(again.offered, 16))) << " at byte "
             << again.first << ", not its rest " << hex(rest.substr(0, 16));
  }
  return ::testing::AssertionSuccess();
}

// Runs the job on a printer that takes k bytes, and checks it against the
// rule.
void check_cut_at(const job_settings& settings, const std::vector<test_page>& pages, const alone_run& alone,
                  const std::vector<stream_item>& items, size_t k) {
  SCOPED_TRACE("the printer takes " + std::to_string(k) + " of " + std::to_string(alone.out.size()) + " bytes");
  memory_job job;
  start_memory_job(job, settings, pages);
  job.printer.budget = k;
  push_to_end(job.pusher);

  EXPECT_TRUE(same_bytes(alone.out.substr(0, k), job.printer.taken));
  const expected_failure expected = failure_at(alone, items, k);
  EXPECT_EQ(expected.result, job.pusher.result);
  ASSERT_TRUE(job.pusher.failed);
  EXPECT_EQ(expected.call, job.pusher.failure.call);
  EXPECT_EQ(expected.page_index, job.pusher.failure.page_index);
  if (expected.call == CALL_PUSH_LINE) {
    EXPECT_EQ(expected.line, job.pusher.failure.line);
  }
  EXPECT_EQ(expected.result, job.pusher.failure.result);
  EXPECT_EQ(RESULT_EIO, job.pusher.end_job_result);
  EXPECT_TRUE(rest_offered_again(job.printer, k));
  const bool in_exit_packet = settings.exit_packet && k < exit_packet_length;
  const bool reported = std::find(job.log.lines.begin(), job.log.lines.end(),
                                  "ERROR: Can not send cmd. PacketMode...") != job.log.lines.end();
  EXPECT_EQ(in_exit_packet, reported);
}

TEST(failing_printer, a_printer_that_stops_at_any_byte_of_a_small_job) {
  const alone_run alone = print_alone(small_settings(), small_pages());
  ASSERT_EQ(0, alone.result);
  const std::vector<stream_item> items = stream_items(alone.out);
  for (size_t k = 0; k < alone.out.size(); ++k) check_cut_at(small_settings(), small_pages(), alone, items, k);
}

// Every command's first, second and last byte, and the middle of every
// bit image's data.
TEST(failing_printer, a_printer_that_stops_at_a_spread_of_bytes_of_a_bigger_job) {
  job_settings settings = letter_settings(1300, -700);
  settings.exit_packet = true;
  const alone_run alone = print_alone(settings, every_mode_pages());
  ASSERT_EQ(0, alone.result);
  const std::vector<stream_item> items = stream_items(alone.out);
  std::set<size_t> cuts;
  for (const stream_item& item : items) {
    cuts.insert({item.offset, item.offset + 1, item.offset + item.length - 1});
    if (is_bit_image(item)) cuts.insert(item.data_offset + item.data_length / 2);
  }
  ASSERT_GT(cuts.size(), 200u) << "a spread of a few hundred cuts";
  for (size_t k : cuts)
    if (k < alone.out.size()) check_cut_at(settings, every_mode_pages(), alone, items, k);
}

// A printer that takes at most n bytes of every write: each write's rest is
// offered again from the first byte not taken, three offers in all. A job
// all of whose writes fit three offers prints exactly its uncut stream; in
// one with a longer write, everything before that write is taken as it is
// and the write gets its three offers before the job fails.
TEST(failing_printer, a_printer_that_takes_part_of_every_write) {
  struct job_case {
    const char* name;
    job_settings settings;
    std::vector<test_page> pages;
  };
  // A page whose bands hold dots in one or two columns only: no write of
  // its job is longer than six bytes.
  test_page narrow = blank_page(40, 48);
  fill_rect(narrow, 5, 0, 1, 24);
  fill_rect(narrow, 20, 24, 2, 24);
  const job_case jobs[] = {
      {"small_job", small_settings(), small_pages()},
      {"writes_of_at_most_six_bytes", letter_settings(), {narrow}},
  };
  for (const job_case& row : jobs) {
    const alone_run alone = print_alone(row.settings, row.pages);
    ASSERT_EQ(0, alone.result);
    const size_t longest = *std::max_element(alone.pieces.begin(), alone.pieces.end());
    for (size_t n : {1, 2, 3, 5, 9, 27, 61, 200}) {
      SCOPED_TRACE(std::string(row.name) + ", at most " + std::to_string(n) + " bytes a write");
      memory_job job;
      start_memory_job(job, row.settings, row.pages);
      job.printer.most_per_call = n;
      push_to_end(job.pusher);

      // The offers each of the uncut run's writes gets, until one falls short.
      size_t call = 0;
      size_t stream_offset = 0;
      bool fell_short = false;
      for (size_t piece : alone.pieces) {
        size_t taken = 0;
        for (int offer = 0; offer < write_offers && taken < piece; ++offer, ++call) {
          ASSERT_LT(call, job.printer.calls.size());
          const write_call& made = job.printer.calls[call];
          ASSERT_EQ(stream_offset + taken, made.first) << "offer " << offer + 1 << " of a write of " << piece;
          ASSERT_EQ(piece - taken, made.offered) << "offer " << offer + 1 << " of a write of " << piece;
          ASSERT_EQ(alone.out.substr(made.first, made.offered),
                    job.printer.offered.substr(made.offered_at, made.offered));
          taken += made.taken;
        }
        stream_offset += taken;
        if (taken < piece) {
          fell_short = true;
          break;
        }
      }
      const bool fits = longest <= write_offers * n;
      EXPECT_EQ(!fits, fell_short) << "the longest write has " << longest << " bytes";
      if (fits) {
        EXPECT_EQ(0, job.pusher.result);
        EXPECT_TRUE(same_bytes(alone.out, job.printer.taken));
      } else {
        EXPECT_NE(0, job.pusher.result);
        EXPECT_TRUE(same_bytes(alone.out.substr(0, stream_offset), job.printer.taken.substr(0, stream_offset)));
      }
    }
  }
}

}  // namespace

namespace {

// A front end that goes on pushing lines after a band failed to print: the
// band is still full, so every later line of the page fails (5, or the
// band's own failure again where the final band starts), and nothing is
// stored past the band (the sanitizer build would see it).
TEST(failing_printer, lines_after_a_failed_band_are_refused) {
  const test_page page = random_page(40, 96, 11, 0.5);
  memory_printer printer;
  memory_log log;
  job_context job;
  init_job(&job, memory_sink(printer), memory_log_sink(log));
  job.settings = letter_settings();
  ++job.page_count;
  ASSERT_EQ(RESULT_OK, begin_page(&job, {page.width, page.height, page.h_dpi, page.v_dpi, 0}));
  printer.budget = printer.taken.size() + 20;  // the first band's bit image is cut short

  const unsigned stride = picture_stride(page);
  unsigned line = 0;
  int result = RESULT_OK;
  while (line < page.height && result == RESULT_OK) result = push_line(&job, &page.dots[line++ * stride]);
  ASSERT_NE(RESULT_OK, result) << "the first band's print fails";
  ASSERT_LT(line, page.height);
  for (; line < page.height; ++line) {
    SCOPED_TRACE(line);
    EXPECT_NE(RESULT_OK, push_line(&job, &page.dots[line * stride]));
  }
  EXPECT_NE(RESULT_OK, finish_page(&job));
  EXPECT_EQ(RESULT_EIO, end_job(&job));
}

}  // namespace

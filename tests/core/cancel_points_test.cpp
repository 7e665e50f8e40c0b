// A cancel request at every point of a small job: before every line, and
// from inside the printer's write callback at every byte of the stream,
// bit images included. The job must act on it at its next safe point (after
// the whole command being written), every later call must return 125,
// cancel_job must return 125, and the stream must be the uncancelled one up
// to that command, a begun bit image completed with zero bytes, then the
// cancellation tail.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory_job.h"
#include "core/stream_cuts.h"
#include "output/band_assembly.h"
#include "output/printer_commands.h"
#include "support/byte_compare.h"
#include "support/printer_bytes.h"
#include "support/raster_writer.h"

namespace {

// Clears columns 0 to 15 of rows first to end - 1, so their band starts
// with a head position.
void clear_left(test_page& page, unsigned first, unsigned end) {
  for (unsigned y = first; y < end; ++y)
    page.dots[y * picture_stride(page)] = page.dots[y * picture_stride(page) + 1] = 0;
}

// A small page of three bands with dots in each, the middle one starting
// 16 columns in.
test_page three_bands(unsigned h_dpi, unsigned v_dpi, unsigned band, uint32_t seed) {
  test_page page = random_page(60, 3 * band, seed, 0.25, h_dpi, v_dpi, band);
  clear_left(page, band, 2 * band);
  return page;
}

struct page_case {
  const char* name;
  test_page page;
  push_call last_call;  // where a request after the last line is acted on
};

// The pages: three bands at 180 dpi and at 360 x 360 (48-line bands), both
// with dots in every band, so the final band is printed by finish_page; and
// one whose final band is blank, so nothing is left for finish_page and the
// request is acted on at end_page, before the form feed.
std::vector<page_case> pages() {
  test_page blank_end = three_bands(180, 180, 24, 3);
  for (unsigned y = 48; y < 72; ++y)
    for (unsigned x = 0; x < picture_stride(blank_end); ++x) blank_end.dots[y * picture_stride(blank_end) + x] = 0;
  return {
      {"180dpi_24_line_bands", three_bands(180, 180, 24, 1), CALL_FINISH_PAGE},
      {"360dpi_48_line_bands", three_bands(360, 360, 48, 2), CALL_FINISH_PAGE},
      {"180dpi_final_band_blank", blank_end, CALL_END_PAGE},
  };
}

// Where the cancelled stream leaves the uncancelled one when the request
// is acted on in the call whose writes run from byte `from` to next_step:
// nothing more when the call writes nothing or only the form feed (end_page
// acts on a request before it); else after the call's first command, whose
// bit image (if it is one) goes out as zero bytes.
struct cut_point {
  size_t end;
  cut_kind kind;
};

cut_point first_command_from(const std::string& uncut, size_t from, size_t next_step) {
  if (from == next_step) return {from, CUT_WHOLE};  // the call writes nothing
  const std::vector<stream_item> items = stream_items(uncut);
  const stream_item* item = item_at(items, from);
  if (item == nullptr) {
    ADD_FAILURE() << "no command at byte " << from;
    return {from, CUT_WHOLE};
  }
  if (item->kind == ITEM_FORM_FEED) return {from, CUT_WHOLE};
  return {item->offset + item->length, is_bit_image(*item) ? CUT_DATA_ZEROED : CUT_WHOLE};
}

// A request before line k, for every k: 125 from push_line of line k, or
// from the page's last call for k = height; cancel_job's 125; the stream
// cut after the first command line k would write.
TEST(cancel_points, a_request_before_every_line) {
  for (const page_case& row : pages()) {
    SCOPED_TRACE(row.name);
    const alone_run alone = print_alone(letter_settings(), {row.page});
    ASSERT_EQ(0, alone.result);
    // Steps: 0 the exit-packet call, 1 begin_page, 2 + k line k, then
    // finish_page and end_page in one step.
    for (uint32_t k = 0; k <= row.page.height; ++k) {
      SCOPED_TRACE("request before line " + std::to_string(k));
      memory_job job;
      start_memory_job(job, letter_settings(), {row.page});
      for (uint32_t step = 0; step < 2 + k; ++step) ASSERT_TRUE(push_step(job.pusher));
      ASSERT_FALSE(job.pusher.failed);
      request_cancel(&job.job);
      push_to_end(job.pusher);

      EXPECT_EQ(125, job.pusher.result) << "cancel_job's result";
      ASSERT_TRUE(job.pusher.failed);
      EXPECT_EQ(125, job.pusher.failure.result);
      if (k < row.page.height) {
        EXPECT_EQ(CALL_PUSH_LINE, job.pusher.failure.call);
        EXPECT_EQ(k, job.pusher.failure.line);
      } else {
        EXPECT_EQ(row.last_call, job.pusher.failure.call);
      }
      const cut_point cut = first_command_from(alone.out, alone.before_step[2 + k], alone.before_step[3 + k]);
      EXPECT_TRUE(cancelled_at(job.printer.taken, alone.out, cut.end, cut.kind));
      EXPECT_TRUE(cancelled_after_a_command(job.printer.taken, alone.out));
      // The job is over: nothing more is taken, and every call is refused.
      const size_t ended = job.printer.taken.size();
      EXPECT_EQ(RESULT_EINVAL, finish_page(&job.job));
      EXPECT_EQ(ended, job.printer.taken.size());
    }
  }
}

// Where a request made inside the write of byte o is acted on: after the
// command holding o, except that a command without parameters (ESC @,
// ESC P: their only write is not followed by a safe point) is followed by
// the next one; a bit image interrupted before its data has them as zero
// bytes, and one interrupted in its data is followed by its whole data
// length in zero bytes (what the cancellation owed when it was acted on). Requests during the page's form feed and the job's end come when
// requests no longer count: the job ends as it would.
struct expected_cut {
  bool cancelled;
  cut_point cut;
};

expected_cut cut_for_byte(const std::vector<stream_item>& items, size_t o, size_t form_feed_offset) {
  if (o >= form_feed_offset) return {false, {0, CUT_WHOLE}};
  const stream_item* item = item_at(items, o);
  if (item->kind == ITEM_COMMAND && item->command->parameter_bytes == 0) ++item;
  cut_kind kind = CUT_WHOLE;
  if (is_bit_image(*item)) kind = o < item->data_offset ? CUT_DATA_ZEROED : CUT_DATA_OWED;
  return {true, {item->offset + item->length, kind}};
}

// A printer whose write callback asks for the cancellation when it is
// offered byte o, for every byte o of the job's stream: in the set-up, in
// a head position, in the bit-image command's letters, its parameters and
// its column data, in a carriage return, a feed.
TEST(cancel_points, a_request_from_the_printer_at_every_byte) {
  for (const page_case& row : pages()) {
    SCOPED_TRACE(row.name);
    const alone_run alone = print_alone(letter_settings(), {row.page});
    const std::vector<stream_item> items = stream_items(alone.out);
    size_t form_feed_offset = 0;
    for (const stream_item& item : items)
      if (item.kind == ITEM_FORM_FEED) form_feed_offset = item.offset;
    size_t inside_images = 0;
    for (size_t o = 0; o < alone.out.size(); ++o) {
      SCOPED_TRACE("request while byte " + std::to_string(o) + " is written");
      memory_job job;
      start_memory_job(job, letter_settings(), {row.page});
      job.printer.during_write = [&job, o](size_t first, size_t count) {
        if (first <= o && o < first + count) request_cancel(&job.job);
      };
      push_to_end(job.pusher);
      const expected_cut expected = cut_for_byte(items, o, form_feed_offset);
      if (!expected.cancelled) {
        EXPECT_EQ(0, job.pusher.result);
        EXPECT_TRUE(same_bytes(alone.out, job.printer.taken));
        continue;
      }
      EXPECT_EQ(125, job.pusher.result);
      EXPECT_TRUE(cancelled_at(job.printer.taken, alone.out, expected.cut.end, expected.cut.kind));
      EXPECT_TRUE(cancelled_after_a_command(job.printer.taken, alone.out));
      if (is_bit_image(*item_at(items, o))) ++inside_images;
    }
    EXPECT_GT(inside_images, 3 * 60u) << "the requests hit too few bytes of bit images";
  }
}

}  // namespace

namespace {

// A request made while the first page's set-up sends its last command (the
// page format) is acted on at the end of that write: begin_page itself
// says the job is cancelled, and the stream is the whole set-up, then the
// cancellation's tail.
TEST(cancel_points, a_request_in_the_set_ups_last_write_cancels_begin_page) {
  memory_printer printer;
  memory_log log;
  job_context job;
  init_job(&job, memory_sink(printer), memory_log_sink(log));
  job.settings = letter_settings();
  const std::string setup = letter_setup();
  printer.during_write = [&job, &setup](size_t first, size_t count) {
    if (first + count == setup.size()) request_cancel(&job);
  };
  job.page_count = 1;
  EXPECT_EQ(RESULT_CANCELLED, begin_page(&job, page_geometry{64, 48, 180, 180, 24}));
  EXPECT_EQ(RESULT_CANCELLED, cancel_job(&job));
  EXPECT_TRUE(same_bytes(setup + cancel_tail(), printer.taken));
}

}  // namespace

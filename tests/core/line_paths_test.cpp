// line_done's shortcuts (a row added to a band in hand, a blank line fed
// over, a band begun) against line_done_in_full, which takes every line
// through its one general path: two jobs given the same lines, one through
// each, must return the same for every line, leave the same page state
// after it, write the same bytes and say the same messages. The cases
// cover where the shortcuts end: a print shift up or down (lines moved off
// the paper), the final band and its start, a page shorter than its band,
// a printer that stops taking bytes (a band whose print failed stays full),
// a cancel request before a line, and lines handed in past a failure.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memory_job.h"
#include "output/band_assembly.h"
#include "support/raster_writer.h"

namespace {

// What a line left behind: line_done's result and the page state after it.
struct line_trace {
  int result;
  uint32_t lines_in;
  uint32_t band_lines;
  uint32_t pending_feed;
  bool final_band;
  uint32_t lines_fed;
  uint32_t units_sent;
  bool operator==(const line_trace& other) const {
    return result == other.result && lines_in == other.lines_in && band_lines == other.band_lines &&
           pending_feed == other.pending_feed && final_band == other.final_band && lines_fed == other.lines_fed &&
           units_sent == other.units_sent;
  }
};

std::ostream& operator<<(std::ostream& out, const line_trace& t) {
  return out << "{result " << t.result << ", lines_in " << t.lines_in << ", band_lines " << t.band_lines
             << ", pending_feed " << t.pending_feed << ", final_band " << t.final_band << ", fed " << t.lines_fed << "/"
             << t.units_sent << "}";
}

struct job_trace {
  std::vector<int> page_results;  // begin_page, finish_page, end_page of every page, then end_job
  std::vector<line_trace> lines;
  std::string out;
  std::vector<std::string> messages;
};

constexpr uint32_t no_cancel = UINT32_MAX;

// Runs the pages on a memory printer taking budget bytes, every line handed
// in through line_done or line_done_in_full, the lines of a page after a
// failure too; a cancel request is made before line cancel_before (counted
// over the whole job).
job_trace run_lines(const job_settings& settings, const std::vector<test_page>& pages, bool in_full, size_t budget,
                    uint32_t cancel_before) {
  memory_printer printer;
  printer.budget = budget;
  memory_log log;
  job_context job;
  init_job(&job, memory_sink(printer), memory_log_sink(log));
  job.settings = settings;
  job_trace trace;
  uint32_t line_number = 0;
  for (const test_page& page : pages) {
    const int begun = begin_page(&job, geometry_of_page(page));
    trace.page_results.push_back(begun);
    if (begun != 0) break;
    for (unsigned y = 0; y < page.height; ++y, ++line_number) {
      unsigned char* line = next_line(&job);
      if (line == nullptr) break;
      const std::string bytes = page_line(page, y);
      memcpy(line, bytes.data(), bytes.size());
      if (line_number == cancel_before) request_cancel(&job);
      const int result = in_full ? line_done_in_full(&job) : line_done(&job);
      const band_state& band = job.page.band;
      trace.lines.push_back({result, job.page.lines_in, band.band_lines, band.pending_feed, band.final_band,
                             band.fed.lines_fed, band.fed.units_sent});
    }
    trace.page_results.push_back(finish_page(&job));
    trace.page_results.push_back(end_page(&job));
  }
  trace.page_results.push_back(job_cancelled(&job) ? cancel_job(&job) : end_job(&job));
  trace.out = printer.taken;
  trace.messages = log.lines;
  return trace;
}

// A page with blank stretches between dotted ones, its last stretch
// dotted so that the final band holds dots.
test_page striped_page(unsigned width, unsigned height, uint32_t seed, unsigned dpi, unsigned band) {
  test_page page = random_page(width, height, seed, 0.2, dpi, dpi, band);
  const unsigned stride = picture_stride(page);
  for (unsigned y = 0; y < height; ++y)
    if ((y / 13) % 3 == 1) std::fill_n(page.dots.begin() + size_t{y} * stride, stride, 0);
  return page;
}

TEST(line_paths, the_shortcuts_do_what_the_general_path_does) {
  const struct {
    const char* name;
    std::vector<test_page> pages;
  } page_sets[] = {
      {"180dpi_two_pages", {striped_page(120, 131, 1, 180, 24), striped_page(64, 100, 2, 180, 24)}},
      {"360dpi_48_line_bands", {striped_page(200, 301, 3, 360, 48)}},
      {"60dpi_8_line_bands", {striped_page(90, 45, 4, 60, 8)}},
      {"shorter_than_its_band", {striped_page(40, 20, 5, 180, 24)}},
      {"blank", {blank_page(40, 100)}},
  };
  const int32_t v_offsets_um[] = {0, 2000, -2000, 6000, -6000, 100000, -100000};
  const size_t budgets[] = {SIZE_MAX, 40, 300, 2000};
  const uint32_t cancels[] = {no_cancel, 0, 23, 24, 60, 130};
  for (const auto& set : page_sets) {
    for (int32_t v_offset : v_offsets_um) {
      for (size_t budget : budgets) {
        for (uint32_t cancel : cancels) {
          SCOPED_TRACE(std::string(set.name) + ", vertical offset " + std::to_string(v_offset) + " um, budget " +
                       std::to_string(budget) + ", cancel before line " + std::to_string(cancel));
          const job_settings settings = letter_settings(v_offset, 0);
          const job_trace full = run_lines(settings, set.pages, true, budget, cancel);
          const job_trace fast = run_lines(settings, set.pages, false, budget, cancel);
          ASSERT_EQ(full.page_results, fast.page_results);
          ASSERT_EQ(full.lines.size(), fast.lines.size());
          for (size_t i = 0; i < full.lines.size(); ++i) ASSERT_EQ(full.lines[i], fast.lines[i]) << "line " << i;
          EXPECT_EQ(full.out, fast.out);
          EXPECT_EQ(full.messages, fast.messages);
        }
      }
    }
  }
}

}  // namespace

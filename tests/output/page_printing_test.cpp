// Whole filter runs: pages through the built filter, the printer stream
// compared byte for byte with the feeds and bands each page must turn into.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "page_streams.h"
#include "support/byte_compare.h"
#include "support/filter_runner.h"
#include "support/ppd_writer.h"
#include "support/raster_writer.h"

namespace {

// A page of 24-row bands at 180 dpi with a dot on each of the listed lines,
// at a column that differs from line to line so every band shows its lines.
test_page page_with_lines(unsigned height, const std::vector<std::pair<unsigned, unsigned>>& dotted_ranges,
                          unsigned width = 32, unsigned dpi = 180, unsigned row_count = 24) {
  test_page page = blank_page(width, height, dpi, dpi, row_count);
  for (auto [from, to] : dotted_ranges)
    for (unsigned y = from; y < to; ++y) set_dot(page, (y * 5) % width, y);
  return page;
}

// The expected stream of a one-page job.
std::string one_page_job(const test_page& page, const std::vector<page_event>& events) {
  return job_stream({page_body(page, events)});
}

// The end of a job whose page is refused in the page loop: the form feed
// and the reset of the abort path.
const std::string refused_first_page = form_feed() + job_end();

}  // namespace

TEST(page_printing, pages_become_bands_and_feeds) {
  const struct {
    const char* name;
    test_page page;
    std::vector<page_event> events;
  } cases[] = {
      {"all_blank_page", page_with_lines(100, {}), {}},
      {"all_blank_page_shorter_than_a_band", page_with_lines(10, {}), {}},
      {"page_shorter_than_a_band", page_with_lines(10, {{3, 10}}), {paper_feed(3), band(3, 7)}},
      {"height_a_multiple_of_the_band",
       page_with_lines(48, {{0, 48}}),
       {band(0, 24), paper_feed(24), band(24, 24)}},
      {"page_ends_on_a_full_final_band",
       page_with_lines(60, {{0, 60}}),
       {band(0, 24), paper_feed(24), band(24, 12), paper_feed(12), band(36, 24)}},
      {"leading_blank_lines_are_fed_over",
       page_with_lines(48, {{5, 48}}),
       {paper_feed(5), band(5, 19), paper_feed(19), band(24, 24)}},
      {"height_equal_to_the_band_prints_its_blank_top", page_with_lines(24, {{10, 24}}), {band(0, 24)}},
      {"height_equal_to_the_band_all_blank", page_with_lines(24, {}), {}},
      {"blank_stretch_between_bands_and_blank_final_band",
       page_with_lines(200, {{0, 24}, {64, 88}}),
       {band(0, 24), paper_feed(64), band(64, 24)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    filter_run run = run_pages({c.page});
    EXPECT_EQ(0, run.exit_status) << describe(run);
    EXPECT_TRUE(same_bytes(one_page_job(c.page, c.events), run.out));
  }
}

TEST(page_printing, reports_progress_every_128_lines) {
  const struct {
    unsigned height;
    std::vector<std::string> progress;
  } cases[] = {
      {300,
       {"INFO: Printing page 1, 0% complete...", "INFO: Printing page 1, 42% complete...",
        "INFO: Printing page 1, 85% complete..."}},
      {128, {"INFO: Printing page 1, 0% complete..."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.height) + " lines");
    filter_run run = run_pages({page_with_lines(c.height, {{0, c.height}})});
    std::vector<std::string> progress;
    for (const std::string& line : run.err_lines)
      if (line.rfind("INFO: Printing page", 0) == 0) progress.push_back(line);
    EXPECT_EQ(c.progress, progress);
  }
}

TEST(page_printing, a_failed_read_ends_the_page_with_what_was_stored) {
  const struct {
    const char* name;
    test_page page;
    stream_cut cut;
    std::vector<page_event> events;
  } cases[] = {
      {"mid_page", page_with_lines(100, {{0, 100}}), cut_after_lines(0, 30, 2),
       {band(0, 24), paper_feed(24), band(24, 6)}},
      // Lines 76 to 79 of the final band are blank; line 80 is cut inside
      // its dotted first bytes, which therefore never print.
      {"in_a_blank_final_band", page_with_lines(100, {{0, 24}, {80, 81}}), cut_after_lines(0, 80, 2),
       {band(0, 24)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    filter_run run = run_pages({c.page}, "", c.cut);
    EXPECT_EQ(0, run.exit_status) << describe(run);
    EXPECT_TRUE(has_err_line(run, "INFO: Ready to print.")) << run.err;
    EXPECT_TRUE(same_bytes(one_page_job(c.page, c.events), run.out));
  }
}

TEST(page_printing, widths_resolutions_and_speed_choose_what_the_printer_can_take) {
  test_page widest = page_with_lines(24, {{0, 24}}, 8191);
  set_dot(widest, 8190, 23);
  test_page too_wide = page_with_lines(24, {{0, 24}}, 8192);
  test_page no_mode = page_with_lines(24, {{0, 24}}, 32, 72);
  test_page fast = page_with_lines(24, {{0, 24}});

  filter_run run = run_pages({widest});
  EXPECT_EQ(0, run.exit_status) << describe(run);
  EXPECT_TRUE(same_bytes(one_page_job(widest, {band(0, 24)}), run.out));

  // Refused at the page's format check, before the set-up: nothing of the
  // page reaches the printer.
  run = run_pages({too_wide});
  EXPECT_EQ(255, run.exit_status) << describe(run);
  EXPECT_TRUE(has_err_line(run, "ERROR: CUPS data format error.")) << run.err;
  EXPECT_TRUE(same_bytes(refused_first_page, run.out));

  run = run_pages({no_mode});
  EXPECT_EQ(22, run.exit_status) << describe(run);
  EXPECT_TRUE(has_err_line(run, "ERROR: No bit-image mode prints 72x72 dpi in bands of 24 lines; page 1 not printed."))
      << run.err;
  EXPECT_TRUE(same_bytes(refused_first_page, run.out));

  run = run_pages({fast}, "DMSpeed=DmspdHigh");
  EXPECT_EQ(0, run.exit_status) << describe(run);
  EXPECT_TRUE(same_bytes(job_stream({band_bytes(fast, 0, 24, true)}), run.out));
  EXPECT_EQ(0x25, static_cast<unsigned char>(run.out[letter_setup().size() + 2]));
}

// A later page with longer lines or higher bands than the first gets buffers
// to fit and prints exactly as it would as the job's first page.
TEST(page_printing, a_later_larger_page_prints_as_it_would_first) {
  test_page first = page_with_lines(16, {{0, 16}}, 16, 60, 8);
  test_page wider = page_with_lines(100, {{0, 100}}, 300, 60, 8);
  test_page higher_bands = page_with_lines(100, {{0, 100}}, 16, 180, 24);
  test_page both = blank_page(300, 150, 360, 360, 48);
  set_random_dots(both, 7, 0.3);

  // A page's body: its stream as a one-page job, less the set-up, the form
  // feed and the reset.
  auto body_of = [](const test_page& page) {
    filter_run run = run_pages({page});
    EXPECT_EQ(0, run.exit_status) << describe(run);
    const size_t setup_size = letter_setup().size();
    return run.out.substr(setup_size, run.out.size() - setup_size - 4);
  };
  const std::string first_body = body_of(first);
  for (const test_page& later : {wider, higher_bands, both}) {
    SCOPED_TRACE(std::to_string(later.width) + " dots wide, " + std::to_string(later.row_count) + " rows a band");
    filter_run run = run_pages({first, later});
    EXPECT_EQ(0, run.exit_status) << describe(run);
    EXPECT_TRUE(same_bytes(job_stream({first_body, body_of(later)}), run.out));
  }
}

// Pages whose lines the encoder cannot address are refused at the page's
// format check, before the page's set-up.
TEST(page_printing, refuses_pages_the_encoder_cannot_address) {
  const struct {
    const char* name;
    void (*spoil)(test_page&);
  } cases[] = {
      {"8_bits_per_pixel", [](test_page& page) { page.bits_per_pixel = 8; }},
      {"line_longer_than_its_width", [](test_page& page) { page.bytes_per_line = 5; }},
      {"line_shorter_than_its_width", [](test_page& page) { page.bytes_per_line = 3; }},
      {"row_count_0", [](test_page& page) { page.row_count = 0; }},
      {"row_count_65536", [](test_page& page) { page.row_count = 65536; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test_page good = page_with_lines(24, {{0, 24}});
    test_page bad = good;
    c.spoil(bad);

    filter_run run = run_pages({bad});
    EXPECT_EQ(255, run.exit_status) << describe(run);
    EXPECT_TRUE(has_err_line(run, "ERROR: CUPS data format error.")) << run.err;
    EXPECT_TRUE(same_bytes(refused_first_page, run.out));

    run = run_pages({good, bad});
    EXPECT_EQ(255, run.exit_status) << describe(run);
    EXPECT_TRUE(same_bytes(letter_setup() + page_body(good, {band(0, 24)}) + form_feed() + refused_first_page,
                           run.out));
  }
  // The highest band the band state can count is no band any mode prints:
  // refused before anything of the page is sent, blank or not.
  test_page highest = page_with_lines(24, {});
  highest.row_count = 65535;
  filter_run run = run_pages({highest});
  EXPECT_EQ(22, run.exit_status) << describe(run);
  EXPECT_TRUE(same_bytes(refused_first_page, run.out));
}

// The printer reads 1, 3 or 6 bytes a column by mode; a page whose band
// height is another number cannot print its dots, and is refused before its
// blank lines feed any paper, whether it has dots or not.
TEST(page_printing, refuses_a_band_whose_height_is_not_its_modes_dot_count) {
  for (const test_page& page : {page_with_lines(48, {{0, 48}}, 32, 360, 24), page_with_lines(48, {}, 32, 360, 24),
                                page_with_lines(48, {{40, 48}}, 32, 180, 8)}) {
    SCOPED_TRACE(std::to_string(page.v_dpi) + " dpi in bands of " + std::to_string(page.row_count));
    filter_run run = run_pages({page});
    EXPECT_EQ(22, run.exit_status) << describe(run);
    EXPECT_TRUE(same_bytes(refused_first_page, run.out));
    run = run_pages({page_with_lines(24, {{0, 24}}), page});
    EXPECT_EQ(22, run.exit_status) << describe(run);
    EXPECT_TRUE(same_bytes(letter_setup() + page_body(page_with_lines(24, {{0, 24}}), {band(0, 24)}) +
                               form_feed() + refused_first_page,
                           run.out));
  }
}

// At 360 dpi a feed of an odd number of lines is no whole number of 1/180
// inch. Each feed is rounded from the page's top: 51 lines give 26 units,
// the next 51 lines 25 (102 lines are 51 units), then 48 lines 24.
TEST(page_printing, feeds_at_360_dpi_do_not_drift) {
  test_page page = page_with_lines(198, {{0, 48}, {51, 99}, {102, 150}, {150, 198}}, 64, 360, 48);
  filter_run run = run_pages({page});
  EXPECT_EQ(0, run.exit_status) << describe(run);
  EXPECT_TRUE(same_bytes(one_page_job(page, {band(0, 48), paper_feed(26), band(51, 48), paper_feed(25), band(102, 48),
                                              paper_feed(24), band(150, 48)}),
                         run.out));
}

// SIGTERM while the data of a bit image are being written: the command is
// completed with its whole data length in zero bytes, then the padding, the
// form feed and the reset. The band's data (49146 bytes) go out in one
// write_bytes and the set-up and command before them fill less than the
// filter's buffer (on a pipe half what the pipe holds, 2048 bytes), so
// when the 4096-byte pipe is full the filter is inside that write_bytes,
// and stays there until the test reads.
TEST(page_printing, sigterm_during_bit_image_data_completes_the_command_with_zero_bytes) {
  test_page page = blank_page(8191, 48, 360, 360, 48);
  fill_rect(page, 0, 0, 8191, 48);
  run_request request;
  request.ppd_path = write_ppd_file(standard_ppd());
  request.raster_path = scratch_dir() + "/wide.ras";
  write_raster_file(request.raster_path, {page});

  filter_process child;
  child.set_stdout_pipe_size(4096);
  ASSERT_EQ(0, child.start(request));
  ASSERT_EQ(0, child.wait_until_stdout_full());
  ASSERT_EQ(0, child.send_signal(SIGTERM));
  filter_run run = child.wait();

  const size_t data_length = 6 * 8191;
  EXPECT_EQ(0, run.exit_status) << describe(run);
  EXPECT_FALSE(has_err_line(run, "INFO: Ready to print.")) << run.err;
  EXPECT_TRUE(same_bytes(letter_setup() + bit_image(0x48, 8191) + std::string(data_length, '\xFF') +
                             zeros(data_length) + cancel_tail(),
                         run.out));
}

// print_band and feed_lines in the process: the bytes of each band and feed,
// the band state they leave, and what a failing printer stream does to them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "output/band_encoder.h"
#include "output/setup.h"
#include "support/test_job.h"
#include "support/byte_compare.h"
#include "support/fake_printer.h"
#include "support/printer_bytes.h"

namespace {

// A band to print: its page's geometry and its dots.
struct band_input {
  uint32_t width;
  uint32_t row_count;
  uint32_t h_dpi;
  uint32_t v_dpi;
  uint32_t band_lines;
  std::vector<std::pair<uint32_t, uint32_t>> dots;  // (column, row)
};

page_geometry header_for(const band_input& input) {
  return page_geometry{input.width, 0, input.h_dpi, input.v_dpi, input.row_count};
}

// The band's rows: max(band_lines, row_count) of them, with the dots set.
std::vector<unsigned char> rows_for(const band_input& input) {
  const uint32_t stride = (input.width + 7) / 8;
  const uint32_t rows = input.band_lines > input.row_count ? input.band_lines : input.row_count;
  std::vector<unsigned char> buffer(size_t{rows} * stride + 1, 0);
  for (auto [x, r] : input.dots) buffer[size_t{r} * stride + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
  return buffer;
}

// What one print_band call did.
struct band_outcome {
  int result;
  std::string taken;    // bytes the stream accepted
  std::string offered;  // every byte offered to it
  uint32_t pending_feed;
  uint32_t band_lines;
  bool column_buffer_held;  // by the job after print_band
  job_context job;          // after release_job
};

// Prints the band with pending_feed 7 on a stream that takes byte_budget
// bytes, with the given speed setting.
band_outcome print(const band_input& input, const char* speed = "Default",
                   size_t byte_budget = static_cast<size_t>(-1)) {
  const page_geometry header = header_for(input);
  std::vector<unsigned char> rows = rows_for(input);
  band_outcome outcome{};
  init_test_job(&outcome.job);
  outcome.job.settings.high_speed_graphics = strcmp(speed, "DmspdHigh") == 0;
  outcome.pending_feed = 7;
  outcome.band_lines = input.band_lines;
  {
    fake_printer printer;
    printer.byte_budget = byte_budget;
    printer_stream_swap swap(printer);
    outcome.result = print_band(&outcome.job, &header, &outcome.pending_feed, &outcome.band_lines, rows.data());
    outcome.taken = printer.taken;
    outcome.offered = printer.offered;
  }
  outcome.column_buffer_held = outcome.job.column_buffer != nullptr;
  // The column buffer is the job's from band to band, until the job ends.
  release_job(&outcome.job);
  return outcome;
}

// The worked example: 16 x 24 at 180 dpi, dots at (3, 0), (3, 9), (10, 23).
const band_input worked_example = {16, 24, 180, 180, 24, {{3, 0}, {3, 9}, {10, 23}}};
const std::string worked_example_bytes = position(6) +          // 6/360 inch: column 3 at 180 dpi
                                         bit_image(0x27, 8) +    // 8 columns, mode 0x27
                                         bytes({0x80, 0x40, 0x00}) + zeros(18) + bytes({0x00, 0x00, 0x01}) +
                                         carriage_return();

}  // namespace

TEST(print_band, writes_each_band_as_its_bytes_and_hands_its_height_to_the_feed) {
  const struct {
    const char* name;
    band_input input;
    int result;
    std::string expected;
  } cases[] = {
      {"worked_example", worked_example, 0, worked_example_bytes},
      {"first_dotted_column_0_needs_no_position", {16, 24, 180, 180, 24, {{0, 0}}}, 0,
       bit_image(0x27, 1) + bytes({0x80, 0x00, 0x00}) + carriage_return()},
      {"rows_from_band_lines_on_are_not_printed", {16, 24, 180, 180, 5, {{2, 4}, {2, 5}, {9, 20}}}, 0,
       position(4) + bit_image(0x27, 1) + bytes({0x08, 0x00, 0x00}) + carriage_return()},
      {"eight_dot_rows_at_60_dpi", {9, 8, 60, 60, 8, {{4, 0}, {8, 7}}}, 0,
       position(24) + bit_image(0x00, 5) + bytes({0x80, 0x00, 0x00, 0x00, 0x01}) + carriage_return()},
      {"forty_eight_dot_rows_at_360_dpi", {16, 48, 180, 360, 48, {{15, 47}}}, 0,
       position(30) + bit_image(0x47, 1) + zeros(5) + bytes({0x01}) + carriage_return()},
      {"width_8191_is_accepted", {8191, 24, 180, 180, 24, {{8190, 23}}}, 0,
       position(16380) + bit_image(0x27, 1) + bytes({0x00, 0x00, 0x01}) + carriage_return()},
      {"blank_band_writes_only_a_carriage_return", {16, 24, 180, 180, 24, {}}, 0, carriage_return()},
      {"blank_band_needs_no_mode", {16, 24, 72, 72, 24, {}}, 0, carriage_return()},
      {"blank_band_of_4_rows_needs_no_mode", {16, 4, 180, 180, 4, {}}, 0, carriage_return()},
      {"padding_bits_of_the_last_byte_are_no_dots", {9, 24, 180, 180, 1, {{9, 0}, {15, 0}}}, 0, carriage_return()},
      {"width_8192_is_refused_even_blank", {8192, 24, 180, 180, 24, {}}, -1, ""},
      {"no_mode_at_72_x_72_dpi", {16, 24, 72, 72, 24, {{1, 1}}}, 22, ""},
      {"no_mode_at_240_x_180_dpi", {16, 24, 240, 180, 24, {{1, 1}}}, 22, ""},
      {"width_0_allocates_nothing", {0, 24, 180, 180, 24, {}}, 12, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    band_outcome outcome = print(c.input);
    EXPECT_EQ(c.result, outcome.result);
    EXPECT_TRUE(same_bytes(c.expected, outcome.taken));
    const bool handed_over = c.result == 0;
    EXPECT_EQ(handed_over ? c.input.band_lines : 7u, outcome.pending_feed);
    EXPECT_EQ(handed_over ? 0u : c.input.band_lines, outcome.band_lines);
    // Every band the encoder takes on leaves the job its column buffer.
    EXPECT_EQ(c.result != 12 && c.input.width <= max_band_width, outcome.column_buffer_held);
    EXPECT_EQ(nullptr, outcome.job.column_buffer);
    EXPECT_EQ(0u, outcome.job.graphics_length);
  }
}

// The job keeps one column buffer from band to band: a band wider than any
// before it must get a larger one, a narrower band must still print right
// from the larger one.
TEST(print_band, the_column_buffer_grows_for_a_wider_band_and_serves_a_narrower_one) {
  const band_input wide = {8191, 24, 180, 180, 24, {{0, 0}, {8190, 23}}};
  std::string wide_columns = bytes({0x80, 0x00, 0x00}) + zeros(3 * 8189) + bytes({0x00, 0x00, 0x01});
  const std::string wide_bytes = bit_image(0x27, 8191) + wide_columns + carriage_return();
  job_context job = test_job();
  std::string taken;
  for (const band_input* input : {&worked_example, &wide, &worked_example}) {
    const page_geometry header = header_for(*input);
    std::vector<unsigned char> rows = rows_for(*input);
    uint32_t pending_feed = 0;
    uint32_t band_lines = input->band_lines;
    fake_printer printer;
    {
      printer_stream_swap swap(printer);
      EXPECT_EQ(0, print_band(&job, &header, &pending_feed, &band_lines, rows.data()));
    }
    taken += printer.taken;
  }
  EXPECT_TRUE(same_bytes(worked_example_bytes + wide_bytes + worked_example_bytes, taken));
  release_job(&job);
  EXPECT_EQ(nullptr, job.column_buffer);
}

// The printer reads dots_per_column / 8 bytes per column in each mode; a band
// of another height would desynchronise it for the rest of the page.
TEST(print_band, refuses_a_band_with_dots_whose_height_is_not_its_modes_dot_count) {
  const struct {
    const char* name;
    band_input input;
  } cases[] = {
      {"4_rows_at_180_dpi", {16, 4, 180, 180, 4, {{3, 0}}}},
      {"16_rows_at_180_dpi", {16, 16, 180, 180, 16, {{3, 0}}}},
      {"8_rows_at_180_dpi", {16, 8, 180, 180, 8, {{3, 0}}}},
      {"24_rows_at_360_dpi", {16, 24, 360, 360, 24, {{3, 0}}}},
      {"24_rows_at_60_dpi", {16, 24, 60, 60, 24, {{3, 0}}}},
      {"48_rows_at_180_dpi_with_few_lines", {16, 48, 180, 180, 3, {{3, 0}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    band_outcome outcome = print(c.input);
    EXPECT_EQ(22, outcome.result);
    EXPECT_EQ("", hex(outcome.offered));
    EXPECT_EQ(7u, outcome.pending_feed);
    EXPECT_EQ(c.input.band_lines, outcome.band_lines);
    EXPECT_EQ(nullptr, outcome.job.column_buffer);
  }
}

TEST(print_band, picks_the_mode_of_the_resolution_pair_and_the_speed_setting) {
  for (size_t i = 0; i < reference_mode_count; ++i) {
    const reference_mode& m = reference_modes[i];
    SCOPED_TRACE(std::to_string(m.horizontal_dpi) + " x " + std::to_string(m.vertical_dpi) + " dpi");
    const uint32_t dots = m.dots_per_column;
    const band_input input = {8, dots, m.horizontal_dpi, m.vertical_dpi, dots, {{0, 0}}};
    const std::string column = bytes({0x80}) + zeros(dots / 8 - 1) + carriage_return();
    EXPECT_TRUE(same_bytes(bit_image(m.mode, 1) + column, print(input).taken));
    EXPECT_TRUE(same_bytes(bit_image(m.high_speed_mode, 1) + column, print(input, "DmspdHigh").taken));
    // Only the whole name selects high speed.
    EXPECT_TRUE(same_bytes(bit_image(m.mode, 1) + column, print(input, "DmspdHighX").taken));
  }
}

TEST(print_band, a_failing_bit_image_returns_minus_1_without_carriage_return_and_keeps_the_band) {
  // The stream fails at once, inside the position, inside the command, and
  // inside the data: every piece is still offered (a refused one three
  // times), the carriage return never.
  struct {
    size_t budget;
    size_t position_offers;  // offers of ESC $
    size_t image_offers;     // offers of ESC *
  } cases[] = {{0, 3, 3}, {2, 1, 3}, {7, 1, 1}, {12, 1, 1}};
  for (const auto& c : cases) {
    const size_t budget = c.budget;
    SCOPED_TRACE("stream takes " + std::to_string(budget) + " bytes");
    band_outcome outcome = print(worked_example, "Default", budget);
    EXPECT_EQ(-1, outcome.result);
    EXPECT_TRUE(same_bytes(worked_example_bytes.substr(0, budget), outcome.taken));
    EXPECT_EQ(c.position_offers, count_of(outcome.offered, position_command()));
    EXPECT_EQ(c.image_offers, count_of(outcome.offered, bit_image_command()));
    EXPECT_NE(carriage_return().back(), outcome.offered.back());
    EXPECT_EQ(7u, outcome.pending_feed);
    EXPECT_EQ(24u, outcome.band_lines);
    EXPECT_EQ(0u, outcome.job.graphics_length);
    EXPECT_EQ(nullptr, outcome.job.column_buffer);
  }
}

TEST(print_band, a_failing_carriage_return_returns_5_after_the_hand_over) {
  band_outcome outcome = print(worked_example, "Default", worked_example_bytes.size() - 1);
  EXPECT_EQ(5, outcome.result);
  EXPECT_TRUE(same_bytes(worked_example_bytes.substr(0, worked_example_bytes.size() - 1), outcome.taken));
  EXPECT_EQ(24u, outcome.pending_feed);
  EXPECT_EQ(0u, outcome.band_lines);
}

TEST(print_band, refuses_missing_arguments_and_an_empty_band) {
  page_geometry header = header_for(worked_example);
  std::vector<unsigned char> rows = rows_for(worked_example);
  job_context job = test_job();
  uint32_t pending_feed = 7;
  uint32_t band_lines = 24;
  uint32_t no_lines = 0;
  fake_printer printer;
  printer_stream_swap swap(printer);
  EXPECT_EQ(22, print_band(nullptr, &header, &pending_feed, &band_lines, rows.data()));
  EXPECT_EQ(22, print_band(&job, nullptr, &pending_feed, &band_lines, rows.data()));
  EXPECT_EQ(22, print_band(&job, &header, nullptr, &band_lines, rows.data()));
  EXPECT_EQ(22, print_band(&job, &header, &pending_feed, nullptr, rows.data()));
  EXPECT_EQ(22, print_band(&job, &header, &pending_feed, &band_lines, nullptr));
  EXPECT_EQ(22, print_band(&job, &header, &pending_feed, &no_lines, rows.data()));
  EXPECT_EQ("", hex(printer.offered));
  EXPECT_EQ(7u, pending_feed);
  EXPECT_EQ(24u, band_lines);
}

namespace {

// Feeds each pending count in turn on one page; returns all bytes written.
std::string feed_page(uint32_t v_dpi, const std::vector<uint32_t>& pending_counts) {
  page_geometry header{0, 0, 180, v_dpi, 0};
  job_context job = test_job();
  page_feed fed{};
  fake_printer printer;
  printer_stream_swap swap(printer);
  for (uint32_t count : pending_counts) {
    uint32_t pending_feed = count;
    EXPECT_EQ(0, feed_lines(&job, &header, &pending_feed, &fed)) << count << " lines";
    EXPECT_EQ(0u, pending_feed);
  }
  return printer.taken;
}

}  // namespace

TEST(feed_lines, feeds_the_pending_lines_in_steps_of_at_most_255_units) {
  const struct {
    const char* name;
    uint32_t v_dpi;
    std::vector<uint32_t> pending_counts;
    std::string expected;
  } cases[] = {
      {"24_lines_at_180_dpi", 180, {24}, feed(0x18)},
      {"300_lines_at_180_dpi", 180, {300}, feed(0xFF) + feed(0x2D)},
      {"255_lines_one_command", 180, {255}, feed(0xFF)},
      {"510_lines_two_commands", 180, {510}, feed(0xFF) + feed(0xFF)},
      {"8_lines_at_60_dpi", 60, {8}, feed(0x18)},
      {"30_lines_at_360_dpi", 360, {30}, feed(0x0F)},
      {"1_line_at_360_dpi_rounds_up", 360, {1}, feed(0x01)},
      {"3_lines_at_360_dpi_round_up", 360, {3}, feed(0x02)},
      {"1_line_at_720_dpi_is_no_feed", 720, {1}, ""},
      // Rounding is done from the page's top: what one feed rounded up the
      // next gives back, so the paper never drifts.
      {"3_and_3_lines_at_360_dpi", 360, {3, 3}, feed(0x02) + feed(0x01)},
      {"single_lines_at_360_dpi", 360, {1, 1, 1, 1}, feed(0x01) + feed(0x01)},
      {"two_single_lines_at_720_dpi", 720, {1, 1}, feed(0x01)},
      {"unchanged_at_180_dpi", 180, {5, 7}, feed(0x05) + feed(0x07)},
      {"unchanged_at_60_dpi", 60, {5, 7}, feed(0x0F) + feed(0x15)},
      // 32-bit counts: no wrap at 65535 lines or units.
      {"70000_lines_at_180_dpi", 180, {70000}, repeat(feed(0xFF), 274) + feed(130)},
      {"30000_lines_at_60_dpi", 60, {30000}, repeat(feed(0xFF), 352) + feed(240)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(same_bytes(c.expected, feed_page(c.v_dpi, c.pending_counts)));
  }
}

TEST(feed_lines, refuses_missing_arguments_and_nothing_pending) {
  page_geometry header{0, 0, 0, 180, 0};
  job_context job = test_job();
  page_feed fed{};
  uint32_t pending_feed = 0;
  uint32_t some = 3;
  fake_printer printer;
  printer_stream_swap swap(printer);
  EXPECT_EQ(22, feed_lines(&job, &header, &pending_feed, &fed));
  EXPECT_EQ(22, feed_lines(nullptr, &header, &some, &fed));
  EXPECT_EQ(22, feed_lines(&job, nullptr, &some, &fed));
  EXPECT_EQ(22, feed_lines(&job, &header, nullptr, &fed));
  EXPECT_EQ(22, feed_lines(&job, &header, &some, nullptr));
  EXPECT_EQ(3u, some);
  EXPECT_EQ("", hex(printer.offered));
}

TEST(feed_lines, a_failing_stream_still_gets_every_command_and_the_feed_is_spent) {
  page_geometry header{0, 0, 0, 180, 0};
  job_context job = test_job();
  page_feed fed{};
  uint32_t pending_feed = 300;
  fake_printer printer;
  printer.byte_budget = 0;
  printer_stream_swap swap(printer);
  EXPECT_EQ(5, feed_lines(&job, &header, &pending_feed, &fed));
  EXPECT_EQ(0u, pending_feed);
  EXPECT_EQ(2u * 3, count_of(printer.offered, feed_command()));  // both feeds, each refused three times
}

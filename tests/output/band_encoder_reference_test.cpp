// The fast encoder (word-wide span search, 8 x 8 block transposition)
// against the pixel-by-pixel reference, on random bands of every mode,
// width, fill and band_lines, with and without a horizontal print shift.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>
#include <vector>

#include "output/band_encoder.h"
#include "output/setup.h"
#include "reference_encoder.h"
#include "support/test_job.h"
#include "support/byte_compare.h"
#include "support/fake_printer.h"
#include "support/printer_bytes.h"

namespace {

// One random band and everything print_band is given with it.
struct random_band {
  uint32_t width;
  uint32_t row_count;
  uint32_t band_lines;
  int32_t h_shift;
  bool high_speed;
  std::vector<unsigned char> rows;  // max(band_lines, row_count) rows at the stride
};

// Dots where the fill asks; rows beyond band_lines and the padding bits of
// each row's last byte get random garbage, which must never be printed.
random_band make_band(std::mt19937& random, uint32_t width, uint32_t row_count) {
  random_band band;
  band.width = width;
  band.row_count = row_count;
  const uint32_t pick = random() % 8;
  band.band_lines = pick == 0 ? 1 : pick == 1 ? row_count : pick == 2 ? row_count + 1 + random() % 9
                                                                      : 1 + random() % row_count;
  band.h_shift = random() % 3 != 0 ? 0 : static_cast<int32_t>(random() % (2 * width + 5)) - static_cast<int32_t>(width + 2);
  band.high_speed = random() % 2 == 0;

  const uint32_t stride = (width + 7) / 8;
  const uint32_t stored = band.band_lines > row_count ? band.band_lines : row_count;
  band.rows.assign(size_t{stored} * stride, 0);
  std::uniform_int_distribution<uint32_t> byte(0, 255);
  const uint32_t fill = random() % 6;
  const uint32_t readable = band.band_lines < row_count ? band.band_lines : row_count;
  auto set = [&](uint32_t x, uint32_t r) { band.rows[size_t{r} * stride + x / 8] |= 0x80 >> (x % 8); };
  if (fill == 1 || fill == 2) {  // one or two lone dots
    for (uint32_t i = 0; i < fill; ++i) set(random() % width, random() % readable);
  } else if (fill >= 3) {  // sparse, half, nearly full
    const double density = fill == 3 ? 0.01 : fill == 4 ? 0.5 : 0.97;
    std::bernoulli_distribution dot(density);
    for (uint32_t r = 0; r < readable; ++r)
      for (uint32_t x = 0; x < width; ++x)
        if (dot(random)) set(x, r);
  }
  for (uint32_t r = readable; r < stored; ++r)
    for (uint32_t i = 0; i < stride; ++i) band.rows[size_t{r} * stride + i] = static_cast<unsigned char>(byte(random));
  if (width % 8 != 0)
    for (uint32_t r = 0; r < stored; ++r)
      band.rows[size_t{r} * stride + stride - 1] |= static_cast<unsigned char>(byte(random) & (0xFF >> (width % 8)));
  return band;
}

std::string describe(const random_band& band, const reference_mode& mode) {
  std::ostringstream text;
  text << mode.horizontal_dpi << "x" << mode.vertical_dpi << " dpi, width " << band.width << ", row count "
       << band.row_count << ", band_lines " << band.band_lines << ", h_shift " << band.h_shift
       << (band.high_speed ? ", high speed" : "");
  return text.str();
}

}  // namespace

TEST(band_encoder_reference, random_bands_match_the_pixel_reference) {
  std::mt19937 random(20261218);
  const uint32_t widths[] = {1, 2, 7, 8, 9, 15, 16, 17, 31, 63, 64, 65, 71, 72, 127, 129, 200, 1001, 3061, 8184, 8191};
  int bands_with_dots = 0;
  for (size_t m = 0; m < reference_mode_count; ++m) {
    const reference_mode& mode = reference_modes[m];
    for (uint32_t width : widths) {
      const int trials = width > 3000 ? 6 : 100;
      for (int trial = 0; trial < trials; ++trial) {
        // Now and then a band height that is not the mode's: it must be
        // refused exactly when it has dots.
        const uint32_t wrong_heights[] = {4, 8, 16, 24, 48};
        const uint32_t row_count = random() % 8 != 0 ? mode.dots_per_column : wrong_heights[random() % 5];
        random_band band = make_band(random, width, row_count);
        SCOPED_TRACE(describe(band, mode));

        const page_geometry header{width, 0, mode.horizontal_dpi, mode.vertical_dpi, row_count};
        job_context job = test_job();
        job.settings.high_speed_graphics = band.high_speed;
        job.h_shift = band.h_shift;

        const reference_band expected =
            reference_print_band(band.rows.data(), width, row_count, band.band_lines, mode.horizontal_dpi,
                                 mode.vertical_dpi, band.high_speed, band.h_shift);
        uint32_t pending_feed = 5;
        uint32_t band_lines = band.band_lines;
        int result;
        std::string written;
        {
          fake_printer printer;
          printer_stream_swap swap(printer);
          result = print_band(&job, &header, &pending_feed, &band_lines, band.rows.data());
          written = printer.taken;
        }
        ASSERT_EQ(expected.result, result);
        ASSERT_TRUE(same_bytes(expected.bytes, written));
        EXPECT_EQ(result == 0 ? band.band_lines : 5u, pending_feed);
        EXPECT_EQ(result == 0 ? 0u : band.band_lines, band_lines);
        release_job(&job);  // the column buffer is the job's until it ends
        EXPECT_EQ(nullptr, job.column_buffer);
        EXPECT_EQ(0u, job.graphics_length);
        if (expected.bytes.size() > 1) ++bands_with_dots;
      }
    }
  }
  // The draw must have produced real bit images, not only blank bands.
  EXPECT_GT(bands_with_dots, 1000);
}

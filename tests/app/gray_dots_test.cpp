// Gray raster lines into the printer's dot lines: the threshold at half
// dark for both gray polarities, the ordered dither's share and spread of
// dots, the OR reduction against a pixel-by-pixel reference, the lines a
// page returns, and the arguments begin refuses.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "gray_dots.h"
#include "results.h"

namespace {

// A page of 8-bit gray as the app hands it over, padding included.
struct gray_raster {
  gray_page page;
  std::vector<unsigned char> bytes;  // height lines of bytes_per_line bytes
};

// Dots as a grid, [y][x]; true is a dot.
using dot_grid = std::vector<std::vector<bool>>;

// The gray value of a darkness (0 white, 255 black) in the page's polarity.
unsigned char value_of(const gray_page& page, unsigned darkness) {
  return static_cast<unsigned char>(page.black_is_high ? darkness : 255 - darkness);
}

// A page whose pixels have the darkness darkness_at(x, y); the padding past
// the width is full black, so a conversion that reads it prints dots.
template <typename darkness_function>
gray_raster raster_of(uint32_t width, uint32_t height, uint32_t padding, bool black_is_high,
                      darkness_function darkness_at) {
  gray_raster raster{{width, height, width + padding, black_is_high}, {}};
  raster.bytes.assign(size_t{height} * raster.page.bytes_per_line, value_of(raster.page, 255));
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x)
      raster.bytes[size_t{y} * raster.page.bytes_per_line + x] = value_of(raster.page, darkness_at(x, y));
  return raster;
}

// A page of one flat darkness.
gray_raster flat_raster(uint32_t width, uint32_t height, bool black_is_high, unsigned darkness) {
  return raster_of(width, height, 0, black_is_high, [darkness](uint32_t, uint32_t) { return darkness; });
}

// What a conversion returned: each output line, and after how many source
// lines it came back.
struct conversion {
  std::vector<std::vector<unsigned char>> lines;
  std::vector<uint32_t> source_lines_in;
};

// Converts the whole page, then offers three more lines, which must all be
// refused.
conversion convert(const gray_raster& raster, uint32_t x_factor, uint32_t y_factor, dot_method method) {
  conversion result;
  gray_dots dots;
  EXPECT_EQ(RESULT_OK, begin_gray_dots(&dots, raster.page, x_factor, y_factor, method));
  const size_t stride = raster.page.bytes_per_line;
  for (uint32_t y = 0; y < raster.page.height; ++y) {
    const unsigned char* line = add_gray_line(&dots, raster.bytes.data() + y * stride);
    if (line == nullptr) continue;
    result.lines.emplace_back(line, line + out_line_bytes(dots));
    result.source_lines_in.push_back(y + 1);
  }
  for (int extra = 0; extra < 3; ++extra)
    EXPECT_EQ(nullptr, add_gray_line(&dots, raster.bytes.data())) << "a line after the page's last";
  EXPECT_EQ(raster.page.height, dots.lines_in);
  end_gray_dots(&dots);
  return result;
}

// The threshold, pixel by pixel: a dot where the pixel is at least half dark.
dot_grid threshold_dots(const gray_raster& raster) {
  dot_grid grid(raster.page.height, std::vector<bool>(raster.page.width));
  for (uint32_t y = 0; y < raster.page.height; ++y)
    for (uint32_t x = 0; x < raster.page.width; ++x) {
      unsigned char value = raster.bytes[size_t{y} * raster.page.bytes_per_line + x];
      unsigned darkness = raster.page.black_is_high ? value : 255u - value;
      grid[y][x] = darkness >= 128;
    }
  return grid;
}

// The reduction, dot by dot: an output dot wherever one of the pixels of its
// x_factor by y_factor group (cut short at the right and bottom) is a dot.
dot_grid reduced(const dot_grid& grid, uint32_t x_factor, uint32_t y_factor) {
  const size_t height = grid.size(), width = grid.empty() ? 0 : grid[0].size();
  dot_grid out((height + y_factor - 1) / y_factor, std::vector<bool>((width + x_factor - 1) / x_factor));
  for (size_t y = 0; y < height; ++y)
    for (size_t x = 0; x < width; ++x)
      if (grid[y][x]) out[y / y_factor][x / x_factor] = true;
  return out;
}

// Dots as the printer's lines: dot x in bit 0x80 >> (x % 8), the bits past
// the width zero.
std::vector<std::vector<unsigned char>> packed(const dot_grid& grid) {
  std::vector<std::vector<unsigned char>> lines;
  for (const std::vector<bool>& row : grid) {
    std::vector<unsigned char> line((row.size() + 7) / 8);
    for (size_t x = 0; x < row.size(); ++x)
      if (row[x]) line[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    lines.push_back(line);
  }
  return lines;
}

// The printer's lines as dots, width dots a line.
dot_grid unpacked(const std::vector<std::vector<unsigned char>>& lines, uint32_t width) {
  dot_grid grid;
  for (const std::vector<unsigned char>& line : lines) {
    std::vector<bool> row(width);
    for (uint32_t x = 0; x < width; ++x) row[x] = x / 8 < line.size() && (line[x / 8] & (0x80 >> (x % 8))) != 0;
    grid.push_back(row);
  }
  return grid;
}

// Dots in the square of side cells at (left, top).
unsigned dots_in(const dot_grid& grid, uint32_t left, uint32_t top, uint32_t side) {
  unsigned count = 0;
  for (uint32_t y = top; y < top + side; ++y)
    for (uint32_t x = left; x < left + side; ++x) count += grid[y][x];
  return count;
}

// A page of random darkness that lands near the threshold: mostly light
// (0, 60, 127), one pixel in dark_one_in dark (128, 200, 255), so that
// reduced groups come out both dotted and blank.
gray_raster sparse_random_raster(uint32_t width, uint32_t height, uint32_t padding, bool black_is_high,
                                 uint32_t dark_one_in, uint32_t seed) {
  std::mt19937 random(seed);
  const unsigned light[] = {0, 60, 127}, dark[] = {128, 200, 255};
  return raster_of(width, height, padding, black_is_high, [&](uint32_t, uint32_t) {
    unsigned pick = random() % 3;
    return random() % dark_one_in == 0 ? dark[pick] : light[pick];
  });
}

struct threshold_case {
  const char* name;
  bool black_is_high;
  unsigned char value;
  bool dot;
};

// The threshold sits between 127 and 128 of darkness, in both polarities,
// on the byte-at-a-time path, its tail and the reduced path.
TEST(gray_threshold, a_dot_from_half_dark) {
  const threshold_case cases[] = {
      {"K: 128 is half dark, a dot", true, 128, true},
      {"K: 127 is not", true, 127, false},
      {"K: 255 is black", true, 255, true},
      {"K: 0 is white", true, 0, false},
      {"sGray: 127 is 128 dark, a dot", false, 127, true},
      {"sGray: 128 is 127 dark, none", false, 128, false},
      {"sGray: 0 is black", false, 0, true},
      {"sGray: 255 is white", false, 255, false},
  };
  for (const threshold_case& c : cases) {
    SCOPED_TRACE(c.name);
    // 21 pixels: two whole output bytes and a tail of five.
    gray_raster raster{{21, 2, 21, c.black_is_high}, std::vector<unsigned char>(42, c.value)};
    for (uint32_t x_factor : {1u, 2u}) {
      SCOPED_TRACE(x_factor);
      dot_grid expected(2, std::vector<bool>((21 + x_factor - 1) / x_factor, c.dot));
      EXPECT_EQ(packed(expected), convert(raster, x_factor, 1, DOTS_THRESHOLD).lines);
    }
  }
}

struct reduction_case {
  const char* name;
  uint32_t width, height, padding;  // pixels, lines, bytes past the width in each line
  uint32_t x_factor, y_factor;
  uint32_t dark_one_in;  // pixels per dark one, on average
};

// Threshold and reduction against the pixel-by-pixel reference on sparse
// random pages, in both polarities: every output byte, the trailing bits of
// the last one, and the source line after which each output line comes.
TEST(gray_reduction, matches_the_pixel_reference) {
  const reduction_case cases[] = {
      {"one to one, width a multiple of 8", 64, 6, 0, 1, 1, 8},
      {"one to one, width 21 ends in a partial byte", 21, 4, 0, 1, 1, 8},
      {"one pixel wide", 1, 3, 0, 1, 1, 2},
      {"padding past the width is not read", 13, 5, 7, 1, 1, 8},
      {"width 10 by 3 and height 5 by 2: partial groups at the right and the bottom", 10, 5, 0, 3, 2, 8},
      {"factor 2 both ways on even sizes", 48, 8, 0, 2, 2, 8},
      {"factors beyond the page: one dot of everything", 5, 3, 4, 8, 7, 8},
      {"1 across, 3 down, padded", 30, 10, 2, 1, 3, 8},
      {"3 across, 1 down, padded", 70, 4, 5, 3, 1, 8},
      {"a wide line halved across", 613, 9, 3, 2, 1, 8},
      {"4 by 4 with a 1-pixel group at the right", 33, 17, 0, 4, 4, 16},
      {"7 across", 131, 6, 1, 7, 2, 40},
      {"8 across, the most that one output byte reads at once", 131, 6, 1, 8, 1, 40},
      {"9 across, a group at a time", 131, 6, 1, 9, 1, 40},
      {"60 across, groups wider than one 64-bit read", 250, 6, 2, 60, 1, 300},
  };
  uint32_t seed = 1;
  for (const reduction_case& c : cases) {
    for (bool black_is_high : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.name << (black_is_high ? ", K" : ", sGray"));
      gray_raster raster = sparse_random_raster(c.width, c.height, c.padding, black_is_high, c.dark_one_in, seed++);
      conversion got = convert(raster, c.x_factor, c.y_factor, DOTS_THRESHOLD);
      EXPECT_EQ(packed(reduced(threshold_dots(raster), c.x_factor, c.y_factor)), got.lines);
      std::vector<uint32_t> expected_in;
      for (uint32_t in = c.y_factor; expected_in.size() < (c.height + c.y_factor - 1) / c.y_factor; in += c.y_factor)
        expected_in.push_back(in < c.height ? in : c.height);
      EXPECT_EQ(expected_in, got.source_lines_in);
    }
  }
}

// One black pixel, at every position of a line, prints the one dot of its
// group, whatever the factor: the groups that share a 64-bit read, the
// factors read a group at a time, and those wider than one read.
TEST(gray_reduction, one_black_pixel_prints_its_group_from_every_position) {
  for (uint32_t x_factor : {1u, 2u, 3u, 7u, 8u, 9u, 57u, 58u, 64u, 65u, 130u}) {
    const uint32_t width = 2 * x_factor + 19;
    for (uint32_t black = 0; black < width; ++black) {
      SCOPED_TRACE(testing::Message() << "factor " << x_factor << ", pixel " << black);
      gray_raster raster = raster_of(width, 1, 0, false, [black](uint32_t x, uint32_t) { return x == black ? 255u : 0u; });
      dot_grid expected(1, std::vector<bool>((width + x_factor - 1) / x_factor));
      expected[0][black / x_factor] = true;
      ASSERT_EQ(packed(expected), convert(raster, x_factor, 1, DOTS_THRESHOLD).lines);
    }
  }
}

struct thin_mark_case {
  const char* name;
  std::vector<std::pair<uint32_t, uint32_t>> pixels;  // (x, y), black
  std::vector<std::pair<uint32_t, uint32_t>> dots;    // (x, y) of the 4 x 3 output
};

// On a 10 x 5 page reduced by 3 across and 2 down, single black pixels,
// one-pixel lines and the partial groups at the edges each still print.
TEST(gray_reduction, thin_marks_and_edge_groups_survive) {
  const thin_mark_case cases[] = {
      {"a vertical hairline in the last column of the second group", {{5, 0}, {5, 1}, {5, 2}, {5, 3}, {5, 4}},
       {{1, 0}, {1, 1}, {1, 2}}},
      {"a horizontal hairline in the second line of the first group",
       {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}},
       {{0, 0}, {1, 0}, {2, 0}, {3, 0}}},
      {"the one-pixel group at the right edge", {{9, 2}}, {{3, 1}}},
      {"the one-line group at the bottom", {{4, 4}}, {{1, 2}}},
      {"the corner pixel, in both partial groups", {{9, 4}}, {{3, 2}}},
  };
  for (const thin_mark_case& c : cases) {
    SCOPED_TRACE(c.name);
    gray_raster raster = raster_of(10, 5, 0, false, [&](uint32_t x, uint32_t y) {
      for (const auto& pixel : c.pixels)
        if (pixel.first == x && pixel.second == y) return 255u;
      return 0u;
    });
    dot_grid expected(3, std::vector<bool>(4));
    for (const auto& dot : c.dots) expected[dot.second][dot.first] = true;
    EXPECT_EQ(packed(expected), convert(raster, 3, 2, DOTS_THRESHOLD).lines);
  }
}

// Every flat darkness d prints d dots of each 16 x 16 tile (all 256 at full
// black), in both polarities: none on white, all on black, and the same
// pattern in every tile of a page that does not end on a tile.
TEST(gray_dither, flat_gray_prints_its_share_of_every_tile) {
  for (bool black_is_high : {true, false})
    for (unsigned darkness = 0; darkness <= 255; ++darkness) {
      SCOPED_TRACE(testing::Message() << "darkness " << darkness << (black_is_high ? ", K" : ", sGray"));
      const uint32_t width = 45, height = 35;
      std::vector<std::vector<unsigned char>> lines =
          convert(flat_raster(width, height, black_is_high, darkness), 1, 1, DOTS_DITHER).lines;
      dot_grid grid = unpacked(lines, width);
      EXPECT_EQ(packed(grid), lines) << "bits past the width";
      const unsigned share = darkness == 255 ? 256 : darkness;
      for (uint32_t top : {0u, 16u})
        for (uint32_t left : {0u, 16u}) EXPECT_EQ(share, dots_in(grid, left, top, 16)) << left << ", " << top;
      for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) ASSERT_EQ(grid[y % 16][x % 16], grid[y][x]) << x << ", " << y;
    }
}

// Each step darker adds dots and removes none, so a gray ramp has no
// reversals.
TEST(gray_dither, a_darker_gray_keeps_every_dot_of_a_lighter_one) {
  dot_grid lighter = unpacked(convert(flat_raster(16, 16, true, 0), 1, 1, DOTS_DITHER).lines, 16);
  for (unsigned darkness = 1; darkness <= 255; ++darkness) {
    dot_grid darker = unpacked(convert(flat_raster(16, 16, true, darkness), 1, 1, DOTS_DITHER).lines, 16);
    for (uint32_t y = 0; y < 16; ++y)
      for (uint32_t x = 0; x < 16; ++x)
        ASSERT_TRUE(!lighter[y][x] || darker[y][x]) << "darkness " << darkness << " at " << x << ", " << y;
    lighter = darker;
  }
}

struct spread_case {
  unsigned darkness;
  uint32_t block;      // side of the aligned blocks, pixels
  unsigned per_block;  // dots in each
};

// A flat gray's dots are spread evenly: every aligned block holds the same
// count, down to 2 x 2 blocks; half dark is a checkerboard.
TEST(gray_dither, flat_gray_is_spread_evenly) {
  const spread_case cases[] = {{1, 16, 1}, {4, 8, 1},   {16, 4, 1},   {32, 4, 2},
                               {64, 2, 1}, {128, 2, 2}, {192, 2, 3}, {255, 2, 4}};
  for (const spread_case& c : cases) {
    SCOPED_TRACE(testing::Message() << "darkness " << c.darkness);
    dot_grid grid = unpacked(convert(flat_raster(32, 32, false, c.darkness), 1, 1, DOTS_DITHER).lines, 32);
    for (uint32_t top = 0; top < 32; top += c.block)
      for (uint32_t left = 0; left < 32; left += c.block)
        EXPECT_EQ(c.per_block, dots_in(grid, left, top, c.block)) << left << ", " << top;
  }
  dot_grid half = unpacked(convert(flat_raster(32, 32, false, 128), 1, 1, DOTS_DITHER).lines, 32);
  for (uint32_t y = 0; y < 31; ++y)
    for (uint32_t x = 0; x < 31; ++x) {
      EXPECT_NE(half[y][x], half[y][x + 1]) << x << ", " << y;
      EXPECT_NE(half[y][x], half[y + 1][x]) << x << ", " << y;
    }
}

// The dither follows the source pixel's own position: the reduced output is
// the one-to-one output reduced by hand, for any factors.
TEST(gray_dither, does_not_depend_on_the_factors) {
  const std::pair<uint32_t, uint32_t> factors[] = {{2, 2}, {3, 2}, {1, 3}, {4, 1}, {16, 16}, {5, 7}};
  std::mt19937 random(7);
  for (bool black_is_high : {true, false}) {
    gray_raster raster =
        raster_of(77, 41, 3, black_is_high, [&](uint32_t, uint32_t) { return unsigned(random() % 256); });
    dot_grid one_to_one = unpacked(convert(raster, 1, 1, DOTS_DITHER).lines, 77);
    for (const auto& factor : factors) {
      SCOPED_TRACE(testing::Message() << factor.first << " x " << factor.second << (black_is_high ? ", K" : ", sGray"));
      EXPECT_EQ(packed(reduced(one_to_one, factor.first, factor.second)),
                convert(raster, factor.first, factor.second, DOTS_DITHER).lines);
    }
  }
}

struct bad_page_case {
  const char* name;
  gray_page page;
  uint32_t x_factor, y_factor;
};

// begin refuses what it cannot convert with 22, over a record of any
// content, and holds nothing: the record takes no line, and ending it, twice,
// is harmless (the leak checker sees the rest).
TEST(gray_pages, bad_arguments_are_refused_and_hold_nothing) {
  const bad_page_case cases[] = {
      {"x factor 0", {8, 8, 8, true}, 0, 1},
      {"y factor 0", {8, 8, 8, true}, 1, 0},
      {"width 0", {0, 8, 8, true}, 1, 1},
      {"height 0", {8, 0, 8, false}, 1, 1},
      {"line bytes short of the width", {9, 8, 8, false}, 1, 1},
  };
  const unsigned char line[16] = {};
  for (const bad_page_case& c : cases) {
    SCOPED_TRACE(c.name);
    gray_dots dots;
    memset(&dots, 0xA5, sizeof dots);
    EXPECT_EQ(RESULT_EINVAL, begin_gray_dots(&dots, c.page, c.x_factor, c.y_factor, DOTS_THRESHOLD));
    EXPECT_EQ(nullptr, dots.out_line);
    EXPECT_EQ(nullptr, add_gray_line(&dots, line));
    end_gray_dots(&dots);
    end_gray_dots(&dots);
  }
}

// A page ended half-way through a group leaves nothing to the next page
// begun on the same record: its first line is not ORed with the old one,
// and it is counted from its own first line.
TEST(gray_pages, an_ended_page_leaves_nothing_to_the_next) {
  gray_raster black = flat_raster(16, 4, true, 255);
  gray_dots dots;
  ASSERT_EQ(RESULT_OK, begin_gray_dots(&dots, black.page, 1, 2, DOTS_THRESHOLD));
  EXPECT_EQ(nullptr, add_gray_line(&dots, black.bytes.data()));
  end_gray_dots(&dots);
  end_gray_dots(&dots);
  EXPECT_EQ(nullptr, add_gray_line(&dots, black.bytes.data())) << "after the end";

  gray_raster white = flat_raster(12, 2, true, 0);
  ASSERT_EQ(RESULT_OK, begin_gray_dots(&dots, white.page, 1, 2, DOTS_THRESHOLD));
  EXPECT_EQ(nullptr, add_gray_line(&dots, white.bytes.data()));
  const unsigned char* line = add_gray_line(&dots, white.bytes.data() + 12);
  ASSERT_NE(nullptr, line);
  EXPECT_EQ(0, line[0]);
  EXPECT_EQ(0, line[1]);
  EXPECT_EQ(nullptr, add_gray_line(&dots, white.bytes.data()));
  end_gray_dots(&dots);
}

}  // namespace

// The pin-column transposition on each of its paths (word-wide, SSE2,
// AVX2, AVX-512), forced one at a time, against the columns read pixel by pixel: a
// table of band shapes chosen so that every kernel and every way of
// splitting the rows into passes runs (whole chunks, pairs of chunks, the
// padded last chunk, groups of 8, 16, 24 and 32 rows, groups cut short by
// the row count), each with several dot patterns. The column buffer is
// exactly column_buffer_bytes long for the row bytes the span touches, so
// a sanitizer build catches a kernel that writes past it.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "output/band_columns.h"
#include "support/byte_compare.h"

namespace {

// One band shape: its width in dots, the rows that hold lines, the bytes
// per column of its mode, and the span transposed.
struct band_shape {
  const char* name;
  uint32_t width;
  uint32_t row_count;
  uint32_t bytes_per_column;
  uint32_t first_column;
  uint32_t last_column;  // UINT32_MAX: the last column of the line
};

const band_shape shapes[] = {
    {"one dot wide, 8-dot mode", 1, 8, 1, 0, 0},
    {"one row byte, 24-dot mode", 8, 24, 3, 0, 7},
    {"a span inside one row byte", 16, 24, 3, 3, 5},
    {"first byte and a padded chunk, 48-dot mode", 20, 48, 6, 2, UINT32_MAX},
    {"one whole chunk, 48-dot mode", 8 + 128, 48, 6, 0, UINT32_MAX},
    {"two whole chunks (an AVX2 pair), 48-dot mode", 256, 48, 6, 0, UINT32_MAX},
    {"a pair and a byte, 48-dot mode", 8 + 256, 48, 6, 0, UINT32_MAX},
    {"three chunks and a tail, 48-dot mode", 8 + 3 * 128 + 40, 48, 6, 5, UINT32_MAX},
    {"three chunks and a tail, 24-dot mode", 8 + 3 * 128 + 40, 24, 3, 5, UINT32_MAX},
    {"a padded chunk past half a vector, 24-dot mode", 160 + 4, 24, 3, 2, UINT32_MAX},
    {"three chunks and a tail, 8-dot mode", 8 + 3 * 128 + 40, 8, 1, 5, UINT32_MAX},
    {"two whole chunks, 8-dot mode", 256, 8, 1, 0, UINT32_MAX},
    {"two chunks and a tail, 8-dot mode", 256 + 72, 8, 1, 0, UINT32_MAX},
    {"a span cut at both ends inside bytes", 1001, 48, 6, 13, 990},
    {"a 360 dpi text line", 2880, 48, 6, 150, 2750},
    {"a 180 dpi text line", 1440, 24, 3, 75, 1375},
    {"a 60 dpi text line", 480, 8, 1, 25, 458},
    {"the widest line, 48-dot mode", 8191, 48, 6, 0, UINT32_MAX},
    {"48-dot band cut short to 40 rows", 600, 40, 6, 9, UINT32_MAX},
    {"48-dot band cut short to 47 rows", 600, 47, 6, 0, 598},
    {"48-dot band cut short to 17 rows", 600, 17, 6, 0, UINT32_MAX},
    {"24-dot band cut short to 16 rows", 600, 16, 3, 1, UINT32_MAX},
    {"24-dot band cut short to 23 rows", 600, 23, 3, 0, UINT32_MAX},
    {"24-dot band of a single row", 600, 1, 3, 0, UINT32_MAX},
    {"8-dot band cut short to 7 rows", 600, 7, 1, 0, UINT32_MAX},
    {"32 rows in 4 bytes a column", 700, 32, 4, 3, UINT32_MAX},
    {"40 rows in 5 bytes a column", 700, 40, 5, 3, UINT32_MAX},
    {"three groups after four, ending the column", 700, 56, 7, 3, UINT32_MAX},
    {"three groups after four, one byte left", 700, 56, 8, 3, 650},
};

// The dot patterns every shape is drawn with.
enum dot_pattern { pattern_random_half, pattern_sparse, pattern_full, pattern_corners, pattern_columns };
const dot_pattern patterns[] = {pattern_random_half, pattern_sparse, pattern_full, pattern_corners, pattern_columns};
const char* const pattern_names[] = {"half the dots at random", "one dot in a hundred", "every dot",
                                     "a dot at each corner of the span", "every third column"};

// A band of the shape's rows with the pattern's dots. Rows from row_count
// to the column's full height hold random garbage, as stale lines in the
// band buffer do, and so does the padding of each row's last byte: neither
// may reach a column.
std::vector<unsigned char> draw_band(const band_shape& shape, uint32_t last_column, dot_pattern pattern,
                                     std::mt19937& random) {
  const uint32_t stride = (shape.width + 7) / 8;
  const uint32_t stored = 8 * shape.bytes_per_column;
  std::vector<unsigned char> rows(size_t{stored} * stride, 0);
  auto set = [&](uint32_t x, uint32_t r) { rows[size_t{r} * stride + x / 8] |= 0x80 >> (x % 8); };
  std::bernoulli_distribution half(0.5), sparse(0.01);
  for (uint32_t r = 0; r < shape.row_count; ++r)
    for (uint32_t x = 0; x < shape.width; ++x) {
      const bool dot = pattern == pattern_random_half ? half(random)
                       : pattern == pattern_sparse    ? sparse(random)
                       : pattern == pattern_full      ? true
                       : pattern == pattern_columns
                           ? x % 3 == 0
                           : (x == shape.first_column || x == last_column) && (r == 0 || r == shape.row_count - 1);
      if (dot) set(x, r);
    }
  std::uniform_int_distribution<int> byte(0, 255);
  for (uint32_t r = shape.row_count; r < stored; ++r)
    for (uint32_t i = 0; i < stride; ++i) rows[size_t{r} * stride + i] = static_cast<unsigned char>(byte(random));
  if (shape.width % 8 != 0)
    for (uint32_t r = 0; r < stored; ++r)
      rows[size_t{r} * stride + stride - 1] |= static_cast<unsigned char>(byte(random) & (0xFF >> (shape.width % 8)));
  return rows;
}

// The span's columns read pixel by pixel: byte k of a column holds rows 8k
// to 8k + 7, row 8k + j in bit 0x80 >> j; rows from row_count on are no
// dots.
std::string pixel_columns(const std::vector<unsigned char>& rows, const band_shape& shape, uint32_t last_column) {
  const uint32_t stride = (shape.width + 7) / 8;
  std::string columns;
  for (uint32_t x = shape.first_column; x <= last_column; ++x)
    for (uint32_t k = 0; k < shape.bytes_per_column; ++k) {
      unsigned value = 0;
      for (uint32_t j = 0; j < 8; ++j) {
        const uint32_t r = 8 * k + j;
        if (r < shape.row_count && (rows[size_t{r} * stride + x / 8] & (0x80 >> (x % 8))) != 0) value |= 0x80u >> j;
      }
      columns.push_back(static_cast<char>(value));
    }
  return columns;
}

const char* path_name(column_path path) {
  return path == COLUMN_PATH_AVX512 ? "AVX512" : path == COLUMN_PATH_AVX2 ? "AVX2" : path == COLUMN_PATH_SSE2 ? "SSE2" : "words";
}

class column_paths : public testing::TestWithParam<column_path> {};

}  // namespace

TEST_P(column_paths, every_shape_and_pattern_matches_the_pixel_columns) {
  const column_path path = GetParam();
  if (!column_path_available(path)) GTEST_SKIP() << "this build or processor has no " << path_name(path) << " path";
  std::mt19937 random(20261218);
  for (const band_shape& shape : shapes) {
    const uint32_t last_column = shape.last_column == UINT32_MAX ? shape.width - 1 : shape.last_column;
    for (dot_pattern pattern : patterns) {
      std::ostringstream trace;
      trace << shape.name << ", " << pattern_names[pattern] << " (" << path_name(path) << ")";
      SCOPED_TRACE(trace.str());
      const std::vector<unsigned char> rows = draw_band(shape, last_column, pattern, random);
      const uint32_t stride = (shape.width + 7) / 8;
      const band_rows band = {rows.data(), stride, shape.row_count};
      // Exactly what the span may be written into: the row bytes it touches.
      const uint32_t span_row_bytes = last_column / 8 - shape.first_column / 8 + 1;
      std::vector<unsigned char> columns(column_buffer_bytes(span_row_bytes, shape.bytes_per_column), 0xA5);
      transpose_columns_on(path, band, shape.first_column, last_column, shape.bytes_per_column, columns.data());
      const size_t span_bytes = size_t{last_column - shape.first_column + 1} * shape.bytes_per_column;
      const std::string written(
          reinterpret_cast<const char*>(columns.data() + span_start(shape.first_column, shape.bytes_per_column)),
          span_bytes);
      ASSERT_TRUE(same_bytes(pixel_columns(rows, shape, last_column), written));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(pin_columns, column_paths,
                         testing::Values(COLUMN_PATH_WORDS, COLUMN_PATH_SSE2, COLUMN_PATH_AVX2, COLUMN_PATH_AVX512),
                         [](const testing::TestParamInfo<column_path>& info) {
                           return std::string(path_name(info.param));
                         });

// The filter runs the fastest path there is, and on x86 that is never the
// word-wide one: a build that lost its vector kernels fails here.
TEST(pin_columns, the_fastest_available_path_is_the_one_taken) {
  const column_path fastest = fastest_column_path();
  EXPECT_TRUE(column_path_available(fastest));
  if (column_path_available(COLUMN_PATH_AVX512)) {
    EXPECT_EQ(COLUMN_PATH_AVX512, fastest);
  } else if (column_path_available(COLUMN_PATH_AVX2)) {
    EXPECT_EQ(COLUMN_PATH_AVX2, fastest);
  }
#if defined(__x86_64__)
  EXPECT_NE(COLUMN_PATH_WORDS, fastest);
#endif
}

namespace {

// A band for the span search: its width, rows, the dots set, and the
// column range searched.
struct span_case {
  const char* name;
  uint32_t width;
  uint32_t row_count;
  std::vector<std::pair<uint32_t, uint32_t>> dots;  // (column, row)
  uint32_t begin_column;
  uint32_t end_column;
  bool found;
  uint32_t first_column;
  uint32_t last_column;
};

}  // namespace

// The span search merges the rows a stripe of bytes at a time from each end
// inwards (in 16-byte vectors, and with AVX2 where there is one): dots in
// any stripe, at either end of a stripe or of the range, in any row, are
// found, and no bit outside the range counts.
TEST(dotted_span, finds_the_first_and_last_dotted_column_in_the_range) {
  const span_case cases[] = {
      {"a blank band", 8191, 48, {}, 0, 8191, false, 0, 0},
      {"one dot in a middle stripe of the widest line", 8191, 48, {{4000, 17}}, 0, 8191, true, 4000, 4000},
      {"dots in the line's first and last columns", 8191, 24, {{0, 23}, {8190, 0}}, 0, 8191, true, 0, 8190},
      {"dots at the ends of the second stripe", 2880, 48, {{512, 3}, {1023, 40}}, 0, 2880, true, 512, 1023},
      {"dots at the ends of the first stripe from the right",
       2880,
       48,
       {{2880 - 512, 0}, {2879, 47}},
       0,
       2880,
       true,
       2880 - 512,
       2879},
      {"a dot only in the last row", 600, 47, {{300, 46}}, 0, 600, true, 300, 300},
      {"a line narrower than a stripe, dots near both ends",
       480,
       8,
       {{3, 0}, {470, 7}, {200, 4}},
       0,
       480,
       true,
       3,
       470},
      {"a dot in a row past the row count is no dot", 600, 8, {{300, 8}}, 0, 600, false, 0, 0},
      {"dots just outside the range", 600, 8, {{9, 0}, {590, 7}}, 10, 590, false, 0, 0},
      {"dots on the range's first and last columns", 600, 8, {{10, 0}, {589, 7}}, 10, 590, true, 10, 589},
      {"a range inside one byte", 600, 8, {{16, 0}, {18, 1}, {21, 2}}, 17, 21, true, 18, 18},
      {"an empty range", 600, 8, {{16, 0}}, 16, 16, false, 0, 0},
      {"the padding of the last byte is not searched", 9, 8, {{9, 0}, {15, 3}}, 0, 9, false, 0, 0},
  };
  for (column_path path : {COLUMN_PATH_WORDS, COLUMN_PATH_AVX2}) {
    if (!column_path_available(path)) continue;
    for (const span_case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " (" + path_name(path) + ")");
      const uint32_t stride = (c.width + 7) / 8;
      std::vector<unsigned char> rows(size_t{c.row_count + 1} * stride, 0);
      for (auto [x, r] : c.dots) rows[size_t{r} * stride + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
      const band_rows band = {rows.data(), stride, c.row_count};
      uint32_t first = UINT32_MAX, last = UINT32_MAX;
      ASSERT_EQ(c.found, find_dotted_span_on(path, band, c.begin_column, c.end_column, &first, &last));
      if (!c.found) continue;
      EXPECT_EQ(c.first_column, first);
      EXPECT_EQ(c.last_column, last);
    }
  }
}

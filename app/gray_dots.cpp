#include "gray_dots.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "output/word_loads.h"
#include "results.h"

namespace {

// The darkness (0 white, 255 full black) from which the threshold prints a
// dot: at least half dark.
constexpr unsigned half_dark = 128;

// The most a dither cell may ask a pixel to exceed: full black (255) must
// always be a dot.
constexpr unsigned highest_dither_limit = 254;

// The Bayer index of matrix cell (x, y), 0 to dither_size^2 - 1. Each level
// of 2 x 2 blocks, the finest first, gives the next two bits from the top in
// the order 0 2 / 3 1, so the first n indices are spread evenly over the
// matrix for every n: a flat gray prints as a fine, regular pattern.
constexpr unsigned bayer_index(uint32_t x, uint32_t y) {
  unsigned index = 0;
  for (uint32_t bit = 1; bit < dither_size; bit <<= 1) {
    unsigned x_bit = (x & bit) != 0;
    unsigned y_bit = (y & bit) != 0;
    index = index * 4 + 2 * (x_bit ^ y_bit) + y_bit;
  }
  return index;
}

// Whether the matrix holds each index from 0 to dither_size^2 - 1 once.
constexpr bool bayer_indices_distinct() {
  bool seen[dither_size * dither_size] = {};
  for (uint32_t y = 0; y < dither_size; ++y)
    for (uint32_t x = 0; x < dither_size; ++x) {
      unsigned index = bayer_index(x, y);
      if (index >= dither_size * dither_size || seen[index]) return false;
      seen[index] = true;
    }
  return true;
}

static_assert(dither_size * dither_size == 256 && bayer_indices_distinct(),
              "a 16 x 16 matrix: its indices are the 256 darkness values, each once");
static_assert(dither_size % 8 == 0, "a matrix row of pixels makes whole output bytes");

// Fills the darkness limits of the method: a pixel is a dot where its
// darkness exceeds its cell's limit. The dither's limit is the cell's Bayer
// index, so a flat darkness d prints d cells of the 256 (all of them at 255).
void fill_darkness_limits(gray_dots* dots) {
  for (uint32_t y = 0; y < dither_size; ++y)
    for (uint32_t x = 0; x < dither_size; ++x) {
      unsigned limit = half_dark - 1;
      if (dots->method == DOTS_DITHER) {
        limit = bayer_index(x, y);
        if (limit > highest_dither_limit) limit = highest_dither_limit;
      }
      dots->darkness_limits[y][x] = static_cast<unsigned char>(limit);
    }
}

// ceil(count / factor) without overflow; factor is at least 1.
uint32_t groups_of(uint32_t count, uint32_t factor) { return count / factor + (count % factor != 0); }

// Bytes past a full-resolution dot row, kept zero, so that a 64-bit window
// may be read from any dot of the row.
constexpr uint32_t window_slack_bytes = 8;

// Bytes of a page's full-resolution dot row with its window slack.
size_t full_row_bytes(const gray_page& page) { return (size_t{page.width} + 7) / 8 + window_slack_bytes; }

// The most dots one window yields: the 64 bits less the up to 7 of the first
// byte that lie before the window's first dot.
constexpr uint32_t window_dots = 64 - 7;

// The largest x_factor whose eight groups of an output byte fit one window:
// they begin on a byte, so all 64 bits are theirs.
constexpr uint32_t byte_window_factor = 64 / 8;

// Eight flags of 0 or 1 as one byte of dots, the first flag in bit 0x80: the
// multiplication moves flag k to bit 63 - k, and the eight bits it gathers
// in the top byte never carry into one another.
unsigned char packed_flags(const unsigned char flags[8]) {
  return static_cast<unsigned char>((load_low_first(flags) * 0x8040201008040201ull) >> 56);
}

// ORs the dots of a line at full resolution into out, a row of
// (width + 7) / 8 bytes. One matrix row of pixels at a time: a fixed loop
// of comparisons the compiler vectorises, then a multiplication per output
// byte; the pixels past the last whole row one by one. The limits are the
// line's matrix row; flip turns a pixel into its darkness.
void or_line_dots(const unsigned char* gray, const unsigned char* limits, unsigned char flip, uint32_t width,
                  unsigned char* out) {
  const uint32_t whole_rows = width / dither_size;
  for (uint32_t i = 0; i < whole_rows; ++i) {
    const unsigned char* pixels = gray + size_t{i} * dither_size;
    unsigned char flags[dither_size];
    for (uint32_t k = 0; k < dither_size; ++k) flags[k] = (pixels[k] ^ flip) > limits[k];
    unsigned char* bytes = out + size_t{i} * (dither_size / 8);
    for (uint32_t b = 0; b < dither_size / 8; ++b) bytes[b] |= packed_flags(flags + 8 * b);
  }
  for (uint32_t x = whole_rows * dither_size; x < width; ++x)
    if ((gray[x] ^ flip) > limits[x & dither_mask]) out[x / 8] |= static_cast<unsigned char>(0x80 >> (x & 7));
}

// ORs a full-resolution dot row into out, one output dot for each x_factor
// dots (the last group may be shorter): a group is dotted where its bits of
// a 64-bit window are not all zero. Each output byte is gathered in a
// register and written once. The row is zero past width, its slack included.
void or_reduced_row_by_dots(const unsigned char* row, uint32_t width, uint32_t x_factor, unsigned char* out) {
  unsigned char* byte = out;
  unsigned bit = 0x80;
  unsigned gathered = 0;
  for (uint64_t x = 0; x < width; x += x_factor) {
    uint64_t dark = 0;
    for (uint64_t first = x; first < x + x_factor && first < width; first += window_dots) {
      uint64_t count = x + x_factor - first < window_dots ? x + x_factor - first : window_dots;
      uint64_t window = load_high_first(row + first / 8) << (first & 7);
      dark |= window >> (64 - count);
    }
    gathered |= dark != 0 ? bit : 0;
    bit >>= 1;
    if (bit == 0) {
      *byte++ |= static_cast<unsigned char>(gathered);
      bit = 0x80;
      gathered = 0;
    }
  }
  if (bit != 0x80) *byte |= static_cast<unsigned char>(gathered);
}

// or_reduced_row_by_dots for an x_factor up to byte_window_factor: the
// 8 * x_factor dots of output byte i begin on row byte i * x_factor and come
// from one 64-bit window, its eight groups tested from the top.
void or_reduced_row_by_bytes(const unsigned char* row, uint32_t x_factor, uint32_t out_bytes, unsigned char* out) {
  for (uint32_t i = 0; i < out_bytes; ++i) {
    uint64_t window = load_high_first(row + size_t{i} * x_factor);
    unsigned gathered = 0;
    for (uint32_t j = 0; j < 8; ++j, window <<= x_factor)
      gathered = gathered << 1 | static_cast<unsigned>(window >> (64 - x_factor) != 0);
    out[i] |= static_cast<unsigned char>(gathered);
  }
}

}  // namespace

int begin_gray_dots(gray_dots* dots, const gray_page& page, uint32_t x_factor, uint32_t y_factor, dot_method method) {
  *dots = gray_dots{};
  if (x_factor == 0 || y_factor == 0 || page.width == 0 || page.height == 0 || page.bytes_per_line < page.width)
    return RESULT_EINVAL;
  dots->page = page;
  dots->x_factor = x_factor;
  dots->y_factor = y_factor;
  dots->out_width = groups_of(page.width, x_factor);
  dots->out_height = groups_of(page.height, y_factor);
  dots->method = method;
  fill_darkness_limits(dots);
  dots->out_line = static_cast<unsigned char*>(malloc(out_line_bytes(*dots)));
  if (x_factor > 1) dots->full_row = static_cast<unsigned char*>(malloc(full_row_bytes(page)));
  if (dots->out_line == nullptr || (x_factor > 1 && dots->full_row == nullptr)) {
    end_gray_dots(dots);
    *dots = gray_dots{};
    return RESULT_ENOMEM;
  }
  return RESULT_OK;
}

const unsigned char* add_gray_line(gray_dots* dots, const unsigned char* gray) {
  if (dots->out_line == nullptr || dots->lines_in >= dots->page.height) return nullptr;
  if (dots->group_lines == 0) memset(dots->out_line, 0, out_line_bytes(*dots));
  // A pixel's darkness is its value, or its value's complement where 0 is black.
  const unsigned char flip = dots->page.black_is_high ? 0x00 : 0xFF;
  const unsigned char* limits = dots->darkness_limits[dots->lines_in & dither_mask];
  if (dots->x_factor == 1) {
    or_line_dots(gray, limits, flip, dots->page.width, dots->out_line);
  } else {
    memset(dots->full_row, 0, full_row_bytes(dots->page));
    or_line_dots(gray, limits, flip, dots->page.width, dots->full_row);
    if (dots->x_factor <= byte_window_factor)
      or_reduced_row_by_bytes(dots->full_row, dots->x_factor, out_line_bytes(*dots), dots->out_line);
    else
      or_reduced_row_by_dots(dots->full_row, dots->page.width, dots->x_factor, dots->out_line);
  }
  ++dots->lines_in;
  ++dots->group_lines;
  if (dots->group_lines < dots->y_factor && dots->lines_in < dots->page.height) return nullptr;
  dots->group_lines = 0;
  return dots->out_line;
}

void end_gray_dots(gray_dots* dots) {
  free(dots->out_line);
  dots->out_line = nullptr;
  free(dots->full_row);
  dots->full_row = nullptr;
}

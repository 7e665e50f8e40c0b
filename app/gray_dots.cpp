#include "gray_dots.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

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
static_assert(dither_size % 8 == 0, "an output byte's eight pixels share one matrix row segment");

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

// ORs the dots of pixels [8 * first_byte, width) of a line into out, one
// output dot per x_factor pixels (the last group may be shorter). The limits
// are the line's matrix row; flip turns a pixel into its darkness.
void or_reduced_dots(const unsigned char* gray, const unsigned char* limits, unsigned char flip, uint32_t width,
                     uint32_t x_factor, uint32_t first_byte, unsigned char* out) {
  unsigned char* byte = out + first_byte;
  unsigned bit = 0x80;
  uint64_t x = uint64_t{first_byte} * 8 * x_factor;
  while (x < width) {
    uint64_t group_end = x + x_factor < width ? x + x_factor : width;
    unsigned dark = 0;
    for (; x < group_end; ++x) dark |= static_cast<unsigned>((gray[x] ^ flip) > limits[x & dither_mask]);
    if (dark != 0) *byte |= static_cast<unsigned char>(bit);
    bit >>= 1;
    if (bit == 0) {
      bit = 0x80;
      ++byte;
    }
  }
}

// ORs the dots of a line into out at one pixel per dot: a whole output byte
// of eight pixels at a time, in a fixed loop the compiler vectorises; the
// last few pixels of the line go the general way.
void or_unreduced_dots(const unsigned char* gray, const unsigned char* limits, unsigned char flip, uint32_t width,
                       unsigned char* out) {
  const uint32_t whole_bytes = width / 8;
  for (uint32_t i = 0; i < whole_bytes; ++i) {
    const unsigned char* pixels = gray + size_t{i} * 8;
    const unsigned char* cells = limits + ((i * 8) & dither_mask);
    unsigned bits = 0;
    for (unsigned k = 0; k < 8; ++k) bits |= static_cast<unsigned>((pixels[k] ^ flip) > cells[k]) << (7 - k);
    out[i] |= static_cast<unsigned char>(bits);
  }
  if (whole_bytes * 8 < width) or_reduced_dots(gray, limits, flip, width, 1, whole_bytes, out);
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
  if (dots->out_line == nullptr) {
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
  if (dots->x_factor == 1)
    or_unreduced_dots(gray, limits, flip, dots->page.width, dots->out_line);
  else
    or_reduced_dots(gray, limits, flip, dots->page.width, dots->x_factor, 0, dots->out_line);
  ++dots->lines_in;
  ++dots->group_lines;
  if (dots->group_lines < dots->y_factor && dots->lines_in < dots->page.height) return nullptr;
  dots->group_lines = 0;
  return dots->out_line;
}

void end_gray_dots(gray_dots* dots) {
  free(dots->out_line);
  dots->out_line = nullptr;
}

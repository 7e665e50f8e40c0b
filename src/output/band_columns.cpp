#include "output/band_columns.h"

#include <cstddef>
#include <cstring>

namespace {

constexpr uint32_t word_bytes = 8;

// Eight bytes as one word, the byte at the lowest address in the lowest bits
// whatever the machine's byte order.
uint64_t load_word(const unsigned char* bytes) {
  uint64_t word;
  memcpy(&word, bytes, sizeof word);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}

// The first nonzero byte of row in [begin, end), or end when there is none.
uint32_t first_nonzero_byte(const unsigned char* row, uint32_t begin, uint32_t end) {
  uint32_t i = begin;
  for (; i + word_bytes <= end; i += word_bytes) {
    uint64_t word = load_word(row + i);
    if (word != 0) return i + static_cast<uint32_t>(__builtin_ctzll(word)) / 8;
  }
  for (; i < end; ++i)
    if (row[i] != 0) return i;
  return end;
}

// The last nonzero byte of row in [begin, end), or end when there is none.
uint32_t last_nonzero_byte(const unsigned char* row, uint32_t begin, uint32_t end) {
  uint32_t i = end;
  for (; i >= begin + word_bytes; i -= word_bytes) {
    uint64_t word = load_word(row + i - word_bytes);
    if (word != 0) return i - word_bytes + static_cast<uint32_t>(63 - __builtin_clzll(word)) / 8;
  }
  while (i > begin)
    if (row[--i] != 0) return i;
  return end;
}

// Transposes an 8 x 8 bit matrix held row after row from the most
// significant byte down, each row's first pixel in its most significant bit:
// afterwards byte i (from the top) holds column i, row 0 in its most
// significant bit. Three rounds of swapping 1 x 1, 2 x 2 and 4 x 4 blocks.
uint64_t transpose_8x8(uint64_t block) {
  uint64_t t = (block ^ (block >> 7)) & 0x00AA00AA00AA00AAull;
  block ^= t ^ (t << 7);
  t = (block ^ (block >> 14)) & 0x0000CCCC0000CCCCull;
  block ^= t ^ (t << 14);
  t = (block ^ (block >> 28)) & 0x00000000F0F0F0F0ull;
  block ^= t ^ (t << 28);
  return block;
}

// The index of the most and the least significant set bit of a nonzero byte,
// counted from 0x80 as 0.
uint32_t first_bit(unsigned value) { return static_cast<uint32_t>(__builtin_clz(value)) - 24; }
uint32_t last_bit(unsigned value) { return 7 - static_cast<uint32_t>(__builtin_ctz(value)); }

}  // namespace

bool find_dotted_span(const band_rows& band, uint32_t begin_column, uint32_t end_column,
                      uint32_t* first_column, uint32_t* last_column) {
  if (begin_column >= end_column || band.row_count == 0) return false;

  // The range's end bytes are partly outside it: they are read through masks.
  const uint32_t first_byte = begin_column / 8;
  const uint32_t last_byte = (end_column - 1) / 8;
  unsigned head_mask = 0xFFu >> (begin_column % 8);
  unsigned tail_mask = (0xFFu << (7 - (end_column - 1) % 8)) & 0xFFu;
  if (first_byte == last_byte) head_mask = tail_mask = head_mask & tail_mask;

  // The leftmost and rightmost bytes with a dot found so far. A row only has
  // to be searched outside them, so the scans shrink as the span grows.
  bool found = false;
  uint32_t left_byte = last_byte + 1;
  uint32_t right_byte = first_byte;
  for (uint32_t r = 0; r < band.row_count; ++r) {
    const unsigned char* row = band.rows + size_t{r} * band.stride;

    // Leftward: the first dotted byte in [first_byte, left_byte).
    const uint32_t left_limit = left_byte;
    if (left_limit > first_byte) {
      uint32_t left = left_limit;
      if ((row[first_byte] & head_mask) != 0) {
        left = first_byte;
      } else if (first_byte + 1 < left_limit) {
        const uint32_t inner_end = left_limit < last_byte ? left_limit : last_byte;
        left = first_nonzero_byte(row, first_byte + 1, inner_end);
        if (left == inner_end)
          left = last_byte < left_limit && (row[last_byte] & tail_mask) != 0 ? last_byte : left_limit;
      }
      left_byte = left;
    }

    // Rightward: the last dotted byte in (right_byte, last_byte], or in the
    // whole range while nothing is found.
    const uint32_t right_floor = found ? right_byte + 1 : first_byte;
    if (right_floor <= last_byte) {
      uint32_t right = last_byte + 1;
      if ((row[last_byte] & tail_mask) != 0) {
        right = last_byte;
      } else if (last_byte > right_floor) {
        const uint32_t inner_begin = right_floor > first_byte ? right_floor : first_byte + 1;
        right = last_nonzero_byte(row, inner_begin, last_byte);
        if (right == last_byte)
          right = first_byte >= right_floor && (row[first_byte] & head_mask) != 0 ? first_byte : last_byte + 1;
      }
      if (right <= last_byte) {
        right_byte = right;
        found = true;
      }
    }
  }
  if (!found) return false;

  // The exact columns: the dotted bits of the end bytes over all rows.
  unsigned left_bits = 0;
  unsigned right_bits = 0;
  const unsigned left_mask = (left_byte == first_byte ? head_mask : 0xFFu) & (left_byte == last_byte ? tail_mask : 0xFFu);
  const unsigned right_mask =
      (right_byte == first_byte ? head_mask : 0xFFu) & (right_byte == last_byte ? tail_mask : 0xFFu);
  for (uint32_t r = 0; r < band.row_count; ++r) {
    const unsigned char* row = band.rows + size_t{r} * band.stride;
    left_bits |= row[left_byte] & left_mask;
    right_bits |= row[right_byte] & right_mask;
  }
  *first_column = left_byte * 8 + first_bit(left_bits);
  *last_column = right_byte * 8 + last_bit(right_bits);
  return true;
}

void transpose_columns(const band_rows& band, uint32_t first_column, uint32_t last_column,
                       uint32_t bytes_per_column, unsigned char* columns) {
  const uint32_t first_byte = first_column / 8;
  const uint32_t last_byte = last_column / 8;
  const size_t stride = band.stride;

  // One pass per byte of the columns: byte k of every column is made from
  // rows 8k to 8k + 7, eight columns (one byte of each row) at a time.
  for (uint32_t k = 0; k < bytes_per_column; ++k) {
    const uint32_t group_start = 8 * k;
    const uint32_t group_rows =
        band.row_count <= group_start ? 0 : (band.row_count - group_start >= 8 ? 8 : band.row_count - group_start);
    const unsigned char* group = band.rows + group_start * stride;

    if (group_rows == 0) {
      for (uint32_t x = first_column; x <= last_column; ++x) columns[size_t{x - first_column} * bytes_per_column + k] = 0;
      continue;
    }

    for (uint32_t b = first_byte; b <= last_byte; ++b) {
      uint64_t block = 0;
      const unsigned char* cell = group + b;
      if (group_rows == 8) {
        for (uint32_t j = 0; j < 8; ++j) block |= uint64_t{cell[j * stride]} << (56 - 8 * j);
      } else {
        for (uint32_t j = 0; j < group_rows; ++j) block |= uint64_t{cell[j * stride]} << (56 - 8 * j);
      }
      if (block != 0) block = transpose_8x8(block);

      // Only the columns of the span are written; the end bytes hold others.
      const uint32_t i_begin = b == first_byte ? first_column % 8 : 0;
      const uint32_t i_end = b == last_byte ? last_column % 8 + 1 : 8;
      unsigned char* out = columns + size_t{b * 8 + i_begin - first_column} * bytes_per_column + k;
      for (uint32_t i = i_begin; i < i_end; ++i, out += bytes_per_column)
        *out = static_cast<unsigned char>(block >> (56 - 8 * i));
    }
  }
}

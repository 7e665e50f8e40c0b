#include "output/band_columns.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "output/column_kernels.h"
#if defined(COLUMN_KERNELS_AVX2)
#include <immintrin.h>
#endif
#include "output/word_loads.h"
#include "output/word_vectors.h"

namespace {

constexpr uint32_t word_bytes = 8;

// The first nonzero byte of row in [begin, end), or end when there is none.
uint32_t first_nonzero_byte(const unsigned char* row, uint32_t begin, uint32_t end) {
  uint32_t i = begin;
  for (; i + word_bytes <= end; i += word_bytes) {
    uint64_t word = load_low_first(row + i);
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
    uint64_t word = load_low_first(row + i - word_bytes);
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

// Transposes the 8 x 8 bytes of words[0..7] (word w, byte t at bits 8t):
// afterwards words[t] holds byte t of every word, word w's at bits 8w.
void transpose_bytes_8x8(uint64_t words[8]) {
  for (uint32_t w = 0; w < 8; w += 2) {
    uint64_t t = ((words[w] >> 8) ^ words[w + 1]) & 0x00FF00FF00FF00FFull;
    words[w + 1] ^= t;
    words[w] ^= t << 8;
  }
  for (uint32_t w = 0; w < 8; w += (w % 4 == 1 ? 3 : 1)) {
    uint64_t t = ((words[w] >> 16) ^ words[w + 2]) & 0x0000FFFF0000FFFFull;
    words[w + 2] ^= t;
    words[w] ^= t << 16;
  }
  for (uint32_t w = 0; w < 4; ++w) {
    uint64_t t = ((words[w] >> 32) ^ words[w + 4]) & 0x00000000FFFFFFFFull;
    words[w + 4] ^= t;
    words[w] ^= t << 32;
  }
}

// Row bytes merged at a time by find_dotted_span.
constexpr uint32_t merge_stripe_bytes = 64;

#if defined(COLUMN_KERNELS_AVX2)
// The OR of 64 bytes of every row from start, into merged: two AVX2
// vectors held across all rows, two rows a step.
__attribute__((target("avx2"))) void merge_64_avx2(const unsigned char* start, size_t stride, uint32_t row_count,
                                                   unsigned char* merged) {
  __m256i a = _mm256_setzero_si256(), b = _mm256_setzero_si256();
  __m256i c = _mm256_setzero_si256(), d = _mm256_setzero_si256();
  const unsigned char* row = start;
  uint32_t r = 0;
  for (; r + 2 <= row_count; r += 2, row += 2 * stride) {
    a = _mm256_or_si256(a, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row)));
    b = _mm256_or_si256(b, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 32)));
    c = _mm256_or_si256(c, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + stride)));
    d = _mm256_or_si256(d, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + stride + 32)));
  }
  if (r < row_count) {
    a = _mm256_or_si256(a, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row)));
    b = _mm256_or_si256(b, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 32)));
  }
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(merged), _mm256_or_si256(a, c));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(merged + 32), _mm256_or_si256(b, d));
}
#endif

// The OR of bytes [begin, begin + count) of every row of the band, into
// merged (count bytes). 64 bytes at a time in vectors held across all
// rows (AVX2 where the processor has it), so each row byte is read once
// and each merged byte written once.
void merge_rows(const band_rows& band, uint32_t begin, uint32_t count, unsigned char* merged, bool avx2) {
  const unsigned char* start = band.rows + begin;
  const size_t stride = band.stride;
  uint32_t i = 0;
#if defined(COLUMN_KERNELS_AVX2)
  if (avx2)
    for (; i + 64 <= count; i += 64) merge_64_avx2(start + i, stride, band.row_count, merged + i);
#else
  (void)avx2;
#endif
  for (; i + 64 <= count; i += 64) {
    word_pair a = {0, 0}, b = {0, 0}, c = {0, 0}, d = {0, 0};
    const unsigned char* row = start + i;
    for (uint32_t r = 0; r < band.row_count; ++r, row += stride) {
      a |= load_pair(row);
      b |= load_pair(row + 16);
      c |= load_pair(row + 32);
      d |= load_pair(row + 48);
    }
    const word_pair out[4] = {a, b, c, d};
    memcpy(merged + i, out, sizeof out);
  }
  for (; i + 16 <= count; i += 16) {
    word_pair a = {0, 0};
    const unsigned char* row = start + i;
    for (uint32_t r = 0; r < band.row_count; ++r, row += stride) a |= load_pair(row);
    memcpy(merged + i, &a, sizeof a);
  }
  for (; i + word_bytes <= count; i += word_bytes) {
    uint64_t a = 0;
    const unsigned char* row = start + i;
    for (uint32_t r = 0; r < band.row_count; ++r, row += stride) {
      uint64_t x;
      memcpy(&x, row, sizeof x);
      a |= x;
    }
    memcpy(merged + i, &a, sizeof a);
  }
  for (; i < count; ++i) {
    unsigned a = 0;
    const unsigned char* row = start + i;
    for (uint32_t r = 0; r < band.row_count; ++r, row += stride) a |= *row;
    merged[i] = static_cast<unsigned char>(a);
  }
}

// The index of the most and the least significant set bit of a nonzero byte,
// counted from 0x80 as 0.
uint32_t first_bit(unsigned value) { return static_cast<uint32_t>(__builtin_clz(value)) - 24; }
uint32_t last_bit(unsigned value) { return 7 - static_cast<uint32_t>(__builtin_ctz(value)); }

}  // namespace

bool find_dotted_span_on(column_path path, const band_rows& band, uint32_t begin_column, uint32_t end_column,
                         uint32_t* first_column, uint32_t* last_column) {
  if (begin_column >= end_column || band.row_count == 0) return false;

  // The range's end bytes are partly outside it: they are read through masks.
  const uint32_t first_byte = begin_column / 8;
  const uint32_t last_byte = (end_column - 1) / 8;
  const unsigned head_mask = 0xFFu >> (begin_column % 8);
  const unsigned tail_mask = (0xFFu << (7 - (end_column - 1) % 8)) & 0xFFu;

  // The rows merged a stripe of bytes at a time, inwards from each end of
  // the range until a stripe holds a dot: the span's ends are the first and
  // the last dotted byte of the merged stripes, and their dotted bits.
  unsigned char merged[merge_stripe_bytes];
  const bool avx2 = path == COLUMN_PATH_AVX2 || path == COLUMN_PATH_AVX512;
  auto merge_stripe = [&](uint32_t begin, uint32_t count) {
    merge_rows(band, begin, count, merged, avx2);
    if (begin == first_byte) merged[0] &= static_cast<unsigned char>(head_mask);
    if (begin + count - 1 == last_byte) merged[count - 1] &= static_cast<unsigned char>(tail_mask);
  };
  uint32_t left_stripe = first_byte;
  uint32_t left = merge_stripe_bytes;  // in the stripe
  uint32_t left_count = 0;
  for (;; left_stripe += merge_stripe_bytes) {
    if (left_stripe > last_byte) return false;
    left_count = std::min(merge_stripe_bytes, last_byte - left_stripe + 1);
    merge_stripe(left_stripe, left_count);
    left = first_nonzero_byte(merged, 0, left_count);
    if (left < left_count) break;
  }
  const unsigned left_bits = merged[left];
  *first_column = (left_stripe + left) * 8 + first_bit(left_bits);

  // A stripe that reached the range's end holds the last dot too.
  if (left_stripe + left_count > last_byte) {
    const uint32_t right = last_nonzero_byte(merged, 0, left_count);
    *last_column = (left_stripe + right) * 8 + last_bit(merged[right]);
    return true;
  }

  // Rightwards the search ends at the stripe that held the first dot at the
  // latest.
  uint32_t right_byte = 0;
  unsigned right_bits = 0;
  for (uint32_t stripe_end = last_byte + 1;; stripe_end -= merge_stripe_bytes) {
    const uint32_t begin =
        stripe_end - left_stripe > merge_stripe_bytes ? stripe_end - merge_stripe_bytes : left_stripe;
    const uint32_t count = stripe_end - begin;
    merge_stripe(begin, count);
    const uint32_t right = last_nonzero_byte(merged, 0, count);
    if (right < count) {
      right_byte = begin + right;
      right_bits = merged[right];
      break;
    }
  }
  *last_column = right_byte * 8 + last_bit(right_bits);
  return true;
}

bool find_dotted_span(const band_rows& band, uint32_t begin_column, uint32_t end_column,
                      uint32_t* first_column, uint32_t* last_column) {
  const column_path path = column_path_available(COLUMN_PATH_AVX2) ? COLUMN_PATH_AVX2 : COLUMN_PATH_WORDS;
  return find_dotted_span_on(path, band, begin_column, end_column, first_column, last_column);
}

namespace {

// Where a span's pin columns go: column x of the span from first_column to
// last_column is bytes_per_column bytes at (x - base_column) *
// bytes_per_column of columns, base_column being the first column of
// first_column's row byte.
struct span_target {
  const band_rows& band;
  uint32_t first_column;
  uint32_t last_column;
  uint32_t base_column;
  uint32_t bytes_per_column;
  unsigned char* columns;
};

// Stores byte k of the eight columns of row byte b from a transposed block
// (column i in its byte 7 - i), as far as they lie in the span.
inline void store_block(const span_target& target, uint64_t block, uint32_t b, uint32_t k) {
  const uint32_t first_byte = target.first_column / 8;
  const uint32_t last_byte = target.last_column / 8;
  const uint32_t i_begin = b == first_byte ? target.first_column % 8 : 0;
  const uint32_t i_end = b == last_byte ? target.last_column % 8 + 1 : 8;
  unsigned char* out = target.columns + size_t{b * 8 + i_begin - target.base_column} * target.bytes_per_column + k;
  for (uint32_t i = i_begin; i < i_end; ++i, out += target.bytes_per_column)
    *out = static_cast<unsigned char>(block >> (56 - 8 * i));
}

// Byte k of the columns of row bytes [b_begin, b_end], from rows 8k to
// 8k + 7 (those below the band's row count; the others are no dots).
void transpose_group(const span_target& target, uint32_t k, uint32_t b_begin, uint32_t b_end) {
  const band_rows& band = target.band;
  const size_t stride = band.stride;
  const uint32_t group_start = 8 * k;
  const uint32_t group_rows =
      band.row_count <= group_start ? 0 : (band.row_count - group_start >= 8 ? 8 : band.row_count - group_start);
  const unsigned char* group = band.rows + group_start * stride;

  uint32_t b = b_begin;
  if (group_rows == 8) {
    // 64 columns at a time: a word from each of the 8 rows, regrouped into
    // one block per row byte, each block then transposed.
    for (; b + word_bytes <= b_end + 1; b += word_bytes) {
      uint64_t blocks[8];
      for (uint32_t j = 0; j < 8; ++j) blocks[7 - j] = load_low_first(group + j * stride + b);
      transpose_bytes_8x8(blocks);
      for (uint32_t t = 0; t < 8; ++t) store_block(target, blocks[t] != 0 ? transpose_8x8(blocks[t]) : 0, b + t, k);
    }
  }
  // The rest: 8 columns at a time, one byte of each row.
  for (; b <= b_end; ++b) {
    uint64_t block = 0;
    const unsigned char* cell = group + b;
    for (uint32_t j = 0; j < group_rows; ++j) block |= uint64_t{cell[j * stride]} << (56 - 8 * j);
    store_block(target, block != 0 ? transpose_8x8(block) : 0, b, k);
  }
}

#if defined(COLUMN_KERNELS_SSE2)
// How many groups of 8 rows from group k on the next vector pass takes, of
// the full groups (all their rows below the band's row count) up to
// full_groups. AVX2 takes four at once, or three (the fourth byte stored
// is junk) where a later store overwrites that byte: a later group's byte,
// or with k at 0 the next column's first byte of the same pass.
uint32_t groups_per_pass(column_path path, uint32_t k, uint32_t full_groups, uint32_t bytes_per_column) {
  const uint32_t left = full_groups - k;
  if (path == COLUMN_PATH_AVX2) {
    if (left >= 4) return 4;
    if (left == 3 && (k == 0 || k + 3 < bytes_per_column)) return 3;
  }
  return left >= 2 ? 2 : 1;
}

// The vector passes over the span's row bytes, from its first row byte's
// first column (the columns before the span land before it, see
// span_target). Whole chunks of 16 row bytes come straight from the band;
// the bytes after them as one more chunk that ends on the span's last byte
// and overlaps the chunk before (its columns are written twice, alike); a
// span of less than a chunk from a copy padded with zero bytes, whose
// columns past the span land in the slack after it (see
// column_buffer_bytes). Returns the first group left to the word path.
uint32_t transpose_vector_passes(column_path path, const span_target& span) {
  const band_rows& band = span.band;
  const size_t stride = band.stride;
  const uint32_t first_byte = span.first_column / 8;
  const uint32_t span_bytes = span.last_column / 8 - first_byte + 1;
  const uint32_t full_groups =
      band.row_count / 8 < span.bytes_per_column ? band.row_count / 8 : span.bytes_per_column;
  const column_target target = {span.base_column, span.bytes_per_column, span.columns};
  const uint32_t whole_chunks = span_bytes / 16;
  const bool padded = whole_chunks == 0;
  const bool overlapping = !padded && span_bytes % 16 != 0;
  const uint32_t last_chunk = first_byte + span_bytes - 16;  // the overlapping chunk's first row byte
  alignas(32) unsigned char padded_rows[32 * 16];  // up to 32 rows of 16 bytes
  uint32_t k = 0;
  while (k < full_groups) {
    const uint32_t groups = groups_per_pass(path, k, full_groups, span.bytes_per_column);
    const uint32_t rows = 8 * groups;
    const unsigned char* group = band.rows + size_t{8 * k} * stride;
    // Where the chunks come from: the band, or the padded copy.
    const unsigned char* source = group + first_byte;
    size_t source_stride = stride;
    uint32_t chunks = whole_chunks;
    if (padded) {
      memset(padded_rows, 0, 16 * rows);
      for (uint32_t row = 0; row < rows; ++row) memcpy(padded_rows + 16 * row, source + row * stride, span_bytes);
      source = padded_rows;
      source_stride = 16;
      chunks = 1;
    }
    if (groups >= 3) {
#if defined(COLUMN_KERNELS_AVX2)
      transpose_32_rows_avx2(target, k, source, source_stride, rows, first_byte, chunks);
      if (overlapping) transpose_32_rows_avx2(target, k, group + last_chunk, stride, rows, last_chunk, 1);
#endif
    } else if (groups == 2) {
      uint32_t done = 0;  // chunks
#if defined(COLUMN_KERNELS_AVX2)
      if (path == COLUMN_PATH_AVX2 && chunks >= 2) {
        done = chunks / 2 * 2;
        transpose_16_rows_avx2(target, k, source, source_stride, first_byte, done / 2);
      }
#endif
      transpose_16_rows_sse2(target, k, source + 16 * done, source_stride, first_byte + 16 * done, chunks - done);
      if (overlapping) transpose_16_rows_sse2(target, k, group + last_chunk, stride, last_chunk, 1);
    } else {
#if defined(COLUMN_KERNELS_AVX2)
      // One-byte columns: pairs of chunks, the last pair ending on the
      // span's last byte (its stores are exact, so an overlap is no harm).
      if (path == COLUMN_PATH_AVX2 && span.bytes_per_column == 1 && span_bytes >= 32) {
        transpose_8_rows_avx2(target, source, stride, first_byte, span_bytes / 32);
        const uint32_t last_pair = first_byte + span_bytes - 32;
        if (span_bytes % 32 != 0) transpose_8_rows_avx2(target, group + last_pair, stride, last_pair, 1);
        k += groups;
        continue;
      }
#endif
      transpose_8_rows_sse2(target, k, source, source_stride, first_byte, chunks);
      if (overlapping) transpose_8_rows_sse2(target, k, group + last_chunk, stride, last_chunk, 1);
    }
    k += groups;
  }
  return full_groups;
}
#endif

}  // namespace

bool column_path_available(column_path path) {
  switch (path) {
    case COLUMN_PATH_WORDS:
      return true;
    case COLUMN_PATH_SSE2:
#if defined(COLUMN_KERNELS_SSE2)
      return true;
#else
      return false;
#endif
    case COLUMN_PATH_AVX2:
      return processor_has_avx2();
    case COLUMN_PATH_AVX512:
      return processor_has_avx2() && processor_has_avx512_kernel();
  }
  return false;
}

column_path fastest_column_path() {
  if (column_path_available(COLUMN_PATH_AVX512)) return COLUMN_PATH_AVX512;
  if (column_path_available(COLUMN_PATH_AVX2)) return COLUMN_PATH_AVX2;
  if (column_path_available(COLUMN_PATH_SSE2)) return COLUMN_PATH_SSE2;
  return COLUMN_PATH_WORDS;
}

void transpose_columns_on(column_path path, const band_rows& band, uint32_t first_column, uint32_t last_column,
                          uint32_t bytes_per_column, unsigned char* columns) {
  const span_target span = {band, first_column, last_column, first_column / 8 * 8, bytes_per_column, columns};
#if defined(COLUMN_KERNELS_AVX512)
  if (path == COLUMN_PATH_AVX512) {
    if (avx512_kernel_fits(bytes_per_column) && band.row_count >= 8 * bytes_per_column) {
      const uint32_t first_byte = first_column / 8;
      const column_target target = {span.base_column, bytes_per_column, columns};
      transpose_all_rows_avx512(target, band.rows + first_byte, band.stride, first_byte,
                                last_column / 8 - first_byte + 1);
      return;
    }
    path = COLUMN_PATH_AVX2;
  }
#endif
#if defined(COLUMN_KERNELS_AVX2)
  if (path == COLUMN_PATH_AVX2 && avx2_band_kernel_fits(bytes_per_column) && band.row_count >= 8 * bytes_per_column) {
    const uint32_t first_byte = first_column / 8;
    const column_target target = {span.base_column, bytes_per_column, columns};
    transpose_all_rows_avx2(target, band.rows + first_byte, band.stride, first_byte, last_column / 8 - first_byte + 1);
    return;
  }
#endif
  // One pass per byte of the columns, or per two to four bytes on the
  // vector paths: byte k of every column is made from rows 8k to 8k + 7.
  // Groups of rows cut short by the band's last row go through the
  // word-wide path.
  uint32_t k = 0;
#if defined(COLUMN_KERNELS_SSE2)
  if (path != COLUMN_PATH_WORDS) k = transpose_vector_passes(path, span);
#else
  (void)path;
#endif
  for (; k < bytes_per_column; ++k) transpose_group(span, k, first_column / 8, last_column / 8);
}

void transpose_columns(const band_rows& band, uint32_t first_column, uint32_t last_column,
                       uint32_t bytes_per_column, unsigned char* columns) {
  transpose_columns_on(fastest_column_path(), band, first_column, last_column, bytes_per_column, columns);
}

size_t column_buffer_bytes(uint32_t row_bytes, uint32_t bytes_per_column) {
  // Every column of the line, and the columns of one more chunk of 16 row
  // bytes that a span's last chunk may write past its end, and the junk
  // byte a four-byte store may put after the last; nothing for a line of
  // no bytes.
  if (row_bytes == 0) return 0;
  return (size_t{row_bytes} + 16) * 8 * bytes_per_column + 4;
}

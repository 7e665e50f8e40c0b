#include "output/column_kernels.h"

#include <cstring>

#if defined(COLUMN_KERNELS_SSE2)
#include <emmintrin.h>
#endif
#if defined(COLUMN_KERNELS_AVX2)
#include <immintrin.h>
#endif

#if defined(COLUMN_KERNELS_SSE2)

namespace {

// The row of group k (counted from row 8k) whose byte goes into lane
// `lane` of a 16-lane vector: rows 7 down to 0 in lanes 0 to 7, rows 15
// down to 8 in lanes 8 to 15, so that movemask puts each group's top row in
// the most significant bit of its byte.
constexpr uint32_t lane_row(uint32_t lane) { return lane < 8 ? 7 - lane : 23 - lane; }

// The 16 x 16 byte transposition of the 16-row kernels: from v[lane]
// holding 16 row bytes of the lane's row, to v[t] holding row byte t of
// every lane.
inline void transpose_16x16(__m128i v[16]) {
  __m128i a[16], c[16];
  for (uint32_t i = 0; i < 8; ++i) {
    a[2 * i] = _mm_unpacklo_epi8(v[2 * i], v[2 * i + 1]);
    a[2 * i + 1] = _mm_unpackhi_epi8(v[2 * i], v[2 * i + 1]);
  }
  for (uint32_t i = 0; i < 16; i += 4) {
    c[i] = _mm_unpacklo_epi16(a[i], a[i + 2]);
    c[i + 1] = _mm_unpackhi_epi16(a[i], a[i + 2]);
    c[i + 2] = _mm_unpacklo_epi16(a[i + 1], a[i + 3]);
    c[i + 3] = _mm_unpackhi_epi16(a[i + 1], a[i + 3]);
  }
  for (uint32_t i = 0; i < 16; i += 8) {
    for (uint32_t j = 0; j < 4; ++j) {
      a[i + 2 * j] = _mm_unpacklo_epi32(c[i + j], c[i + j + 4]);
      a[i + 2 * j + 1] = _mm_unpackhi_epi32(c[i + j], c[i + j + 4]);
    }
  }
  for (uint32_t j = 0; j < 8; ++j) {
    v[2 * j] = _mm_unpacklo_epi64(a[j], a[j + 8]);      // row byte 2j
    v[2 * j + 1] = _mm_unpackhi_epi64(a[j], a[j + 8]);  // row byte 2j + 1
  }
}

}  // namespace

void transpose_16_rows_sse2(const column_target& target, uint32_t k, const unsigned char* source, size_t stride,
                            uint32_t b_begin, uint32_t chunks) {
  const size_t column_step = target.bytes_per_column;
  for (uint32_t chunk = 0; chunk < chunks; ++chunk) {
    const uint32_t b = b_begin + 16 * chunk;
    const uint32_t at = 16 * chunk;  // in source
    __m128i v[16];
    for (uint32_t lane = 0; lane < 16; ++lane)
      v[lane] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + lane_row(lane) * stride + at));
    transpose_16x16(v);
    unsigned char* out = target.columns + size_t{b * 8 - target.first_column} * column_step + k;
    for (uint32_t t = 0; t < 16; ++t) {
      __m128i bits = v[t];
      for (uint32_t i = 0; i < 8; ++i, out += column_step) {
        const uint16_t pair = static_cast<uint16_t>(_mm_movemask_epi8(bits));
        memcpy(out, &pair, 2);  // little-endian: rows 8k.. in the first byte
        bits = _mm_add_epi8(bits, bits);
      }
    }
  }
}

// One vector holds two neighbouring row bytes of all 8 rows, whose most
// significant bits are byte k of one column in each of the two row bytes.
void transpose_8_rows_sse2(const column_target& target, uint32_t k, const unsigned char* source, size_t stride,
                           uint32_t b_begin, uint32_t chunks) {
  const size_t column_step = target.bytes_per_column;
  for (uint32_t chunk = 0; chunk < chunks; ++chunk) {
    const uint32_t b = b_begin + 16 * chunk;
    const uint32_t at = 16 * chunk;  // in source
    // Rows 8k + 7 down to 8k in lanes 0 to 7 (and again in 8 to 15).
    __m128i v[8];
    for (uint32_t lane = 0; lane < 8; ++lane)
      v[lane] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + (7 - lane) * stride + at));
    __m128i a[8], c[8];
    for (uint32_t i = 0; i < 4; ++i) {
      a[2 * i] = _mm_unpacklo_epi8(v[2 * i], v[2 * i + 1]);
      a[2 * i + 1] = _mm_unpackhi_epi8(v[2 * i], v[2 * i + 1]);
    }
    for (uint32_t i = 0; i < 8; i += 4) {
      c[i] = _mm_unpacklo_epi16(a[i], a[i + 2]);
      c[i + 1] = _mm_unpackhi_epi16(a[i], a[i + 2]);
      c[i + 2] = _mm_unpacklo_epi16(a[i + 1], a[i + 3]);
      c[i + 3] = _mm_unpackhi_epi16(a[i + 1], a[i + 3]);
    }
    for (uint32_t j = 0; j < 4; ++j) {
      v[2 * j] = _mm_unpacklo_epi32(c[j], c[j + 4]);      // row bytes b + 4j, b + 4j + 1
      v[2 * j + 1] = _mm_unpackhi_epi32(c[j], c[j + 4]);  // row bytes b + 4j + 2, b + 4j + 3
    }
    unsigned char* out = target.columns + size_t{b * 8 - target.first_column} * column_step + k;
    const size_t next_byte_columns = 8 * column_step;  // from column 8t + i to 8(t + 1) + i
    for (uint32_t p = 0; p < 8; ++p, out += next_byte_columns) {
      __m128i bits = v[p];
      for (uint32_t i = 0; i < 8; ++i, out += column_step) {
        const unsigned pair = static_cast<unsigned>(_mm_movemask_epi8(bits));
        out[0] = static_cast<unsigned char>(pair);
        out[next_byte_columns] = static_cast<unsigned char>(pair >> 8);
        bits = _mm_add_epi8(bits, bits);
      }
    }
  }
}

#endif

#if defined(COLUMN_KERNELS_AVX2)

namespace {

// transpose_16x16 on both 128-bit halves of each vector at once (AVX2
// unpacks work on the halves apart).
__attribute__((target("avx2"))) inline void transpose_16x16_halves(__m256i v[16]) {
  __m256i a[16], c[16];
  for (uint32_t i = 0; i < 8; ++i) {
    a[2 * i] = _mm256_unpacklo_epi8(v[2 * i], v[2 * i + 1]);
    a[2 * i + 1] = _mm256_unpackhi_epi8(v[2 * i], v[2 * i + 1]);
  }
  for (uint32_t i = 0; i < 16; i += 4) {
    c[i] = _mm256_unpacklo_epi16(a[i], a[i + 2]);
    c[i + 1] = _mm256_unpackhi_epi16(a[i], a[i + 2]);
    c[i + 2] = _mm256_unpacklo_epi16(a[i + 1], a[i + 3]);
    c[i + 3] = _mm256_unpackhi_epi16(a[i + 1], a[i + 3]);
  }
  for (uint32_t i = 0; i < 16; i += 8) {
    for (uint32_t j = 0; j < 4; ++j) {
      a[i + 2 * j] = _mm256_unpacklo_epi32(c[i + j], c[i + j + 4]);
      a[i + 2 * j + 1] = _mm256_unpackhi_epi32(c[i + j], c[i + j + 4]);
    }
  }
  for (uint32_t j = 0; j < 8; ++j) {
    v[2 * j] = _mm256_unpacklo_epi64(a[j], a[j + 8]);
    v[2 * j + 1] = _mm256_unpackhi_epi64(a[j], a[j + 8]);
  }
}

// From v[m] holding 16 bytes (over t) of each of 8 byte streams in each
// half, to pieces of 8 bytes, byte m from stream m: v[2q] holds the pieces
// of t = 4q and 4q + 1 in each half, v[2q + 1] those of 4q + 2 and 4q + 3.
__attribute__((target("avx2"))) inline void transpose_8x16_halves(__m256i v[8]) {
  __m256i a[8], c[8];
  for (uint32_t i = 0; i < 4; ++i) {
    a[2 * i] = _mm256_unpacklo_epi8(v[2 * i], v[2 * i + 1]);
    a[2 * i + 1] = _mm256_unpackhi_epi8(v[2 * i], v[2 * i + 1]);
  }
  for (uint32_t i = 0; i < 8; i += 4) {
    c[i] = _mm256_unpacklo_epi16(a[i], a[i + 2]);
    c[i + 1] = _mm256_unpackhi_epi16(a[i], a[i + 2]);
    c[i + 2] = _mm256_unpacklo_epi16(a[i + 1], a[i + 3]);
    c[i + 3] = _mm256_unpackhi_epi16(a[i + 1], a[i + 3]);
  }
  for (uint32_t q = 0; q < 4; ++q) {
    v[2 * q] = _mm256_unpacklo_epi32(c[q], c[q + 4]);
    v[2 * q + 1] = _mm256_unpackhi_epi32(c[q], c[q + 4]);
  }
}

// 16 bytes of row `low` in the lower half of a vector, of row `high` in
// the upper half.
__attribute__((target("avx2"))) inline __m256i load_two_rows(const unsigned char* low, const unsigned char* high) {
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(high)), 1);
}

}  // namespace

__attribute__((target("avx2"))) void transpose_16_rows_avx2(const column_target& target, uint32_t k,
                                                            const unsigned char* source, size_t stride,
                                                            uint32_t b_begin, uint32_t pairs) {
  const size_t column_step = target.bytes_per_column;
  const size_t lane_columns = 128 * column_step;  // output bytes from one chunk's columns to the next's
  for (uint32_t pair = 0; pair < pairs; ++pair) {
    const uint32_t b = b_begin + 32 * pair;
    const uint32_t at = 32 * pair;
    __m256i v[16];
    for (uint32_t lane = 0; lane < 16; ++lane)
      v[lane] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + lane_row(lane) * stride + at));
    transpose_16x16_halves(v);
    unsigned char* out = target.columns + size_t{b * 8 - target.first_column} * column_step + k;
    for (uint32_t t = 0; t < 16; ++t) {
      __m256i bits = v[t];
      for (uint32_t i = 0; i < 8; ++i, out += column_step) {
        const uint32_t both = static_cast<uint32_t>(_mm256_movemask_epi8(bits));
        const uint16_t first = static_cast<uint16_t>(both);         // this chunk's column
        const uint16_t second = static_cast<uint16_t>(both >> 16);  // the next chunk's
        memcpy(out, &first, 2);
        memcpy(out + lane_columns, &second, 2);
        bits = _mm256_add_epi8(bits, bits);
      }
    }
  }
}

// Transposes the 8 x 8 bit block in each 64-bit lane as transpose_8x8 in
// band_columns.cpp does (rows from the most significant byte down, first
// pixel in the most significant bit; afterwards column i in byte 7 - i).
__attribute__((target("avx2"))) inline __m256i transpose_8x8_lanes(__m256i block) {
  const __m256i one_by_one = _mm256_set1_epi64x(0x00AA00AA00AA00AAll);
  const __m256i two_by_two = _mm256_set1_epi64x(0x0000CCCC0000CCCCll);
  const __m256i four_by_four = _mm256_set1_epi64x(0x00000000F0F0F0F0ll);
  __m256i t = _mm256_and_si256(_mm256_xor_si256(block, _mm256_srli_epi64(block, 7)), one_by_one);
  block = _mm256_xor_si256(block, _mm256_xor_si256(t, _mm256_slli_epi64(t, 7)));
  t = _mm256_and_si256(_mm256_xor_si256(block, _mm256_srli_epi64(block, 14)), two_by_two);
  block = _mm256_xor_si256(block, _mm256_xor_si256(t, _mm256_slli_epi64(t, 14)));
  t = _mm256_and_si256(_mm256_xor_si256(block, _mm256_srli_epi64(block, 28)), four_by_four);
  return _mm256_xor_si256(block, _mm256_xor_si256(t, _mm256_slli_epi64(t, 28)));
}

__attribute__((target("avx2"))) void transpose_8_rows_avx2(const column_target& target, const unsigned char* source,
                                                           size_t stride, uint32_t b_begin, uint32_t pairs) {
  // Each 64-bit lane's bytes reversed: column 0 of a block to the lowest
  // address.
  const __m256i reverse_bytes = _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2,
                                                 1, 0, 15, 14, 13, 12, 11, 10, 9, 8);
  for (uint32_t pair = 0; pair < pairs; ++pair) {
    const uint32_t b = b_begin + 32 * pair;
    const uint32_t at = 32 * pair;
    // Rows 7 down to 0 in lanes 0 to 7: after the three rounds of unpacking
    // of transpose_8x16_halves, each 64-bit lane holds one row byte of all 8
    // rows, row 0 in its most significant byte.
    __m256i v[8];
    for (uint32_t lane = 0; lane < 8; ++lane)
      v[lane] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + (7 - lane) * stride + at));
    transpose_8x16_halves(v);
    unsigned char* out = target.columns + (b * 8 - target.first_column);
    for (uint32_t j = 0; j < 4; ++j) {
      // Row bytes 4j to 4j + 3 of each chunk (the lower half the first
      // chunk's, the upper half the second's), their 32 columns in order.
      const __m256i first = _mm256_shuffle_epi8(transpose_8x8_lanes(v[2 * j]), reverse_bytes);
      const __m256i second = _mm256_shuffle_epi8(transpose_8x8_lanes(v[2 * j + 1]), reverse_bytes);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * j), _mm256_permute2x128_si256(first, second, 0x20));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 128 + 32 * j),
                          _mm256_permute2x128_si256(first, second, 0x31));
    }
  }
}

__attribute__((target("avx2"))) void transpose_32_rows_avx2(const column_target& target, uint32_t k,
                                                            const unsigned char* source, size_t stride, uint32_t rows,
                                                            uint32_t b_begin, uint32_t chunks) {
  const size_t column_step = target.bytes_per_column;
  // The upper half of each vector holds rows 16 to 31 of the groups; with
  // 24 rows its second group is rows 16 to 23 again.
  const uint32_t fourth_group = rows == 32 ? 24 : 16;
  for (uint32_t chunk = 0; chunk < chunks; ++chunk) {
    const uint32_t b = b_begin + 16 * chunk;
    const unsigned char* at = source + 16 * chunk;
    __m256i v[16];
    for (uint32_t lane = 0; lane < 16; ++lane) {
      const uint32_t high_row = lane < 8 ? 16 + 7 - lane : fourth_group + 15 - lane;
      v[lane] = load_two_rows(at + lane_row(lane) * stride, at + high_row * stride);
    }
    transpose_16x16_halves(v);
    unsigned char* out = target.columns + size_t{b * 8 - target.first_column} * column_step + k;
    // Two row bytes a step: half the loop's own instructions per column,
    // without the spills a full unroll brings (measured).
#pragma GCC unroll 2
    for (uint32_t t = 0; t < 16; ++t) {
      __m256i bits = v[t];
      for (uint32_t i = 0; i < 8; ++i, out += column_step) {
        const uint32_t four = static_cast<uint32_t>(_mm256_movemask_epi8(bits));
        memcpy(out, &four, 4);  // little-endian: rows 8k.. in the first byte
        bits = _mm256_add_epi8(bits, bits);
      }
    }
  }
}

namespace {

// Row bytes of every row a whole-band step takes: one vector of each.
constexpr uint32_t band_chunk_bytes = 32;

// Swaps, in every byte, the bits of a under mask with the bits of b under
// mask << shift: one round of the 8 x 8 bit transposition done across 8
// row vectors at once. The 16-bit shifts carry bits into the neighbouring
// byte only where the mask drops them.
template <int shift>
__attribute__((target("avx2"))) inline void swap_bits(__m256i& a, __m256i& b, __m256i mask) {
  const __m256i t = _mm256_and_si256(_mm256_xor_si256(_mm256_srli_epi16(b, shift), a), mask);
  a = _mm256_xor_si256(a, t);
  b = _mm256_xor_si256(b, _mm256_slli_epi16(t, shift));
}

// From v[j] holding 32 row bytes of row j of a group of 8 rows, to v[i]
// holding the group's byte of column 8t + i at byte t (row j in bit
// 0x80 >> j): the 8 x 8 bits at each row byte transposed, by swapping
// 4 x 4, then 2 x 2, then 1 x 1 blocks between the rows.
__attribute__((target("avx2"))) inline void transpose_bits_8x8(__m256i v[8]) {
  const __m256i nibbles = _mm256_set1_epi8(0x0F);
  const __m256i pairs = _mm256_set1_epi8(0x33);
  const __m256i singles = _mm256_set1_epi8(0x55);
  swap_bits<4>(v[0], v[4], nibbles);
  swap_bits<4>(v[1], v[5], nibbles);
  swap_bits<4>(v[2], v[6], nibbles);
  swap_bits<4>(v[3], v[7], nibbles);
  swap_bits<2>(v[0], v[2], pairs);
  swap_bits<2>(v[1], v[3], pairs);
  swap_bits<2>(v[4], v[6], pairs);
  swap_bits<2>(v[5], v[7], pairs);
  swap_bits<1>(v[0], v[1], singles);
  swap_bits<1>(v[2], v[3], singles);
  swap_bits<1>(v[4], v[5], singles);
  swap_bits<1>(v[6], v[7], singles);
}

// 16 bytes of a vector's lower half, or its upper half, at out.
__attribute__((target("avx2"))) inline void store_half(unsigned char* out, __m256i v, bool upper) {
  const __m128i half = upper ? _mm256_extracti128_si256(v, 1) : _mm256_castsi256_si128(v);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), half);
}

// The columns of 32 row bytes of a band of `groups` groups of 8 rows
// (all its rows there), at out (column 0 of the first row byte); with
// upper false only those of the first 16 row bytes. Each group's rows are
// turned into 8 column vectors (transpose_bits_8x8); column 8t + i is then
// bytes m = groups * i + k of the 8 * groups vectors, byte k of group k's
// vector i, at row byte t: 16 of those vectors at a time are transposed as
// bytes, which puts 16 consecutive bytes of row byte t's columns in each
// half of a vector (row byte t in the lower, t + 16 in the upper).
template <uint32_t groups, bool upper>
__attribute__((target("avx2"))) void transpose_band_chunk(unsigned char* out, const unsigned char* source,
                                                          size_t stride) {
  constexpr uint32_t streams = 8 * groups;
  constexpr uint32_t row_byte_columns = 8 * groups;  // output bytes of a row byte's 8 columns
  alignas(32) __m256i column_bytes[streams];         // stream groups * i + k
  for (uint32_t k = 0; k < groups; ++k) {
    __m256i v[8];
    for (uint32_t j = 0; j < 8; ++j)
      v[j] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + (8 * k + j) * stride));
    transpose_bits_8x8(v);
    for (uint32_t i = 0; i < 8; ++i) column_bytes[groups * i + k] = v[i];
  }
  uint32_t m = 0;
  for (; m + 16 <= streams; m += 16) {
    __m256i v[16];
    for (uint32_t n = 0; n < 16; ++n) v[n] = column_bytes[m + n];
    transpose_16x16_halves(v);
    for (uint32_t t = 0; t < 16; ++t) {
      store_half(out + t * row_byte_columns + m, v[t], false);
      if (upper) store_half(out + (t + 16) * row_byte_columns + m, v[t], true);
    }
  }
  if (m < streams) {  // 8 streams left: pieces of 8 bytes
    __m256i v[8];
    for (uint32_t n = 0; n < 8; ++n) v[n] = column_bytes[m + n];
    transpose_8x16_halves(v);
    for (uint32_t q = 0; q < 8; ++q) {
      const uint32_t t = 4 * (q / 2) + 2 * (q % 2);  // the lower half's first piece
      const __m128i low = _mm256_castsi256_si128(v[q]);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out + t * row_byte_columns + m), low);
      _mm_storeh_pd(reinterpret_cast<double*>(out + (t + 1) * row_byte_columns + m), _mm_castsi128_pd(low));
      if (upper) {
        const __m128i high = _mm256_extracti128_si256(v[q], 1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (t + 16) * row_byte_columns + m), high);
        _mm_storeh_pd(reinterpret_cast<double*>(out + (t + 17) * row_byte_columns + m), _mm_castsi128_pd(high));
      }
    }
  }
}

// transpose_all_rows_avx2 for groups groups of 8 rows.
template <uint32_t groups>
__attribute__((target("avx2"))) void transpose_band(const column_target& target, const unsigned char* source,
                                                    size_t stride, uint32_t b_begin, uint32_t span_bytes) {
  auto out = [&](uint32_t b) { return target.columns + size_t{b * 8 - target.first_column} * groups; };
  if (span_bytes < band_chunk_bytes) {
    // From a copy padded with zero bytes; past the span, only what the
    // column buffer's slack of 16 row bytes holds is written.
    alignas(32) unsigned char padded[8 * groups * band_chunk_bytes] = {};
    for (uint32_t row = 0; row < 8 * groups; ++row)
      memcpy(padded + row * band_chunk_bytes, source + row * stride, span_bytes);
    if (span_bytes > 16)
      transpose_band_chunk<groups, true>(out(b_begin), padded, band_chunk_bytes);
    else
      transpose_band_chunk<groups, false>(out(b_begin), padded, band_chunk_bytes);
    return;
  }
  uint32_t at = 0;
  for (; at + band_chunk_bytes <= span_bytes; at += band_chunk_bytes)
    transpose_band_chunk<groups, true>(out(b_begin + at), source + at, stride);
  // The rest as one more chunk that ends on the span's last byte: the
  // columns it shares with the chunk before come out the same again.
  if (at < span_bytes) {
    at = span_bytes - band_chunk_bytes;
    transpose_band_chunk<groups, true>(out(b_begin + at), source + at, stride);
  }
}

}  // namespace

bool avx2_band_kernel_fits(uint32_t bytes_per_column) { return bytes_per_column == 3 || bytes_per_column == 6; }

void transpose_all_rows_avx2(const column_target& target, const unsigned char* source, size_t stride, uint32_t b_begin,
                             uint32_t span_bytes) {
  if (target.bytes_per_column == 6)
    transpose_band<6>(target, source, stride, b_begin, span_bytes);
  else if (target.bytes_per_column == 3)
    transpose_band<3>(target, source, stride, b_begin, span_bytes);
}

bool processor_has_avx2() { return __builtin_cpu_supports("avx2"); }

#else

bool processor_has_avx2() { return false; }

#endif

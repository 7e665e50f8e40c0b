// The pin-column transposition with AVX-512 (byte permutes of VBMI, the
// bit-matrix multiply of GFNI): every byte of every column of a span, all
// groups of 8 rows at once, 128 columns a step.
//
// For each group, the bytes of its 8 rows at one row byte are gathered into
// one 64-bit lane (row j in byte j) by a two-source byte permute; one
// affine multiply then turns each lane's 8 x 8 bits into the group's byte of
// the lane's 8 columns, in order. The groups' bytes are then interleaved
// into whole columns by byte and word permutes.
#include "output/column_kernels.h"

#if defined(COLUMN_KERNELS_AVX512)

#include <immintrin.h>

#define AVX512_KERNEL __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,gfni")))

namespace {

// Byte i of each lane selects pixel i of the matrix's rows: the multiply
// then gives byte i the bits of column i, the row in byte j in bit 0x80 >> j.
constexpr long long column_selectors = 0x0102040810204080ll;

// The permute that gathers a group's rows: rows 0 to 3 of the group in
// the four 16-byte lanes of the first source, rows 4 to 7 in those of the
// second; lane t of the result holds byte half * 8 + t of each row, row j
// in byte j.
struct row_gather {
  alignas(64) unsigned char index[2][64];
};

constexpr row_gather make_row_gather() {
  row_gather gather{};
  for (int half = 0; half < 2; ++half)
    for (int t = 0; t < 8; ++t)
      for (int j = 0; j < 8; ++j)
        gather.index[half][8 * t + j] =
            static_cast<unsigned char>((j < 4 ? 16 * j : 64 + 16 * (j - 4)) + 8 * half + t);
  return gather;
}

constexpr row_gather gather_rows = make_row_gather();

// The permutes that interleave three vectors of lanes elements into
// whole three-element columns: output vector m (of the three that fill
// lanes columns) takes element c of source 0 or 1 from a two-source
// permute (pair_index), and element c of source 2 where its bit in
// third_mask is set (third_index).
template <typename element, int lanes>
struct three_way_weave {
  alignas(64) element pair_index[3][lanes];
  alignas(64) element third_index[3][lanes];
  unsigned long long third_mask[3];
};

template <typename element, int lanes>
constexpr three_way_weave<element, lanes> make_three_way_weave() {
  three_way_weave<element, lanes> weave{};
  for (int m = 0; m < 3; ++m)
    for (int p = 0; p < lanes; ++p) {
      const int o = lanes * m + p;
      const int column = o / 3;
      const int source = o % 3;
      weave.pair_index[m][p] = static_cast<element>(source == 1 ? lanes + column : column);
      weave.third_index[m][p] = static_cast<element>(column);
      if (source == 2) weave.third_mask[m] |= 1ull << p;
    }
  return weave;
}

// Three-byte columns: the three groups' bytes.
constexpr three_way_weave<unsigned char, 64> weave_three = make_three_way_weave<unsigned char, 64>();

// Six-byte columns, in two steps: bytes of groups 2q and 2q + 1 into
// 16-bit words (32 columns a vector, word_pairs for columns 0 to 31 and 32
// to 63), then the three words of each column from the three word vectors
// (output vectors m and m + 3 alike: m takes columns 0 to 31, m + 3 the
// next 32).
struct word_pairs {
  alignas(64) unsigned char index[2][64];
};

constexpr word_pairs make_word_pairs() {
  word_pairs pairs{};
  for (int half = 0; half < 2; ++half)
    for (int p = 0; p < 64; ++p)
      pairs.index[half][p] = static_cast<unsigned char>((p % 2 == 1 ? 64 : 0) + 32 * half + p / 2);
  return pairs;
}

constexpr word_pairs pair_groups = make_word_pairs();
constexpr three_way_weave<unsigned short, 32> weave_words = make_three_way_weave<unsigned short, 32>();

AVX512_KERNEL inline __m512i load_vector(const void* bytes) { return _mm512_load_si512(bytes); }

// Four rows' 16 bytes from first (rows stride apart), one row to a 16-byte
// lane; a tail chunk reads only the bytes its mask has, the rest zero. A
// whole chunk puts rows 1 to 3 in their lanes by masked broadcasts, loads
// that need no shuffle of their own.
AVX512_KERNEL inline __m512i load_four_rows(const unsigned char* first, size_t stride, __mmask16 bytes) {
  const __m128i r0 = _mm_maskz_loadu_epi8(bytes, first);
  const __m128i r1 = _mm_maskz_loadu_epi8(bytes, first + stride);
  const __m128i r2 = _mm_maskz_loadu_epi8(bytes, first + 2 * stride);
  const __m128i r3 = _mm_maskz_loadu_epi8(bytes, first + 3 * stride);
  const __m512i low = _mm512_inserti32x4(_mm512_castsi128_si512(r0), r1, 1);
  return _mm512_inserti32x4(_mm512_inserti32x4(low, r2, 2), r3, 3);
}

AVX512_KERNEL inline __m512i load_four_rows(const unsigned char* first, size_t stride) {
  __m512i rows = _mm512_castsi128_si512(_mm_loadu_si128(reinterpret_cast<const __m128i*>(first)));
  rows = _mm512_mask_broadcast_i32x4(rows, 0x00F0, _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + stride)));
  rows =
      _mm512_mask_broadcast_i32x4(rows, 0x0F00, _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + 2 * stride)));
  return _mm512_mask_broadcast_i32x4(rows, 0xF000,
                                     _mm_loadu_si128(reinterpret_cast<const __m128i*>(first + 3 * stride)));
}

// Group k's byte of the chunk's 128 columns: columns 0 to 63 in low,
// 64 to 127 in high.
template <bool tail>
AVX512_KERNEL inline void group_bytes(const unsigned char* group, size_t stride, __mmask16 bytes, __m512i* low,
                                      __m512i* high) {
  const __m512i first = tail ? load_four_rows(group, stride, bytes) : load_four_rows(group, stride);
  const __m512i second =
      tail ? load_four_rows(group + 4 * stride, stride, bytes) : load_four_rows(group + 4 * stride, stride);
  const __m512i selectors = _mm512_set1_epi64(column_selectors);
  const __m512i lanes_low = _mm512_permutex2var_epi8(first, load_vector(gather_rows.index[0]), second);
  const __m512i lanes_high = _mm512_permutex2var_epi8(first, load_vector(gather_rows.index[1]), second);
  *low = _mm512_gf2p8affine_epi64_epi8(selectors, lanes_low, 0);
  *high = _mm512_gf2p8affine_epi64_epi8(selectors, lanes_high, 0);
}

// 64 three-byte columns from the three groups' bytes of them, to out.
AVX512_KERNEL inline void store_three_byte_columns(const __m512i bytes[3], unsigned char* out) {
  for (int m = 0; m < 3; ++m) {
    __m512i woven = _mm512_permutex2var_epi8(bytes[0], load_vector(weave_three.pair_index[m]), bytes[1]);
    woven = _mm512_mask_permutexvar_epi8(woven, weave_three.third_mask[m], load_vector(weave_three.third_index[m]),
                                         bytes[2]);
    _mm512_storeu_si512(out + 64 * m, woven);
  }
}

// 64 six-byte columns from the six groups' bytes of them, to out.
AVX512_KERNEL inline void store_six_byte_columns(const __m512i bytes[6], unsigned char* out) {
  __m512i words[2][3];  // [columns 0 to 31, 32 to 63][pair of groups]
  for (int half = 0; half < 2; ++half)
    for (int q = 0; q < 3; ++q)
      words[half][q] = _mm512_permutex2var_epi8(bytes[2 * q], load_vector(pair_groups.index[half]), bytes[2 * q + 1]);
  for (int half = 0; half < 2; ++half)
    for (int m = 0; m < 3; ++m) {
      __m512i woven = _mm512_permutex2var_epi16(words[half][0], load_vector(weave_words.pair_index[m]), words[half][1]);
      woven = _mm512_mask_permutexvar_epi16(woven, static_cast<__mmask32>(weave_words.third_mask[m]),
                                            load_vector(weave_words.third_index[m]), words[half][2]);
      _mm512_storeu_si512(out + 192 * half + 64 * m, woven);
    }
}

// One chunk of 128 columns of every group, to out (128 * groups bytes);
// inlined into the span's loop, which then keeps the permutes' index
// vectors in registers from chunk to chunk.
template <uint32_t groups, bool tail>
AVX512_KERNEL __attribute__((always_inline)) inline void transpose_chunk(const unsigned char* source, size_t stride,
                                                                         __mmask16 bytes, unsigned char* out) {
  __m512i low[groups], high[groups];
  for (uint32_t k = 0; k < groups; ++k)
    group_bytes<tail>(source + size_t{8 * k} * stride, stride, bytes, &low[k], &high[k]);
  if constexpr (groups == 1) {
    _mm512_storeu_si512(out, low[0]);
    _mm512_storeu_si512(out + 64, high[0]);
  } else if constexpr (groups == 3) {
    store_three_byte_columns(low, out);
    store_three_byte_columns(high, out + 192);
  } else {
    store_six_byte_columns(low, out);
    store_six_byte_columns(high, out + 384);
  }
}

template <uint32_t groups>
AVX512_KERNEL void transpose_span(const column_target& target, const unsigned char* source, size_t stride,
                                  uint32_t b_begin, uint32_t span_bytes) {
  unsigned char* out = target.columns + size_t{b_begin * 8 - target.first_column} * groups;
  const uint32_t chunks = span_bytes / 16;
  for (uint32_t chunk = 0; chunk < chunks; ++chunk, source += 16, out += 128 * groups)
    transpose_chunk<groups, false>(source, stride, 0xFFFF, out);
  const uint32_t left = span_bytes % 16;
  if (left != 0) transpose_chunk<groups, true>(source, stride, static_cast<__mmask16>((1u << left) - 1), out);
}

}  // namespace

bool avx512_kernel_fits(uint32_t bytes_per_column) {
  return bytes_per_column == 1 || bytes_per_column == 3 || bytes_per_column == 6;
}

void transpose_all_rows_avx512(const column_target& target, const unsigned char* source, size_t stride,
                               uint32_t b_begin, uint32_t span_bytes) {
  switch (target.bytes_per_column) {
    case 1:
      transpose_span<1>(target, source, stride, b_begin, span_bytes);
      break;
    case 3:
      transpose_span<3>(target, source, stride, b_begin, span_bytes);
      break;
    case 6:
      transpose_span<6>(target, source, stride, b_begin, span_bytes);
      break;
  }
}

bool processor_has_avx512_kernel() {
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("gfni");
}

#else

bool avx512_kernel_fits(uint32_t) { return false; }

void transpose_all_rows_avx512(const column_target&, const unsigned char*, size_t, uint32_t, uint32_t) {}

bool processor_has_avx512_kernel() { return false; }

#endif

// The vector kernels of the pin-column transposition, for band_columns.cpp:
// most turn whole chunks of 16 row bytes (128 columns) of full groups of 8
// rows into bytes of the pin columns, the most significant bit of each row
// byte gathered with movemask, one column after another; the whole-band
// kernels (AVX2, AVX-512) make every byte of a span's columns at once.
#pragma once

#include <cstddef>
#include <cstdint>

// Which kernels this build has: SSE2 wherever the compiler targets it, and
// AVX2 and AVX-512 beside it on x86, chosen at run time
// (processor_has_avx2, processor_has_avx512_kernel).
#if defined(__SSE2__)
#define COLUMN_KERNELS_SSE2 1
#if defined(__x86_64__) || defined(__i386__)
#define COLUMN_KERNELS_AVX2 1
#define COLUMN_KERNELS_AVX512 1
#endif
#endif

// Where the kernels put a column: column x of a span that starts at
// first_column is bytes_per_column bytes at (x - first_column) *
// bytes_per_column of columns.
struct column_target {
  uint32_t first_column;
  uint32_t bytes_per_column;
  unsigned char* columns;
};

// Every kernel reads the rows of group k (rows 8k on) from source: the
// chunk's first row byte of row 8k, the rows stride bytes apart; so that a
// span's last chunk can come from a padded copy. b_begin is the row byte
// in the band of the first chunk's first column; every column of the
// chunks lies in the span, or before it in its first row byte, or in the
// column buffer's slack after it.

// Byte k of the columns, from the 8 rows 8k to 8k + 7 (SSE2).
void transpose_8_rows_sse2(const column_target& target, uint32_t k, const unsigned char* source, size_t stride,
                           uint32_t b_begin, uint32_t chunks);

// Bytes k and k + 1, from the 16 rows 8k to 8k + 15 (SSE2).
void transpose_16_rows_sse2(const column_target& target, uint32_t k, const unsigned char* source, size_t stride,
                            uint32_t b_begin, uint32_t chunks);

// Bytes k and k + 1, from 16 rows (AVX2): two chunks at once, one in each
// half of a vector; pairs counts pairs of chunks.
void transpose_16_rows_avx2(const column_target& target, uint32_t k, const unsigned char* source, size_t stride,
                            uint32_t b_begin, uint32_t pairs);

// The one byte of one-byte columns (the 8-dot modes), from the 8 rows of
// the band (AVX2): two chunks at once, every 8 x 8 block of bits
// transposed in its 64-bit lane by three rounds of shifts and masks, so the
// columns come out in order and are stored 16 at a time. pairs counts pairs
// of chunks.
void transpose_8_rows_avx2(const column_target& target, const unsigned char* source, size_t stride, uint32_t b_begin,
                           uint32_t pairs);

// Bytes k to k + 3, from the 32 rows 8k to 8k + 31, or from the 24 rows 8k
// to 8k + 23 when rows is 24 (AVX2): four bytes of a column stored at once.
// With 24 rows the fourth byte stored is junk, a copy of the third: the
// caller makes sure a later store overwrites it (byte k + 3 is a byte of a
// later group, or the next column's first byte of this same pass).
void transpose_32_rows_avx2(const column_target& target, uint32_t k, const unsigned char* source, size_t stride,
                            uint32_t rows, uint32_t b_begin, uint32_t chunks);

// Every byte of the columns of a span from all the band's rows at once
// (AVX2), for columns of 3 or 6 bytes (avx2_band_kernel_fits) and a band
// whose rows fill them all: the span_bytes row bytes from b_begin, source
// being the first of them in row 0. 32 row bytes (256 columns) a step,
// the bits of each group of 8 rows transposed across its 8 row vectors,
// then the groups' bytes interleaved into whole columns by byte
// transposition; every store is exact. The rest of the span as one more
// step that ends on its last byte; a span of less than a step from a
// padded copy, whose columns past the span land in the column buffer's
// slack.
bool avx2_band_kernel_fits(uint32_t bytes_per_column);
void transpose_all_rows_avx2(const column_target& target, const unsigned char* source, size_t stride,
                             uint32_t b_begin, uint32_t span_bytes);

// Whether the processor runs the AVX2 kernels.
bool processor_has_avx2();

// Every byte of the columns of a span from all the band's rows at once
// (AVX-512 with VBMI and GFNI; column_kernels_avx512.cpp), for columns of
// 1, 3 or 6 bytes (avx512_kernel_fits) and a band whose rows fill them
// all: the span_bytes row bytes from b_begin, source being the first of
// them in row 0. Whole chunks of 16 row bytes, then the rest as one more
// chunk read through a mask; its columns past the span land in the column
// buffer's slack.
bool avx512_kernel_fits(uint32_t bytes_per_column);
void transpose_all_rows_avx512(const column_target& target, const unsigned char* source, size_t stride,
                               uint32_t b_begin, uint32_t span_bytes);

// Whether the processor runs transpose_all_rows_avx512.
bool processor_has_avx512_kernel();

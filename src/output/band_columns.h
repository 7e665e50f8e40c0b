// Band rows into pin columns: the span of columns that hold a dot, found a
// word at a time, and the transposition of the band's rows into the column
// layout the print head reads, 8 x 8 bit blocks at a time in 64-bit words,
// or with the vector kernels of column_kernels.h (8 or 16 rows by 128
// columns at a time with SSE2; with AVX2 every row of a 24- or 48-dot band
// by 256, else 8 or 16 rows by 256 or 24 or 32 rows by 128; every row of
// the band by 128 with AVX-512).
#pragma once

#include <cstddef>
#include <cstdint>

// The rows of a band as the encoder reads them. Pixel x of a row is bit
// 0x80 >> (x % 8) of the row's byte x / 8; a set bit is a dot.
struct band_rows {
  const unsigned char* rows;  // row r begins r * stride bytes in
  uint32_t stride;            // bytes per row
  uint32_t row_count;         // rows that hold raster lines; later rows read as blank
};

// Finds the first and the last column within [begin_column, end_column)
// that holds a dot in any row. Returns false when there is none. Bits
// outside the range (such as the padding of a line's last byte) are never
// looked at.
bool find_dotted_span(const band_rows& band, uint32_t begin_column, uint32_t end_column,
                      uint32_t* first_column, uint32_t* last_column);

// Writes the pin columns first_column to last_column of the band into
// columns, bytes_per_column bytes each, one column after the other from
// span_start(first_column, bytes_per_column) on: byte k of a column holds
// rows 8k to 8k + 7, row 8k + j in bit 0x80 >> j, so the top dot is the
// most significant bit of the first byte. Rows from band.row_count on are
// written as no dots. The caller guarantees band.row_count <= 8 *
// bytes_per_column, and that columns holds column_buffer_bytes(n,
// bytes_per_column) bytes, n being the row bytes the span touches
// (last_column / 8 - first_column / 8 + 1; band.stride always does): the
// columns before first_column in its row byte, and columns past
// last_column as far as that, may be written (with anything).
void transpose_columns(const band_rows& band, uint32_t first_column, uint32_t last_column,
                       uint32_t bytes_per_column, unsigned char* columns);

// Where transpose_columns puts column first_column in its buffer: after
// the columns before it in its row byte, which the vector kernels write
// with it.
inline size_t span_start(uint32_t first_column, uint32_t bytes_per_column) {
  return size_t{first_column % 8} * bytes_per_column;
}

// The ways transpose_columns can run: the word-wide 8 x 8 blocks alone, or
// with the SSE2 kernels, or with the AVX2 kernels (the whole-band one for
// 24- and 48-dot bands whose rows are all there) and SSE2 for what they
// leave, or with the AVX-512 kernel (bands of 8-, 24- and 48-dot columns
// whose rows are all there; the AVX2 path for any other). All write the
// same bytes.
enum column_path { COLUMN_PATH_WORDS, COLUMN_PATH_SSE2, COLUMN_PATH_AVX2, COLUMN_PATH_AVX512 };

// Whether this build on this processor can run path.
bool column_path_available(column_path path);

// The fastest path available: the one transpose_columns takes.
column_path fastest_column_path();

// transpose_columns on the given path, which must be available (the tests
// compare every path with the pixel reference).
void transpose_columns_on(column_path path, const band_rows& band, uint32_t first_column, uint32_t last_column,
                          uint32_t bytes_per_column, unsigned char* columns);

// find_dotted_span on the given path, which must be available: the rows
// are merged with AVX2 on the AVX2 and AVX-512 paths, in 16-byte vectors
// on the others.
bool find_dotted_span_on(column_path path, const band_rows& band, uint32_t begin_column, uint32_t end_column,
                         uint32_t* first_column, uint32_t* last_column);

// The size of the buffer transpose_columns writes a span that touches
// row_bytes bytes of each row into, bytes_per_column bytes per column.
size_t column_buffer_bytes(uint32_t row_bytes, uint32_t bytes_per_column);

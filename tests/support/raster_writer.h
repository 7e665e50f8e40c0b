// Real CUPS raster streams for tests, written with libcups from a compact
// page description.
//
//   test_page page = blank_page(64, 48);          // 64 x 48 dots at 180 dpi
//   set_dot(page, 3, 5);
//   fill_rect(page, 10, 0, 8, 24);
//   std::string stream = raster_stream({page, blank_page(64, 24)});
//
// Header fields are written exactly as the page asks, also when they
// contradict each other (a bytes_per_line that does not match the width, a
// row count of 0, ...): hostile pages are the point of some tests. The one
// value filled in is bytes_per_line 0, which means "the natural line length".
#pragma once

#include <cups/raster.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// One page: the header values the filter reads, and a 1-bit picture.
struct test_page {
    unsigned width = 0;           // cupsWidth, dots per raster line
    unsigned height = 0;          // cupsHeight, raster lines on the page
    unsigned h_dpi = 180;         // HWResolution[0], horizontal dots per inch
    unsigned v_dpi = 180;         // HWResolution[1], vertical dots per inch
    unsigned row_count = 24;      // cupsRowCount, raster lines per print band
    unsigned color_space = 3;     // cupsColorSpace; 3 is CUPS_CSPACE_K (black)
    unsigned bits_per_pixel = 1;  // cupsBitsPerPixel; cupsBitsPerColor is the same
    unsigned bytes_per_line = 0;  // cupsBytesPerLine; 0 = (width * bits_per_pixel + 7) / 8
    unsigned num_copies = 1;      // NumCopies

    // The picture, 1 bit per dot whatever bits_per_pixel says: row y starts
    // at y * picture_stride(page) bytes, dot x is bit 0x80 >> (x % 8) of byte
    // x / 8 (the leftmost dot in the most significant bit). Empty = all blank.
    // The drawing functions below size it; set width and height first.
    std::vector<unsigned char> dots;

    // Called last on the header before it is written, for hostile fields
    // that have no member here (e.g. cupsBytesPerLine 0). The pixel data
    // follow the edited header: cupsHeight lines of cupsBytesPerLine bytes.
    // Leave empty normally.
    std::function<void(cups_page_header2_t&)> edit_header;
};

// A blank page of the given size; the other fields keep their defaults.
test_page blank_page(unsigned width, unsigned height, unsigned h_dpi = 180, unsigned v_dpi = 180,
                     unsigned row_count = 24);

// Pages made in one expression, for tables of cases:
//   {"dot_in_last_column", with_dots(blank_page(8191, 24), {{8190, 0}})},
//   {"diagonal", art_page({"#..", ".#.", "..#"})},
//   {"noise", random_page(640, 96, 7, 0.3)},
// Anything else: [] { test_page p = blank_page(64, 48); ...; return p; }()
//
// A copy of page with these (x, y) dots set.
test_page with_dots(test_page page, const std::vector<std::pair<unsigned, unsigned>>& dots);
// A page drawn from text rows ('#' is a dot, see draw_art): as wide as the
// longest row, as high as the row count.
test_page art_page(const std::vector<std::string>& rows, unsigned h_dpi = 180, unsigned v_dpi = 180,
                   unsigned row_count = 24);
// A page of random dots (see set_random_dots).
test_page random_page(unsigned width, unsigned height, std::uint32_t seed, double density, unsigned h_dpi = 180,
                      unsigned v_dpi = 180, unsigned row_count = 24);

// Bytes per row of the picture: (width + 7) / 8.
unsigned picture_stride(const test_page& page);

// The cupsBytesPerLine actually written: bytes_per_line, or the natural
// length when it is 0.
unsigned line_length(const test_page& page);

// Drawing. Every dot must lie inside width x height; one that does not fails
// the current test and is not drawn.
void set_dot(test_page& page, unsigned x, unsigned y);
void fill_rect(test_page& page, unsigned x, unsigned y, unsigned rect_width, unsigned rect_height);
void fill_row(test_page& page, unsigned y);
// Sets each dot with probability density (0.0 .. 1.0) from a fixed
// generator: the same seed always gives the same picture.
void set_random_dots(test_page& page, std::uint32_t seed, double density);
// Draws a small picture given as text rows, top row first: '#' is a dot,
// any other character is blank. Its top-left corner goes to (x, y).
void draw_art(test_page& page, unsigned x, unsigned y, const std::vector<std::string>& rows);

// Whether dot (x, y) is set; false outside the page.
bool get_dot(const test_page& page, unsigned x, unsigned y);

// Raster line y exactly as it is written: line_length(page) bytes, the
// picture's row cut or padded with zero bytes.
std::string page_line(const test_page& page, unsigned y);

// Where a stream breaks off, for truncated-input tests. page_index counts
// from 0 in the vector of pages.
struct stream_cut {
    enum kind_type { none, after_bytes, after_lines, inside_header };
    kind_type kind = none;
    std::size_t byte_count = 0;  // after_bytes: bytes kept from the stream start;
                                 // after_lines: bytes kept of the following line;
                                 // inside_header: bytes kept of the page's header
    std::size_t page_index = 0;  // after_lines, inside_header: the page cut
    unsigned line_count = 0;     // after_lines: whole raster lines kept of that page
};

// The whole stream.
stream_cut no_cut();
// The first byte_count bytes of the stream.
stream_cut cut_after_bytes(std::size_t byte_count);
// Everything up to line line_count of page page_index, plus partial_bytes
// bytes of the next line. Plain encoding only.
stream_cut cut_after_lines(std::size_t page_index, unsigned line_count, std::size_t partial_bytes = 0);
// Everything before page page_index's header, plus header_bytes bytes of it
// (0 ends the stream right before the header).
stream_cut cut_inside_header(std::size_t page_index, std::size_t header_bytes = 100);

// How the pixel data are stored: plain (CUPS_RASTER_WRITE, a version 3
// stream) or run-length compressed (CUPS_RASTER_WRITE_COMPRESSED, version 2,
// what the CUPS rasterizers send).
enum class raster_encoding { plain, compressed };

// The raster stream of the pages, cut as asked. Zero pages give a stream
// that holds only the sync word. A libcups failure or a cut past the end
// fails the current test.
std::string raster_stream(const std::vector<test_page>& pages, const stream_cut& cut = no_cut(),
                          raster_encoding encoding = raster_encoding::plain);

// Writes raster_stream(pages, cut, encoding) to path. Returns 0, or -1 after
// failing the current test.
int write_raster_file(const std::string& path, const std::vector<test_page>& pages,
                      const stream_cut& cut = no_cut(), raster_encoding encoding = raster_encoding::plain);

// The alignment page for pre-printed forms: rulers in millimetres along the
// top and left edges of the printable area, crosses at known places and
// the print offset in force, written as text. The user holds the printed
// page against a form, reads off how far to move the print and enters it
// on the Media page. The page is drawn where the printer puts a raster: its
// column 0, line 0 on the paper at the origin the printer starts from, so
// every mark lands at its distance from the paper's top left corner. The
// offset itself is not drawn in: the job applies it like any other.
// No PAPPL in here: the test page callback prints it, a preview can draw
// it without printing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

// The page to draw. Lengths in hundredths of a millimetre.
struct alignment_page {
  const char* media_name;   // PWG name of the sheet, for the raster header; nullptr: custom
  int width, length;        // the sheet
  int left_margin, right_margin, top_margin, bottom_margin;  // its printable area
  int origin_x, origin_y;   // where the printer prints raster column 0, line 0: from the paper's left edge and top
  uint32_t h_dpi, v_dpi;    // the raster's resolution
  int offset_down, offset_right;  // the print offset jobs get, for the text
};

// The marks, in hundredths of a millimetre. Ticks every millimetre; the
// 10 mm ticks carry their number.
constexpr int tick_1mm_length = 150;
constexpr int tick_5mm_length = 250;
constexpr int tick_10mm_length = 400;
constexpr int label_gap = 50;        // from a tick's end to its number
constexpr int font_cell = 40;        // one cell of a glyph, each way (rounded to whole dots, at least one)
constexpr int cross_arm = 400;       // from a cross's centre to each arm's end
constexpr int corner_arm = 500;      // the crosses on the printable area's corners, clipped to it
constexpr int cross_places_mm[] = {20, 50};  // crosses at (20 mm, 20 mm) and (50 mm, 50 mm) from the corner
constexpr int text_left_mm = 25;     // the text block's top left corner on the paper
constexpr int text_top_mm = 60;

// The length of the tick at mm millimetres from the paper's edge.
int tick_length(int mm);

// A length in hundredths of a millimetre as dots at dpi: mm x dpi / 25.4,
// rounded to the nearest dot, halves away from zero.
int32_t hmm_to_dots(int hundredths_mm, uint32_t dpi);

// The page as drawn: one bit a dot, set where the printer puts ink.
struct alignment_bitmap {
  uint32_t width = 0, height = 0;   // dots: from the origin to the printable area's right and bottom edges
  uint32_t h_dpi = 0, v_dpi = 0;
  int32_t origin_x = 0, origin_y = 0;  // the paper dot of column 0, line 0
  uint32_t bytes_per_line = 0;         // (width + 7) / 8
  std::unique_ptr<uint8_t[]> ink;      // line after line; dot x in bit 0x80 >> (x % 8)
};

// The most dots drawn: a 14 7/8 in by 100 in form at 360 x 360 dpi.
constexpr uint64_t max_alignment_dots = uint64_t{1} << 28;

// Draws the page. Returns 0; 22 when the resolution is 0, the printable
// area is empty or lies before the origin, or the page has more than
// max_alignment_dots; 12 when memory runs out.
int draw_alignment_page(const alignment_page& page, alignment_bitmap* bitmap);

// Whether dot (x, y) of the bitmap, counted from the origin, has ink.
bool alignment_ink(const alignment_bitmap& bitmap, uint32_t x, uint32_t y);

// Line y as 8-bit gray (0 black, 255 white), bitmap.width bytes.
void alignment_gray_line(const alignment_bitmap& bitmap, uint32_t y, unsigned char* line);

// The offset line of the text: "OFFSET DOWN 1.50 MM RIGHT -0.50 MM".
void alignment_offset_text(int down_hmm, int right_hmm, char* text, size_t text_size);

// Draws the page and writes it to fd as a one-page 8-bit gray (sgray_8) PWG
// raster: the header of the sheet at the page's resolution, the lines from
// the origin to the printable area's right and bottom edges. Returns 0; the
// result of draw_alignment_page; 5 when a write fails.
int make_alignment_raster(const alignment_page& page, int fd);

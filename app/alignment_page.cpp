#include "alignment_page.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include <cups/raster.h>

#include "alignment_font.h"
#include "results.h"

namespace {

constexpr int hmm_per_inch = 2540;  // hundredths of a millimetre in an inch
constexpr int hmm_per_mm = 100;
constexpr int line_pitch_cells = 10;  // from one text line's top to the next

// Where the page's marks go, in paper dots (from the paper's left edge and
// top), and the area ink may fall in.
struct canvas {
  alignment_bitmap* bitmap;
  int32_t left, right, top, bottom;  // the printable area, inclusive, clipped to the bitmap
  int32_t cell_x, cell_y;            // dots of one font cell
};

void put_dot(const canvas& c, int32_t x, int32_t y) {
  if (x < c.left || x > c.right || y < c.top || y > c.bottom) return;
  alignment_bitmap& b = *c.bitmap;
  const uint32_t bx = static_cast<uint32_t>(x - b.origin_x);
  const uint32_t by = static_cast<uint32_t>(y - b.origin_y);
  b.ink[size_t{by} * b.bytes_per_line + bx / 8] |= static_cast<uint8_t>(0x80u >> (bx % 8));
}

void across(const canvas& c, int32_t from_x, int32_t to_x, int32_t y) {
  for (int32_t x = from_x; x <= to_x; ++x) put_dot(c, x, y);
}

void down(const canvas& c, int32_t x, int32_t from_y, int32_t to_y) {
  for (int32_t y = from_y; y <= to_y; ++y) put_dot(c, x, y);
}

// Dots across a text of n characters.
int32_t text_width(const canvas& c, size_t n) {
  return n == 0 ? 0 : static_cast<int32_t>(n * glyph_advance - (glyph_advance - glyph_columns)) * c.cell_x;
}

int32_t text_height(const canvas& c) { return glyph_rows * c.cell_y; }

// Writes text with its top left corner at (x, y); characters the font does
// not have are left blank.
void write_text(const canvas& c, int32_t x, int32_t y, const char* text) {
  for (size_t i = 0; text[i] != '\0'; ++i) {
    const uint8_t* rows = glyph_of(text[i]);
    const int32_t glyph_x = x + static_cast<int32_t>(i * glyph_advance) * c.cell_x;
    if (rows == nullptr) continue;
    for (int row = 0; row < glyph_rows; ++row)
      for (int column = 0; column < glyph_columns; ++column) {
        if ((rows[row] & (0x10u >> column)) == 0) continue;
        for (int32_t dy = 0; dy < c.cell_y; ++dy)
          for (int32_t dx = 0; dx < c.cell_x; ++dx)
            put_dot(c, glyph_x + column * c.cell_x + dx, y + row * c.cell_y + dy);
      }
  }
}

// A cross centred on (x, y) with arms of arm_x and arm_y dots; what falls
// outside the printable area is left out.
void cross(const canvas& c, int32_t x, int32_t y, int32_t arm_x, int32_t arm_y) {
  across(c, x - arm_x, x + arm_x, y);
  down(c, x, y - arm_y, y + arm_y);
}

// The top ruler: a line along the printable area's top edge with a tick
// down from it at every millimetre from the paper's left edge, numbered
// every 10 mm right of the left ruler's ticks.
void top_ruler(const canvas& c, const alignment_page& page, int32_t numbers_from_x) {
  across(c, c.left, c.right, c.top);
  const int32_t number_y = c.top + hmm_to_dots(tick_10mm_length + label_gap, page.v_dpi);
  for (int mm = 0;; ++mm) {
    const int32_t x = hmm_to_dots(mm * hmm_per_mm, page.h_dpi);
    if (x > c.right) break;
    if (x < c.left) continue;
    down(c, x, c.top, c.top + hmm_to_dots(tick_length(mm), page.v_dpi) - 1);
    if (mm % 10 != 0) continue;
    const std::string number = std::to_string(mm);
    const int32_t number_x = x - text_width(c, number.size()) / 2;
    if (number_x >= numbers_from_x) write_text(c, number_x, number_y, number.c_str());
  }
}

// The left ruler: a line along the printable area's left edge with a tick
// right from it at every millimetre from the paper's top, numbered every
// 10 mm below the top ruler's numbers.
void left_ruler(const canvas& c, const alignment_page& page, int32_t numbers_from_y) {
  down(c, c.left, c.top, c.bottom);
  const int32_t number_x = c.left + hmm_to_dots(tick_10mm_length + label_gap, page.h_dpi);
  for (int mm = 0;; ++mm) {
    const int32_t y = hmm_to_dots(mm * hmm_per_mm, page.v_dpi);
    if (y > c.bottom) break;
    if (y < c.top) continue;
    across(c, c.left, c.left + hmm_to_dots(tick_length(mm), page.h_dpi) - 1, y);
    if (mm % 10 != 0) continue;
    const int32_t number_y = y - text_height(c) / 2;
    if (number_y >= numbers_from_y) write_text(c, number_x, number_y, std::to_string(mm).c_str());
  }
}

// The crosses at known places and on the printable area's corners, and the
// text block.
void marks_and_text(const canvas& c, const alignment_page& page, int32_t printable_right, int32_t printable_bottom) {
  for (int mm : cross_places_mm) {
    const int32_t x = hmm_to_dots(mm * hmm_per_mm, page.h_dpi);
    const int32_t y = hmm_to_dots(mm * hmm_per_mm, page.v_dpi);
    cross(c, x, y, hmm_to_dots(cross_arm, page.h_dpi), hmm_to_dots(cross_arm, page.v_dpi));
    const std::string label = std::to_string(mm) + "," + std::to_string(mm) + " MM";
    write_text(c, x + 2 * c.cell_x, y + 2 * c.cell_y, label.c_str());
  }
  const int32_t corner_x = hmm_to_dots(corner_arm, page.h_dpi);
  const int32_t corner_y = hmm_to_dots(corner_arm, page.v_dpi);
  const int32_t printable_left = hmm_to_dots(page.left_margin, page.h_dpi);
  const int32_t printable_top = hmm_to_dots(page.top_margin, page.v_dpi);
  for (int32_t x : {printable_left, printable_right})
    for (int32_t y : {printable_top, printable_bottom}) cross(c, x, y, corner_x, corner_y);

  char offset[96];
  alignment_offset_text(page.offset_down, page.offset_right, offset, sizeof offset);
  char media[96];
  snprintf(media, sizeof media, "MEDIA %d.%02d X %d.%02d MM, %u X %u DPI", page.width / hmm_per_mm,
           page.width % hmm_per_mm, page.length / hmm_per_mm, page.length % hmm_per_mm, page.h_dpi, page.v_dpi);
  const char* const lines[] = {
      "ALIGNMENT PAGE",
      offset,
      media,
      "RULERS AND CROSSES: MM FROM THE PAPER EDGES",
      "PRINT TOO HIGH: ADD TO DOWN. TOO FAR LEFT: ADD TO RIGHT.",
  };
  const int32_t x = hmm_to_dots(text_left_mm * hmm_per_mm, page.h_dpi);
  int32_t y = hmm_to_dots(text_top_mm * hmm_per_mm, page.v_dpi);
  for (const char* line : lines) {
    write_text(c, x, y, line);
    y += line_pitch_cells * c.cell_y;
  }
}

// One font cell in dots at dpi: at least one.
int32_t cell_dots(uint32_t dpi) {
  const int32_t dots = hmm_to_dots(font_cell, dpi);
  return dots > 0 ? dots : 1;
}

}  // namespace

int tick_length(int mm) {
  if (mm % 10 == 0) return tick_10mm_length;
  if (mm % 5 == 0) return tick_5mm_length;
  return tick_1mm_length;
}

int32_t hmm_to_dots(int hundredths_mm, uint32_t dpi) {
  const int64_t scaled = int64_t{hundredths_mm} * dpi;
  const int64_t whole = (scaled >= 0 ? scaled + hmm_per_inch / 2 : scaled - hmm_per_inch / 2) / hmm_per_inch;
  return static_cast<int32_t>(whole);
}

int draw_alignment_page(const alignment_page& page, alignment_bitmap* bitmap) {
  if (page.h_dpi == 0 || page.v_dpi == 0) return RESULT_EINVAL;
  // The printable area in paper dots, its right and bottom edges inclusive.
  const int32_t left = hmm_to_dots(page.left_margin, page.h_dpi);
  const int32_t top = hmm_to_dots(page.top_margin, page.v_dpi);
  const int32_t right = hmm_to_dots(page.width - page.right_margin, page.h_dpi) - 1;
  const int32_t bottom = hmm_to_dots(page.length - page.bottom_margin, page.v_dpi) - 1;
  const int32_t origin_x = hmm_to_dots(page.origin_x, page.h_dpi);
  const int32_t origin_y = hmm_to_dots(page.origin_y, page.v_dpi);
  if (right < left || bottom < top || origin_x < 0 || origin_y < 0 || right < origin_x || bottom < origin_y)
    return RESULT_EINVAL;
  const uint64_t width = static_cast<uint64_t>(right - origin_x) + 1;
  const uint64_t height = static_cast<uint64_t>(bottom - origin_y) + 1;
  if (width * height > max_alignment_dots) return RESULT_EINVAL;

  bitmap->width = static_cast<uint32_t>(width);
  bitmap->height = static_cast<uint32_t>(height);
  bitmap->h_dpi = page.h_dpi;
  bitmap->v_dpi = page.v_dpi;
  bitmap->origin_x = origin_x;
  bitmap->origin_y = origin_y;
  bitmap->bytes_per_line = static_cast<uint32_t>((width + 7) / 8);
  const size_t bytes = size_t{bitmap->bytes_per_line} * bitmap->height;
  bitmap->ink.reset(new (std::nothrow) uint8_t[bytes]);
  if (bitmap->ink == nullptr) return RESULT_ENOMEM;
  memset(bitmap->ink.get(), 0, bytes);

  const canvas c{bitmap, left > origin_x ? left : origin_x, right, top > origin_y ? top : origin_y, bottom,
                 cell_dots(page.h_dpi), cell_dots(page.v_dpi)};
  // The numbers stay clear of the other ruler: the top ruler's start right
  // of the left ruler's longest ticks, the left ruler's below the top
  // ruler's numbers.
  const int32_t numbers_from_x = left + hmm_to_dots(tick_10mm_length + label_gap, page.h_dpi) + c.cell_x;
  const int32_t numbers_from_y =
      top + hmm_to_dots(tick_10mm_length + label_gap, page.v_dpi) + text_height(c) + c.cell_y;
  top_ruler(c, page, numbers_from_x);
  left_ruler(c, page, numbers_from_y);
  marks_and_text(c, page, right, bottom);
  return RESULT_OK;
}

bool alignment_ink(const alignment_bitmap& bitmap, uint32_t x, uint32_t y) {
  if (x >= bitmap.width || y >= bitmap.height) return false;
  return (bitmap.ink[size_t{y} * bitmap.bytes_per_line + x / 8] & (0x80u >> (x % 8))) != 0;
}

void alignment_gray_line(const alignment_bitmap& bitmap, uint32_t y, unsigned char* line) {
  for (uint32_t x = 0; x < bitmap.width; ++x) line[x] = alignment_ink(bitmap, x, y) ? 0 : 255;
}

void alignment_offset_text(int down_hmm, int right_hmm, char* text, size_t text_size) {
  // The sign separately: -50 is "-0.50", which 50 / 100 alone would lose.
  auto part = [](int hmm, char* out, size_t size) {
    const unsigned magnitude = hmm < 0 ? 0u - static_cast<unsigned>(hmm) : static_cast<unsigned>(hmm);
    snprintf(out, size, "%s%u.%02u", hmm < 0 ? "-" : "", magnitude / hmm_per_mm, magnitude % hmm_per_mm);
  };
  char down_text[24];
  char right_text[24];
  part(down_hmm, down_text, sizeof down_text);
  part(right_hmm, right_text, sizeof right_text);
  snprintf(text, text_size, "OFFSET DOWN %s MM RIGHT %s MM", down_text, right_text);
}

int make_alignment_raster(const alignment_page& page, int fd) {
  alignment_bitmap bitmap;
  const int drawn = draw_alignment_page(page, &bitmap);
  if (drawn != RESULT_OK) return drawn;

  char custom_name[128];
  const char* name = page.media_name;
  if (name == nullptr) {
    pwgFormatSizeName(custom_name, sizeof custom_name, "custom", nullptr, page.width, page.length, nullptr);
    name = custom_name;
  }
  pwg_media_t sheet{};
  sheet.pwg = name;
  sheet.width = page.width;
  sheet.length = page.length;
  cups_page_header2_t header;
  if (!cupsRasterInitPWGHeader(&header, &sheet, "sgray_8", static_cast<int>(page.h_dpi), static_cast<int>(page.v_dpi),
                               "one-sided", nullptr))
    return RESULT_EINVAL;
  // The sheet's size and name, the lines of the part the printer prints.
  header.cupsWidth = bitmap.width;
  header.cupsHeight = bitmap.height;
  header.cupsBytesPerLine = bitmap.width;

  std::unique_ptr<unsigned char[]> line(new (std::nothrow) unsigned char[bitmap.width]);
  if (line == nullptr) return RESULT_ENOMEM;
  cups_raster_t* raster = cupsRasterOpen(fd, CUPS_RASTER_WRITE_PWG);
  if (raster == nullptr) return RESULT_EIO;
  bool ok = cupsRasterWriteHeader2(raster, &header) != 0;
  for (uint32_t y = 0; ok && y < bitmap.height; ++y) {
    alignment_gray_line(bitmap, y, line.get());
    ok = cupsRasterWritePixels(raster, line.get(), bitmap.width) == bitmap.width;
  }
  cupsRasterClose(raster);
  return ok ? RESULT_OK : RESULT_EIO;
}

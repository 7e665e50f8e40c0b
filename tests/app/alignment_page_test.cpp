// The alignment page: its ruler ticks, crosses and corner marks land on the
// paper dots that mm x dpi / 25.4 (rounded) gives, at every resolution the
// drivers advertise; the offset is written, not drawn in; the raster file
// carries the drawing; the font has every character, each its own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <cups/raster.h>

#include "alignment_font.h"
#include "alignment_page.h"
#include "heads.h"

namespace {

// The app's margins on every form (1/4 in left and right, 1/6 in top and
// bottom) and Letter, in hundredths of a millimetre.
constexpr int letter_width = 21590, letter_length = 27940;
constexpr int side_margin = 635, end_margin = 423;

// The test's own conversion: millimetres to the nearest dot.
int32_t dot(double mm, uint32_t dpi) { return static_cast<int32_t>(std::lround(mm * dpi / 25.4)); }

struct resolution {
  uint32_t h, v;
};

// Every resolution of every head, the default (entry 1) first.
std::vector<resolution> head_resolutions() {
  std::vector<resolution> all;
  for (int i = 0; i < head_count; ++i)
    for (int entry : {1, 0, 2}) {
      const resolution r{static_cast<uint32_t>(heads[i].resolutions[entry][0]),
                         static_cast<uint32_t>(heads[i].resolutions[entry][1])};
      bool seen = false;
      for (const resolution& s : all) seen = seen || (s.h == r.h && s.v == r.v);
      if (!seen) all.push_back(r);
    }
  return all;
}

alignment_page letter_page(resolution r, int origin_y = end_margin) {
  return {"na_letter_8.5x11in", letter_width, letter_length, side_margin, side_margin, end_margin, end_margin,
          side_margin, origin_y, r.h, r.v, 0, 0};
}

// The printable area in paper dots, edges inclusive, as the test works it out.
struct area {
  int32_t left, right, top, bottom;
};

area printable(resolution r) {
  return {dot(side_margin / 100.0, r.h), dot((letter_width - side_margin) / 100.0, r.h) - 1,
          dot(end_margin / 100.0, r.v), dot((letter_length - end_margin) / 100.0, r.v) - 1};
}

// Ink at a paper dot of a page drawn from its origin.
bool ink_at(const alignment_bitmap& b, int32_t x, int32_t y) {
  if (x < b.origin_x || y < b.origin_y) return false;
  return alignment_ink(b, static_cast<uint32_t>(x - b.origin_x), static_cast<uint32_t>(y - b.origin_y));
}

std::string where(resolution r) { return std::to_string(r.h) + "x" + std::to_string(r.v) + " dpi"; }

// The tick lengths in millimetres, by what the millimetre is a multiple of.
double tick_mm(int mm) { return mm % 10 == 0 ? 4.0 : mm % 5 == 0 ? 2.5 : 1.5; }

TEST(AlignmentRulers, TicksAtEveryMillimetreOnTheirDotAtEveryResolution) {
  for (const resolution r : head_resolutions()) {
    SCOPED_TRACE(where(r));
    alignment_bitmap b;
    ASSERT_EQ(draw_alignment_page(letter_page(r), &b), 0);
    const area a = printable(r);
    // The raster is the printable area, from its corner.
    EXPECT_EQ(b.origin_x, a.left);
    EXPECT_EQ(b.origin_y, a.top);
    EXPECT_EQ(b.width, static_cast<uint32_t>(a.right - a.left + 1));
    EXPECT_EQ(b.height, static_cast<uint32_t>(a.bottom - a.top + 1));

    // The rulers' lines along the top and left edges.
    for (int32_t x = a.left; x <= a.right; ++x) ASSERT_TRUE(ink_at(b, x, a.top)) << "top edge, x " << x;
    for (int32_t y = a.top; y <= a.bottom; ++y) ASSERT_TRUE(ink_at(b, a.left, y)) << "left edge, y " << y;

    // Read each ruler across its ticks at three depths: within every tick,
    // past the 1 mm ticks, past the 5 mm ticks. Away from the corner where
    // the two rulers meet (the other ruler's 4 mm ticks); the corner marks
    // on the far edge are part of what is read.
    for (double depth : {0.75, 2.0, 3.25}) {
      SCOPED_TRACE("depth " + std::to_string(depth) + " mm");
      std::set<int32_t> want_x{a.right}, got_x;
      for (int mm = 0; dot(mm, r.h) <= a.right; ++mm)
        if (dot(mm, r.h) >= a.left && tick_mm(mm) > depth) want_x.insert(dot(mm, r.h));
      const int32_t row = a.top + dot(depth, r.v);
      for (int32_t x = a.left + dot(4.0, r.h); x <= a.right; ++x)
        if (ink_at(b, x, row)) got_x.insert(x);
      for (auto it = want_x.begin(); it != want_x.end();)
        it = *it < a.left + dot(4.0, r.h) ? want_x.erase(it) : std::next(it);
      EXPECT_EQ(got_x, want_x) << "top ruler";

      std::set<int32_t> want_y{a.bottom}, got_y;
      for (int mm = 0; dot(mm, r.v) <= a.bottom; ++mm)
        if (dot(mm, r.v) >= a.top + dot(4.0, r.v) && tick_mm(mm) > depth) want_y.insert(dot(mm, r.v));
      const int32_t column = a.left + dot(depth, r.h);
      for (int32_t y = a.top + dot(4.0, r.v); y <= a.bottom; ++y)
        if (ink_at(b, column, y)) got_y.insert(y);
      EXPECT_EQ(got_y, want_y) << "left ruler";
    }
  }
}

TEST(AlignmentRulers, CrossesAndCornerMarksOnTheirDots) {
  for (const resolution r : head_resolutions()) {
    SCOPED_TRACE(where(r));
    alignment_bitmap b;
    ASSERT_EQ(draw_alignment_page(letter_page(r), &b), 0);
    // Crosses with 4 mm arms at (20 mm, 20 mm) and (50 mm, 50 mm), clear
    // one dot past each arm's end.
    for (double mm : {20.0, 50.0}) {
      SCOPED_TRACE("cross at " + std::to_string(mm) + " mm");
      const int32_t x = dot(mm, r.h), y = dot(mm, r.v), arm_x = dot(4.0, r.h), arm_y = dot(4.0, r.v);
      for (int32_t d = -arm_x; d <= arm_x; ++d) EXPECT_TRUE(ink_at(b, x + d, y)) << "across, " << d;
      for (int32_t d = -arm_y; d <= arm_y; ++d) EXPECT_TRUE(ink_at(b, x, y + d)) << "down, " << d;
      EXPECT_FALSE(ink_at(b, x - arm_x - 1, y));
      EXPECT_FALSE(ink_at(b, x + arm_x + 1, y));
      EXPECT_FALSE(ink_at(b, x, y - arm_y - 1));
      EXPECT_FALSE(ink_at(b, x, y + arm_y + 1));
    }
    // The corners of the printable area: the arms of a 5 mm cross that lie
    // on the page, along its edges, and nothing past them.
    const area a = printable(r);
    const int32_t arm_x = dot(5.0, r.h), arm_y = dot(5.0, r.v);
    for (int32_t d = 0; d <= arm_x; ++d) {
      EXPECT_TRUE(ink_at(b, a.right - d, a.bottom)) << "bottom right, across " << d;
      EXPECT_TRUE(ink_at(b, a.left + d, a.bottom)) << "bottom left, across " << d;
    }
    for (int32_t d = 0; d <= arm_y; ++d) {
      EXPECT_TRUE(ink_at(b, a.right, a.top + d)) << "top right, down " << d;
      EXPECT_TRUE(ink_at(b, a.right, a.bottom - d)) << "bottom right, down " << d;
    }
    EXPECT_FALSE(ink_at(b, a.right - arm_x - 1, a.bottom));
    EXPECT_FALSE(ink_at(b, a.left + arm_x + 1, a.bottom));
    EXPECT_FALSE(ink_at(b, a.right, a.top + arm_y + 1));
    EXPECT_FALSE(ink_at(b, a.right, a.bottom - arm_y - 1));
  }
}

TEST(AlignmentRulers, MarksStayOnThePaperDotsWhereverThePrinterStarts) {
  // Without a page format the printer prints line 0 at the top of form:
  // the raster then starts there, and every mark is on the same paper dot.
  for (const resolution r : head_resolutions()) {
    SCOPED_TRACE(where(r));
    alignment_bitmap from_margin, from_top;
    ASSERT_EQ(draw_alignment_page(letter_page(r), &from_margin), 0);
    ASSERT_EQ(draw_alignment_page(letter_page(r, 0), &from_top), 0);
    ASSERT_EQ(from_top.origin_y, 0);
    ASSERT_EQ(from_top.height, from_margin.height + static_cast<uint32_t>(from_margin.origin_y));
    for (int32_t y = 0; y < static_cast<int32_t>(from_top.height); ++y)
      for (int32_t x = from_top.origin_x; x < from_top.origin_x + static_cast<int32_t>(from_top.width); ++x)
        ASSERT_EQ(ink_at(from_top, x, y), ink_at(from_margin, x, y)) << "paper dot " << x << ", " << y;
  }
}

TEST(AlignmentText, OffsetLineWithItsSignAndHundredths) {
  struct text_case {
    int down, right;
    const char* text;
  };
  const text_case cases[] = {
      {0, 0, "OFFSET DOWN 0.00 MM RIGHT 0.00 MM"},
      {150, -50, "OFFSET DOWN 1.50 MM RIGHT -0.50 MM"},  // under a millimetre, the sign is kept
      {-5, 500, "OFFSET DOWN -0.05 MM RIGHT 5.00 MM"},
      {-500, -123, "OFFSET DOWN -5.00 MM RIGHT -1.23 MM"},
  };
  for (const text_case& c : cases) {
    char text[96];
    alignment_offset_text(c.down, c.right, text, sizeof text);
    EXPECT_STREQ(text, c.text);
  }
}

TEST(AlignmentText, TheOffsetIsWrittenNotDrawnIn) {
  // Everything above the text block is the same with and without an
  // offset: the job moves the print, the page does not.
  const resolution r{180, 180};
  alignment_page moved = letter_page(r);
  moved.offset_down = 150;
  moved.offset_right = -50;
  alignment_bitmap plain, offset;
  ASSERT_EQ(draw_alignment_page(letter_page(r), &plain), 0);
  ASSERT_EQ(draw_alignment_page(moved, &offset), 0);
  ASSERT_EQ(plain.width, offset.width);
  ASSERT_EQ(plain.height, offset.height);
  const uint32_t text_line = static_cast<uint32_t>(dot(text_top_mm, r.v) - plain.origin_y);
  bool text_differs = false;
  for (uint32_t y = 0; y < plain.height; ++y)
    for (uint32_t x = 0; x < plain.width; ++x) {
      if (y < text_line) {
        ASSERT_EQ(alignment_ink(plain, x, y), alignment_ink(offset, x, y)) << x << ", " << y;
      }
      text_differs = text_differs || alignment_ink(plain, x, y) != alignment_ink(offset, x, y);
    }
  EXPECT_TRUE(text_differs) << "the offset line reads the same for both offsets";
}

TEST(AlignmentRaster, FileCarriesTheDrawingOnTheSheet) {
  const resolution r{360, 180};
  alignment_page page = letter_page(r);
  page.offset_down = -250;
  FILE* file = tmpfile();
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(make_alignment_raster(page, fileno(file)), 0);
  alignment_bitmap b;
  ASSERT_EQ(draw_alignment_page(page, &b), 0);

  rewind(file);
  cups_raster_t* raster = cupsRasterOpen(fileno(file), CUPS_RASTER_READ);
  ASSERT_NE(raster, nullptr);
  cups_page_header2_t header;
  ASSERT_TRUE(cupsRasterReadHeader2(raster, &header));
  EXPECT_EQ(header.cupsColorSpace, CUPS_CSPACE_SW);
  EXPECT_EQ(header.cupsBitsPerPixel, 8u);
  EXPECT_EQ(header.HWResolution[0], 360u);
  EXPECT_EQ(header.HWResolution[1], 180u);
  EXPECT_EQ(header.PageSize[0], 612u);  // 8.5 x 11 in in points
  EXPECT_EQ(header.PageSize[1], 792u);
  EXPECT_STREQ(header.cupsPageSizeName, "na_letter_8.5x11in");
  ASSERT_EQ(header.cupsWidth, b.width);
  ASSERT_EQ(header.cupsHeight, b.height);
  ASSERT_EQ(header.cupsBytesPerLine, b.width);
  std::vector<unsigned char> line(b.width);
  for (uint32_t y = 0; y < b.height; ++y) {
    ASSERT_EQ(cupsRasterReadPixels(raster, line.data(), b.width), b.width) << "line " << y;
    for (uint32_t x = 0; x < b.width; ++x)
      ASSERT_EQ(line[x], alignment_ink(b, x, y) ? 0 : 255) << x << ", " << y;
  }
  EXPECT_FALSE(cupsRasterReadHeader2(raster, &header)) << "one page only";
  cupsRasterClose(raster);
  fclose(file);
}

TEST(AlignmentRaster, RefusesPagesItCannotDraw) {
  struct refusal {
    const char* name;
    alignment_page page;
  };
  const refusal cases[] = {
      {"no resolution", {nullptr, 21590, 27940, 635, 635, 423, 423, 635, 423, 0, 180, 0, 0}},
      {"margins wider than the sheet", {nullptr, 1000, 27940, 635, 635, 423, 423, 635, 423, 180, 180, 0, 0}},
      {"origin right of the printable area", {nullptr, 21590, 27940, 635, 635, 423, 423, 21000, 423, 180, 180, 0, 0}},
      {"origin above the paper", {nullptr, 21590, 27940, 635, 635, 423, 423, 635, -100, 180, 180, 0, 0}},
      {"more dots than a 100 in form at 360 dpi", {nullptr, 37783, 2540000, 635, 635, 423, 423, 635, 423, 360, 360, 0, 0}},
  };
  for (const refusal& c : cases) {
    alignment_bitmap b;
    EXPECT_EQ(draw_alignment_page(c.page, &b), 22) << c.name;
    FILE* file = tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(make_alignment_raster(c.page, fileno(file)), 22) << c.name;
    EXPECT_EQ(ftell(file), 0) << c.name << ": nothing written";
    fclose(file);
  }
  // The largest form the drivers take, at the finest resolution, is drawn.
  alignment_bitmap largest;
  EXPECT_EQ(draw_alignment_page({nullptr, 37783, 254000, 635, 635, 423, 423, 635, 423, 360, 360, 0, 0}, &largest), 0);
}

TEST(AlignmentFont, EveryCharacterHasAGlyphOfItsOwn) {
  const std::string needed = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,-+:/";
  for (char c : needed) EXPECT_NE(glyph_of(c), nullptr) << "'" << c << "'";
  EXPECT_EQ(glyph_of('a'), nullptr);
  const std::string characters = font_characters();
  for (size_t i = 0; i < characters.size(); ++i) {
    const uint8_t* rows = glyph_of(characters[i]);
    int cells = 0;
    for (int row = 0; row < glyph_rows; ++row) {
      EXPECT_EQ(rows[row] & ~0x1F, 0) << "'" << characters[i] << "' is wider than 5 cells";
      cells += __builtin_popcount(rows[row]);
    }
    EXPECT_EQ(cells == 0, characters[i] == ' ') << "'" << characters[i] << "'";
    for (size_t j = 0; j < i; ++j)
      EXPECT_NE(memcmp(rows, glyph_of(characters[j]), glyph_rows), 0)
          << "'" << characters[i] << "' and '" << characters[j] << "' look the same";
  }
}

}  // namespace

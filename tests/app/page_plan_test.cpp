// Page plans: which bit-image mode a client's raster prints in, by what
// whole factors it is reduced, and which rasters are refused.
#include <gtest/gtest.h>

#include <cups/raster.h>

#include "heads.h"
#include "page_plan.h"

namespace {

struct plan_case {
  const char* driver;
  uint32_t raster_h, raster_v;  // the raster's resolution
  uint32_t job_h, job_v;        // the job's (PAPPL's choice)
  uint32_t mode_h, mode_v;      // the mode printed in; 0: refused
  uint32_t x_factor, y_factor;
};

const plan_case plan_cases[] = {
    // The job's own resolution, reached at once or by whole factors.
    {"dmpr24", 180, 180, 180, 180, 180, 180, 1, 1},
    {"dmpr24", 360, 360, 360, 180, 360, 180, 1, 2},  // CUPS's High: 360 square down to 360x180
    {"dmpr24", 720, 720, 180, 180, 180, 180, 4, 4},
    {"dmpr9", 120, 120, 120, 60, 120, 60, 1, 2},
    {"dmpr9", 60, 60, 60, 60, 60, 60, 1, 1},
    {"dmpr48", 360, 360, 360, 360, 360, 360, 1, 1},
    {"dmpr48", 720, 720, 360, 360, 360, 360, 2, 2},
    // The raster's own resolution when the job's does not divide it.
    {"dmpr24", 180, 180, 360, 180, 180, 180, 1, 1},
    {"dmpr24", 90, 180, 180, 180, 90, 180, 1, 1},
    // Else the head's finest mode that divides it.
    {"dmpr9", 180, 180, 120, 60, 90, 60, 2, 3},  // 90x60 is finer than 60x60
    {"dmpr24", 360, 360, 360, 360, 360, 180, 1, 2},  // 360x360 is a 48-dot mode, not the 24-pin head's
    {"dmpr9", 240, 120, 90, 60, 240, 60, 1, 2},
    // Nothing divides it: refused.
    {"dmpr9", 100, 100, 60, 60, 0, 0, 0, 0},
    {"dmpr24", 200, 200, 180, 180, 0, 0, 0, 0},
    {"dmpr9", 180, 90, 60, 60, 0, 0, 0, 0},  // 90 lines per inch: no mode has 90 or a divisor of it down
};

raster_page gray_page_at(uint32_t h, uint32_t v) { return {1000, 1200, h, v, 8, 1000, CUPS_CSPACE_SW, 0, 0}; }

// The margins every form of the app has: 1/4 in left and right, 1/6 in top
// and bottom.
const sheet_margins form_margins{margin_left_right_hmm, margin_top_bottom_hmm, margin_left_right_hmm,
                                 margin_top_bottom_hmm};

TEST(PagePlan, ModeAndFactorsForEachResolution) {
  for (const plan_case& c : plan_cases) {
    SCOPED_TRACE(testing::Message() << c.driver << " raster " << c.raster_h << "x" << c.raster_v << " job "
                                    << c.job_h << "x" << c.job_v);
    page_plan plan{};
    char reason[256] = "";
    const int result = plan_page(*find_head(c.driver), gray_page_at(c.raster_h, c.raster_v), c.job_h, c.job_v,
                                 form_margins, &plan, reason, sizeof reason);
    if (c.mode_h == 0) {
      EXPECT_EQ(result, 22);
      EXPECT_NE(strstr(reason, "not printed"), nullptr) << reason;
      continue;
    }
    ASSERT_EQ(result, 0) << reason;
    EXPECT_EQ(plan.mode->horizontal_dpi, c.mode_h);
    EXPECT_EQ(plan.mode->vertical_dpi, c.mode_v);
    EXPECT_LE(plan.mode->dots_per_column, find_head(c.driver)->dots_per_column);
    EXPECT_EQ(plan.x_factor, c.x_factor);
    EXPECT_EQ(plan.y_factor, c.y_factor);
    EXPECT_EQ(plan.geometry.h_dpi, c.mode_h);
    EXPECT_EQ(plan.geometry.v_dpi, c.mode_v);
  }
}

// A partial group of pixels at the right or bottom edge still prints.
TEST(PagePlan, ReducedSizeRoundsUp) {
  raster_page page = gray_page_at(360, 360);
  page.width = 3061;
  page.bytes_per_line = 3064;
  page.height = 3961;
  page_plan plan{};
  char reason[256];
  ASSERT_EQ(plan_page(*find_head("dmpr24"), page, 360, 180, form_margins, &plan, reason, sizeof reason), 0);
  EXPECT_EQ(plan.geometry.width, 3061u);
  EXPECT_EQ(plan.geometry.height, 1981u);
  EXPECT_EQ(plan.geometry.band_height, 0u);  // the mode's own
}

// Only 8-bit gray is read; which way round depends on the colour space.
TEST(PagePlan, GrayRastersOnly) {
  struct format_case {
    uint32_t bits, space, bytes_per_line;
    int result;
    bool black_is_high;
  } cases[] = {
      {8, CUPS_CSPACE_SW, 1000, 0, false}, {8, CUPS_CSPACE_W, 1000, 0, false},
      {8, CUPS_CSPACE_K, 1000, 0, true},   {1, CUPS_CSPACE_K, 125, 22, false},
      {24, CUPS_CSPACE_SRGB, 3000, 22, false}, {8, CUPS_CSPACE_SRGB, 1000, 22, false},
      {8, CUPS_CSPACE_SW, 999, 22, false},  // lines shorter than the page is wide
  };
  for (const format_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bits << " bits, space " << c.space);
    raster_page page = gray_page_at(180, 180);
    page.bits_per_pixel = c.bits;
    page.color_space = c.space;
    page.bytes_per_line = c.bytes_per_line;
    page_plan plan{};
    char reason[256];
    ASSERT_EQ(plan_page(*find_head("dmpr24"), page, 180, 180, form_margins, &plan, reason, sizeof reason), c.result);
    if (c.result == 0) {
      EXPECT_EQ(plan.black_is_high, c.black_is_high);
    }
  }
}

// Every advertised resolution of every head is one of its own modes, so
// what PAPPL picks by print-quality always prints without a reduction.
TEST(PagePlan, AdvertisedResolutionsAreModesOfTheHead) {
  for (int i = 0; i < head_count; ++i) {
    const head_description& head = heads[i];
    for (const auto& resolution : head.resolutions) {
      SCOPED_TRACE(testing::Message() << head.driver << " " << resolution[0] << "x" << resolution[1]);
      page_plan plan{};
      char reason[256];
      const uint32_t h = static_cast<uint32_t>(resolution[0]);
      const uint32_t v = static_cast<uint32_t>(resolution[1]);
      ASSERT_EQ(plan_page(head, gray_page_at(h, v), h, v, form_margins, &plan, reason, sizeof reason), 0) << reason;
      EXPECT_EQ(plan.x_factor, 1u);
      EXPECT_EQ(plan.y_factor, 1u);
    }
  }
}

// A raster of the whole sheet (its size is its PageSize at its resolution,
// as IPP clients send it) loses its margins: the printer's first line and
// column are the printable area's. Any other raster prints whole.
TEST(PagePlan, WholeSheetRastersLoseTheirMargins) {
  struct crop_case {
    uint32_t width, height, h_dpi, v_dpi, sheet_w_pt, sheet_l_pt;
    uint32_t left, top, crop_width, crop_height;  // raster pixels
    uint32_t out_width, out_height;               // printed dots
  } cases[] = {
      {1530, 1980, 180, 180, 612, 792, 45, 30, 1440, 1920, 1440, 1920},  // Letter at 180 dpi
      {3060, 3960, 360, 360, 612, 792, 90, 60, 2880, 3840, 2880, 1920},  // reduced to 360x180
      {1531, 1979, 180, 180, 612, 792, 45, 30, 1441, 1919, 1441, 1919},  // a pixel either way still is the sheet
      {1440, 1920, 180, 180, 612, 792, 0, 0, 1440, 1920, 1440, 1920},   // the printable area only: printed whole
      {1530, 1980, 180, 180, 0, 0, 0, 0, 1530, 1980, 1530, 1980},       // no PageSize: printed whole
  };
  for (const crop_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " at " << c.h_dpi << "x" << c.v_dpi);
    const raster_page page{c.width, c.height, c.h_dpi, c.v_dpi, 8, c.width, CUPS_CSPACE_SW, c.sheet_w_pt, c.sheet_l_pt};
    page_plan plan{};
    char reason[256];
    ASSERT_EQ(plan_page(*find_head("dmpr24"), page, c.h_dpi, 180, form_margins, &plan, reason, sizeof reason), 0)
        << reason;
    EXPECT_EQ(plan.crop_left, c.left);
    EXPECT_EQ(plan.crop_top, c.top);
    EXPECT_EQ(plan.crop_width, c.crop_width);
    EXPECT_EQ(plan.crop_height, c.crop_height);
    EXPECT_EQ(plan.geometry.width, c.out_width);
    EXPECT_EQ(plan.geometry.height, c.out_height);
  }

  // Margins that leave nothing are refused.
  const raster_page small{180, 180, 60, 60, 8, 180, CUPS_CSPACE_SW, 216, 216};  // 3 x 3 in
  page_plan plan{};
  char reason[256];
  ASSERT_EQ(plan_page(*find_head("dmpr9"), small, 60, 60, form_margins, &plan, reason, sizeof reason), 0);
  EXPECT_EQ(plan_page(*find_head("dmpr9"), small, 60, 60, {4000, 0, 4000, 0}, &plan, reason, sizeof reason), 22);
  EXPECT_NE(strstr(reason, "margins"), nullptr) << reason;
}

}  // namespace

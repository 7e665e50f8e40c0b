// A print offset given in job_settings lands on paper where offset_in_dots
// says: 1.3 mm is 9.21 dots at 180 dpi, so 9, and 18.4 dots at 360 dpi, so
// 18. The job's stream is played on the preview's printer model and its
// dots are held against the raster's: the first dotted row and column move
// by exactly that many dots, and so does every other dot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/memory_job.h"
#include "dmpr-preview/preview.h"
#include "output/setup.h"
#include "support/raster_writer.h"

namespace {

using dot = std::pair<int64_t, int64_t>;  // (column, line) at the page's resolution

// The dots of the stream's first page, from the page's origin (where the
// raster's column 0, line 0 prints unshifted), at the page's resolution.
std::set<dot> printed_dots(const std::string& stream, uint32_t h_dpi, uint32_t v_dpi) {
  stream_preview preview;
  EXPECT_EQ(0, preview_stream(reinterpret_cast<const unsigned char*>(stream.data()), stream.size(), model_options{},
                              preview));
  std::set<dot> dots;
  if (preview.run.pages.empty()) return dots;
  for (const printed_pass& pass : preview.run.pages[0].passes) {
    std::vector<pixel_dot> pixels;
    pass_raster_pixels(preview.run.pages[0], pass, h_dpi, v_dpi, pixels);
    for (const pixel_dot& p : pixels) dots.insert({p.x, p.y});
  }
  return dots;
}

// The raster's dots, moved.
std::set<dot> raster_dots(const test_page& page, int64_t right, int64_t down) {
  std::set<dot> dots;
  for (unsigned y = 0; y < page.height; ++y)
    for (unsigned x = 0; x < page.width; ++x)
      if (get_dot(page, x, y)) dots.insert({x + right, y + down});
  return dots;
}

// The leftmost column and the top line that hold a dot.
int64_t first_column(const std::set<dot>& dots) {
  int64_t first = INT64_MAX;
  for (const dot& d : dots) first = std::min(first, d.first);
  return first;
}

int64_t first_line(const std::set<dot>& dots) {
  int64_t first = INT64_MAX;
  for (const dot& d : dots) first = std::min(first, d.second);
  return first;
}

struct offset_case {
  const char* name;
  uint32_t h_dpi;
  uint32_t v_dpi;
  uint32_t band;
  int32_t offset_um;  // both ways
  int32_t h_dots;     // what the offset is at h_dpi, worked out by hand
  int32_t v_dots;     // at v_dpi
};

TEST(print_offset, lands_where_offset_in_dots_puts_it) {
  const offset_case cases[] = {
      {"1.3 mm at 180 dpi: 9.21 dots, 9", 180, 180, 24, 1300, 9, 9},
      {"1.3 mm at 360 dpi: 18.4 dots, 18", 360, 360, 48, 1300, 18, 18},
      {"1.3 mm at 360 x 180 dpi: 18 across, 9 down", 360, 180, 24, 1300, 18, 9},
      {"1.3 mm at 180 x 360 dpi: 9 across, 18 down", 180, 360, 48, 1300, 9, 18},
      {"-1.3 mm at 180 dpi: 9 left and up", 180, 180, 24, -1300, -9, -9},
      {"-1.3 mm at 360 dpi: 18 left and up", 360, 360, 48, -1300, -18, -18},
  };
  for (const offset_case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t h_dots = 0;
    int32_t v_dots = 0;
    ASSERT_EQ(0, offset_in_dots(c.offset_um, c.h_dpi, &h_dots));
    ASSERT_EQ(0, offset_in_dots(c.offset_um, c.v_dpi, &v_dots));
    EXPECT_EQ(c.h_dots, h_dots);
    EXPECT_EQ(c.v_dots, v_dots);

    // A block of random dots well inside the page, with its own first
    // row and column marked, so no shift either way pushes a dot off it.
    const unsigned width = 4 * c.band + 60;
    const unsigned height = 4 * c.band;
    test_page page = blank_page(width, height, c.h_dpi, c.v_dpi, c.band);
    test_page block = random_page(width, height, 17, 0.3, c.h_dpi, c.v_dpi, c.band);
    for (unsigned y = c.band; y < 3 * c.band; ++y)
      for (unsigned x = 40; x < width - 40; ++x)
        if (get_dot(block, x, y)) set_dot(page, x, y);
    set_dot(page, 40, c.band + 3);
    set_dot(page, 45, c.band);

    const std::set<dot> unshifted = printed_dots(print_alone(letter_settings(), {page}).out, c.h_dpi, c.v_dpi);
    const std::set<dot> shifted =
        printed_dots(print_alone(letter_settings(c.offset_um, c.offset_um), {page}).out, c.h_dpi, c.v_dpi);
    ASSERT_EQ(raster_dots(page, 0, 0), unshifted);
    EXPECT_EQ(40, first_column(unshifted));
    EXPECT_EQ(int64_t{c.band}, first_line(unshifted));
    EXPECT_EQ(40 + c.h_dots, first_column(shifted));
    EXPECT_EQ(int64_t{c.band} + c.v_dots, first_line(shifted));
    EXPECT_EQ(raster_dots(page, c.h_dots, c.v_dots), shifted);
  }
}

}  // namespace

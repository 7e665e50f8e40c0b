/*
 * Converts each test page to the checker's raster form, checks the whole stream against all of
 * them in one call, and turns the checker's 0 or 1 into a GoogleTest result that carries the
 * mismatch list on failure.
 */
#include "support/dot_check_pages.h"

raster_dots raster_dots_of(const test_page& page) {
  raster_dots dots;
  dots.width = page.width;
  dots.height = page.height;
  dots.horizontal_dpi = page.h_dpi;
  dots.vertical_dpi = page.v_dpi;
  dots.bytes_per_line = picture_stride(page);
  dots.lines = page.dots;
  return dots;
}

::testing::AssertionResult prints_dot_for_dot(const std::string& stream, const std::vector<test_page>& pages,
                                              const dot_offset& offset, stream_preview* preview) {
  std::vector<raster_dots> raster;
  for (const test_page& page : pages) raster.push_back(raster_dots_of(page));
  // Receives the played pages when the caller passes no preview, since the check needs one to
  // fill.
  stream_preview played;
  dot_check_report report;
  int result = check_stream_dots(reinterpret_cast<const unsigned char*>(stream.data()), stream.size(), raster, offset,
                                 preview != nullptr ? *preview : played, report);
  if (result == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << describe_mismatches(report);
}

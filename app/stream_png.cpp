#include "stream_png.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app_settings.h"
#include "dmpr-preview/png_writer.h"

namespace {

// A length in 1/3600 inch as a pixel count at dpi, rounded up (as
// render_page sizes its bitmap).
uint64_t pixels_up(uint64_t length, uint32_t dpi) { return (length * dpi + unit_step_per_inch - 1) / unit_step_per_inch; }

// A position in 1/3600 inch as a pixel index at dpi, or -1 above or left of
// the sheet.
int64_t pixel_of(int64_t position, uint32_t dpi) {
  if (position < 0) return -1;
  return position * dpi / unit_step_per_inch;
}

// The guides: a row and a column through the point where the form's
// offsets put the page's origin, drawn on paper and margin, never on a dot.
void draw_guides(const printed_page& page, const preview_sheet& sheet, page_bitmap& bitmap) {
  const int64_t column = pixel_of(int64_t{page.origin_x} + sheet.right_offset, bitmap.horizontal_dpi);
  const int64_t row = pixel_of(int64_t{page.origin_y} + sheet.down_offset, bitmap.vertical_dpi);
  for (uint32_t y = 0; y < bitmap.height; ++y)
    for (uint32_t x = 0; x < bitmap.width; ++x) {
      if (x != column && y != row) continue;
      uint8_t& pixel = bitmap.pixels[static_cast<size_t>(y) * bitmap.width + x];
      if (pixel != PIXEL_DOT) pixel = PIXEL_GUIDE;
    }
}

// The PNG of bitmap in memory. Returns 0 or -1.
int png_bytes(const page_bitmap& bitmap, std::vector<unsigned char>& png) {
  char* buffer = nullptr;
  size_t size = 0;
  FILE* memory = open_memstream(&buffer, &size);
  if (memory == nullptr) return -1;
  int result = write_page_png_to(memory, bitmap);
  if (fclose(memory) != 0) result = -1;
  if (result == 0) png.assign(buffer, buffer + size);
  free(buffer);
  return result;
}

}  // namespace

int32_t hmm_to_signed_units(int hundredths_mm) {
  const int32_t units = static_cast<int32_t>(hmm_to_page_units(std::abs(hundredths_mm)));
  return hundredths_mm < 0 ? -units : units;
}

size_t preview_pages(const unsigned char* bytes, size_t size, const preview_sheet& sheet, stream_preview& preview) {
  model_options options;
  options.page_width = sheet.width;
  options.left_margin = sheet.left_margin;
  preview_stream(bytes, size, options, preview);
  return preview.run.pages.size();
}

int draw_preview_page(const stream_preview& preview, size_t page_index, const preview_sheet& sheet,
                      page_bitmap& bitmap) {
  if (page_index >= preview.run.pages.size()) return -1;
  const printed_page& page = preview.run.pages[page_index];
  render_options view;
  stream_resolution(preview.run, view.horizontal_dpi, view.vertical_dpi);
  view.page_width = sheet.width;
  view.printable_area = true;
  const uint64_t width = sheet.width != 0 ? sheet.width : page.extent_right;
  const uint64_t height = page.settings.page_length != 0 ? page.settings.page_length : page.extent_bottom;
  // A long form at a fine resolution is drawn coarser, in whole steps.
  const uint32_t horizontal_dpi = view.horizontal_dpi, vertical_dpi = view.vertical_dpi;
  for (uint32_t divisor = 2; pixels_up(width, view.horizontal_dpi) * pixels_up(height, view.vertical_dpi) >
                                 max_preview_pixels && view.horizontal_dpi > 1 && view.vertical_dpi > 1;
       ++divisor) {
    view.horizontal_dpi = std::max(horizontal_dpi / divisor, 1u);
    view.vertical_dpi = std::max(vertical_dpi / divisor, 1u);
  }
  if (render_page(page, view, bitmap) != 0) return -1;
  draw_guides(page, sheet, bitmap);
  return 0;
}

int render_preview_png(const stream_preview& preview, size_t page_index, const preview_sheet& sheet,
                       std::vector<unsigned char>& png) {
  page_bitmap bitmap;
  if (draw_preview_page(preview, page_index, sheet, bitmap) != 0) return -1;
  return png_bytes(bitmap, png);
}

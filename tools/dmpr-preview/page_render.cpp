#include "dmpr-preview/page_render.h"

namespace {

// A position in 1/3600 inch as a pixel index at dpi, rounded down.
uint32_t to_pixel(uint64_t position, uint32_t dpi) {
  return static_cast<uint32_t>(position * dpi / unit_step_per_inch);
}

// A length in 1/3600 inch as a pixel count at dpi, rounded up.
uint32_t to_pixels_up(uint64_t length, uint32_t dpi) {
  return static_cast<uint32_t>((length * dpi + unit_step_per_inch - 1) / unit_step_per_inch);
}

// Fills the paper the head cannot print on with the margin colour: the
// left margin and, when the stream sets a page format, the rows above its
// top margin and from its bottom margin down.
void draw_margins(const printed_page& page, page_bitmap& bitmap) {
  const printer_settings& settings = page.settings;
  uint32_t left = to_pixel(page.origin_x, bitmap.horizontal_dpi);
  uint32_t top = settings.printable_area ? to_pixel(settings.printable_top, bitmap.vertical_dpi) : 0;
  uint32_t bottom = settings.printable_area ? to_pixel(settings.printable_bottom, bitmap.vertical_dpi) : bitmap.height;
  for (uint32_t y = 0; y < bitmap.height; ++y)
    for (uint32_t x = 0; x < bitmap.width; ++x)
      if (x < left || y < top || y >= bottom) bitmap.pixels[static_cast<size_t>(y) * bitmap.width + x] = PIXEL_MARGIN;
}

// Sets the pixels of one dot's cell, clipped to the bitmap.
void draw_dot(page_bitmap& bitmap, uint64_t x, uint64_t y, uint32_t across, uint32_t down) {
  uint32_t left = to_pixel(x, bitmap.horizontal_dpi);
  uint32_t right = to_pixel(x + across, bitmap.horizontal_dpi);
  uint32_t top = to_pixel(y, bitmap.vertical_dpi);
  uint32_t bottom = to_pixel(y + down, bitmap.vertical_dpi);
  if (right <= left) right = left + 1;  // a dot finer than a pixel still shows
  if (bottom <= top) bottom = top + 1;
  if (right > bitmap.width) right = bitmap.width;
  if (bottom > bitmap.height) bottom = bitmap.height;
  for (uint32_t row = top; row < bottom; ++row)
    for (uint32_t column = left; column < right; ++column)
      bitmap.pixels[static_cast<size_t>(row) * bitmap.width + column] = PIXEL_DOT;
}

}  // namespace

int render_page(const printed_page& page, const render_options& options, page_bitmap& bitmap) {
  bitmap = page_bitmap{};
  if (options.horizontal_dpi == 0 || options.vertical_dpi == 0) return 1;
  uint32_t width = options.page_width != 0 ? options.page_width : page.extent_right;
  uint32_t height = options.page_height != 0             ? options.page_height
                    : page.settings.page_length != 0 ? page.settings.page_length
                                                     : page.extent_bottom;
  bitmap.horizontal_dpi = options.horizontal_dpi;
  bitmap.vertical_dpi = options.vertical_dpi;
  bitmap.width = to_pixels_up(width, options.horizontal_dpi);
  bitmap.height = to_pixels_up(height, options.vertical_dpi);
  if (bitmap.width == 0) bitmap.width = 1;  // a blank page is still a sheet
  if (bitmap.height == 0) bitmap.height = 1;
  if (static_cast<uint64_t>(bitmap.width) * bitmap.height > max_bitmap_pixels) return 1;
  bitmap.pixels.assign(static_cast<size_t>(bitmap.width) * bitmap.height, PIXEL_PAPER);
  if (options.printable_area) draw_margins(page, bitmap);

  for (const printed_pass& pass : page.passes)
    for_each_dot(pass, [&](uint64_t x, uint64_t y) {
      draw_dot(bitmap, x, y, column_pitch(*pass.mode), row_pitch(*pass.mode));
    });
  return 0;
}

void pass_raster_pixels(const printed_page& page, const printed_pass& pass, uint32_t horizontal_dpi,
                        uint32_t vertical_dpi, std::vector<pixel_dot>& dots) {
  dots.clear();
  // The model places every pass right of and below the origin.
  for_each_dot(pass, [&](uint64_t x, uint64_t y) {
    dots.push_back(pixel_dot{to_pixel(x - page.origin_x, horizontal_dpi), to_pixel(y - page.origin_y, vertical_dpi)});
  });
}

bool pixel_is_dot(const page_bitmap& bitmap, uint32_t x, uint32_t y) {
  return x < bitmap.width && y < bitmap.height && bitmap.pixels[static_cast<size_t>(y) * bitmap.width + x] == PIXEL_DOT;
}

void stream_resolution(const printer_run& run, uint32_t& horizontal_dpi, uint32_t& vertical_dpi) {
  horizontal_dpi = 0;
  vertical_dpi = 0;
  for (const printed_page& page : run.pages)
    for (const printed_pass& pass : page.passes) {
      if (pass.mode->horizontal_dpi > horizontal_dpi) horizontal_dpi = pass.mode->horizontal_dpi;
      if (pass.mode->vertical_dpi > vertical_dpi) vertical_dpi = pass.mode->vertical_dpi;
    }
  if (horizontal_dpi != 0) return;
  horizontal_dpi = bit_image_modes[0].horizontal_dpi;
  vertical_dpi = bit_image_modes[0].vertical_dpi;
  for (size_t i = 0; i < bit_image_mode_count; ++i) {
    if (bit_image_modes[i].horizontal_dpi < horizontal_dpi) horizontal_dpi = bit_image_modes[i].horizontal_dpi;
    if (bit_image_modes[i].vertical_dpi < vertical_dpi) vertical_dpi = bit_image_modes[i].vertical_dpi;
  }
}

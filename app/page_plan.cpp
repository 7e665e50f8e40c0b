/*
 * Turns a raster page's header values, the job's resolution and its margins into a plan: a
 * bit-image mode the head can print, whole reduction factors, the crop and the printed size.
 * plan_page checks the raster first, then picks the mode, then crops; each refusal writes its
 * sentence to reason and returns at once. No state is kept between calls, and the plan is complete
 * only when 0 comes back.
 */
#include "page_plan.h"

#include <cstdio>

#include <cups/raster.h>

namespace {

// The head's mode at h x v dpi, or nullptr.
const bit_image_mode* head_mode(const head_description& head, uint32_t h, uint32_t v) {
  // The lookup takes the vertical resolution first, the reverse of this function's own order. A
  // mode that needs more dots per column than the head has counts as no mode.
  const bit_image_mode* mode = find_mode_by_resolution(v, h);
  return mode != nullptr && mode->dots_per_column <= head.dots_per_column ? mode : nullptr;
}

// Whether the page reduces to the mode by whole factors.
bool reaches(const raster_page& page, const bit_image_mode* mode) {
  // A null mode reaches nothing, so a failed lookup can be passed straight in. A 360 dpi raster
  // reaches a 180 dpi mode (factor 2); a 300 dpi one does not.
  return mode != nullptr && page.h_dpi % mode->horizontal_dpi == 0 && page.v_dpi % mode->vertical_dpi == 0;
}

// Whether a gray colour space is one the app reads, and which way round.
bool gray_space(uint32_t space, bool* black_is_high) {
  switch (space) {
    case CUPS_CSPACE_K: *black_is_high = true; return true;
    case CUPS_CSPACE_W:
    case CUPS_CSPACE_SW: *black_is_high = false; return true;
    default: return false;
  }
}

constexpr uint32_t points_per_inch = 72;
constexpr int64_t hmm_per_inch = 2540;

// Pixels of a length in points at dpi, rounded.
uint64_t points_to_pixels(uint32_t points, uint32_t dpi) {
  // Adding half the divisor rounds to the nearest pixel: 595 points at 180 dpi give 107136 / 72 =
  // 1488. The product is 64-bit so that a large size cannot wrap.
  return (uint64_t{points} * dpi + points_per_inch / 2) / points_per_inch;
}

// Pixels of a margin in hundredths of a millimetre at dpi, rounded; a
// negative margin is none.
uint32_t margin_pixels(int hundredths_mm, uint32_t dpi) {
  if (hundredths_mm <= 0) return 0;
  return static_cast<uint32_t>((int64_t{hundredths_mm} * dpi + hmm_per_inch / 2) / hmm_per_inch);
}

// Whether a and b differ by at most one.
bool within_one(uint64_t a, uint64_t b) { return a + 1 >= b && b + 1 >= a; }

}  // namespace

bool covers_whole_sheet(const raster_page& page) {
  return page.sheet_width_pt != 0 && page.sheet_length_pt != 0 &&
         within_one(page.width, points_to_pixels(page.sheet_width_pt, page.h_dpi)) &&
         within_one(page.height, points_to_pixels(page.sheet_length_pt, page.v_dpi));
}

int plan_page(const head_description& head, const raster_page& page, uint32_t job_h, uint32_t job_v,
              const sheet_margins& margins, page_plan* plan, char* reason, size_t reason_size) {
  bool black_is_high = false;
  // A line must hold at least width bytes, one per pixel, or reading it would run past its end.
  if (page.bits_per_pixel != 8 || !gray_space(page.color_space, &black_is_high) || page.width == 0 ||
      page.height == 0 || page.bytes_per_line < page.width) {
    snprintf(reason, reason_size, "The page is not an 8-bit gray raster (%u bits per pixel, colour space %u).",
             page.bits_per_pixel, page.color_space);
    return 22;
  }
  if (page.h_dpi == 0 || page.v_dpi == 0) {
    snprintf(reason, reason_size, "The page has no resolution.");
    return 22;
  }

  const bit_image_mode* mode = head_mode(head, job_h, job_v);
  if (!reaches(page, mode)) mode = head_mode(head, page.h_dpi, page.v_dpi);
  if (!reaches(page, mode)) {
    mode = nullptr;
    for (size_t i = 0; i < bit_image_mode_count; ++i) {
      const bit_image_mode* candidate = &bit_image_modes[i];
      if (candidate->dots_per_column > head.dots_per_column || !reaches(page, candidate)) continue;
      // Strictly greater, so of two modes with equally many dots the earlier table entry stays.
      if (mode == nullptr || uint64_t{candidate->horizontal_dpi} * candidate->vertical_dpi >
                                 uint64_t{mode->horizontal_dpi} * mode->vertical_dpi)
        mode = candidate;
    }
  }
  if (mode == nullptr) {
    snprintf(reason, reason_size,
             "No bit-image mode of the %s prints %ux%u dpi or a whole fraction of it; the page is not printed.",
             head.make_and_model, page.h_dpi, page.v_dpi);
    return 22;
  }

  plan->crop_left = plan->crop_top = 0;
  plan->crop_width = page.width;
  plan->crop_height = page.height;
  if (covers_whole_sheet(page)) {
    const uint32_t left = margin_pixels(margins.left, page.h_dpi);
    const uint32_t right = margin_pixels(margins.right, page.h_dpi);
    const uint32_t top = margin_pixels(margins.top, page.v_dpi);
    const uint32_t bottom = margin_pixels(margins.bottom, page.v_dpi);
    // The sums are 64-bit so they cannot wrap. Margins that exactly fill the page are refused too,
    // so the crop below keeps at least one pixel each way.
    if (uint64_t{left} + right >= page.width || uint64_t{top} + bottom >= page.height) {
      snprintf(reason, reason_size, "The job's margins leave nothing of the page to print.");
      return 22;
    }
    plan->crop_left = left;
    plan->crop_top = top;
    plan->crop_width = page.width - left - right;
    plan->crop_height = page.height - top - bottom;
  }

  plan->mode = mode;
  plan->x_factor = page.h_dpi / mode->horizontal_dpi;
  plan->y_factor = page.v_dpi / mode->vertical_dpi;
  plan->black_is_high = black_is_high;
  // Rounded up so that leftover pixels still get a dot: a crop 1001 pixels wide at factor 2 gives
  // 501 dots, the last from a single pixel.
  plan->geometry = {(plan->crop_width + plan->x_factor - 1) / plan->x_factor,
                    (plan->crop_height + plan->y_factor - 1) / plan->y_factor, mode->horizontal_dpi,
                    mode->vertical_dpi, 0};
  return 0;
}

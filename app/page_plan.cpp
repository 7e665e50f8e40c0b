#include "page_plan.h"

#include <cstdio>

#include <cups/raster.h>

namespace {

// The head's mode at h x v dpi, or nullptr.
const bit_image_mode* head_mode(const head_description& head, uint32_t h, uint32_t v) {
  const bit_image_mode* mode = find_mode_by_resolution(v, h);
  return mode != nullptr && mode->dots_per_column <= head.dots_per_column ? mode : nullptr;
}

// Whether the page reduces to the mode by whole factors.
bool reaches(const raster_page& page, const bit_image_mode* mode) {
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

}  // namespace

int plan_page(const head_description& head, const raster_page& page, uint32_t job_h, uint32_t job_v,
              page_plan* plan, char* reason, size_t reason_size) {
  bool black_is_high = false;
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

  plan->mode = mode;
  plan->x_factor = page.h_dpi / mode->horizontal_dpi;
  plan->y_factor = page.v_dpi / mode->vertical_dpi;
  plan->black_is_high = black_is_high;
  plan->geometry = {(page.width + plan->x_factor - 1) / plan->x_factor,
                    (page.height + plan->y_factor - 1) / plan->y_factor, mode->horizontal_dpi,
                    mode->vertical_dpi, 0};
  return 0;
}

#include "page_check.h"

#include <cstring>

#include "output/band_encoder.h"
#include "output/channel.h"
#include "output/printer_commands.h"

namespace {

constexpr uint32_t black_color_space = CUPS_CSPACE_K;  // the only colour space printed

// Black, one bit per pixel, whole lines of (width + 7) / 8 bytes and a band
// height.
bool raster_format_is_printable(const page_header& header) {
  return color_space_number(header) == black_color_space && header.cupsBitsPerPixel == 1 &&
         header.cupsBytesPerLine == (uint64_t{header.cupsWidth} + 7) / 8 && header.cupsRowCount != 0;
}

// Lines of the job's paper at the page's vertical resolution.
uint32_t paper_lines(const job_context* job, const page_geometry& page) {
  return convert_units(job->settings.page_length, page_size_unit_per_inch, page.v_dpi);
}

// A refusal of the page's raster format.
int format_error(const job_context* job) {
  LOG_MESSAGE(job, "rastertodmpr", MESSAGE_ERROR, "CUPS data format error.\n");
  return RESULT_REFUSED;
}

}  // namespace

uint32_t color_space_number(const page_header& header) {
  // The header declares it as an enum, but the value comes from whatever
  // wrote the raster and may be none of the enum's, which C++ does not allow
  // an enum to hold; so it is never read as one.
  uint32_t number;
  static_assert(sizeof number == sizeof header.cupsColorSpace, "cupsColorSpace is 32 bits in the stream");
  memcpy(&number, &header.cupsColorSpace, sizeof number);
  return number;
}

const bit_image_mode* page_mode(const job_context* job, const page_geometry& page) {
  const bit_image_mode* mode = find_mode_by_resolution(page.v_dpi, page.h_dpi);
  if (mode == nullptr || (job->settings.allowed_modes & mode_bit(static_cast<size_t>(mode - bit_image_modes))) == 0)
    return nullptr;
  return mode;
}

int check_page_geometry(const job_context* job, const page_geometry& page) {
  // No header can size a buffer beyond one band of the widest bit image.
  if (page.width > max_band_width || page.band_height > max_row_count) return format_error(job);

  // Every band with a dot goes out in the mode of the page's resolution
  // pair, and the printer reads exactly that mode's dots per column: a page
  // that no mode prints is refused before its blank lines feed any paper.
  const bit_image_mode* mode = page_mode(job, page);
  const uint32_t band_height = page.band_height != 0 || mode == nullptr ? page.band_height : mode->dots_per_column;
  if (mode == nullptr || band_height != mode->dots_per_column) {
    LOG_MESSAGE(job, "rastertodmpr", MESSAGE_ERROR,
                "No bit-image mode prints %ux%u dpi in bands of %u lines; page %d not printed.\n", page.h_dpi,
                page.v_dpi, band_height, job->page_count);
    return RESULT_EINVAL;
  }

  // A raster for the job's paper is at most as long as the paper, give or
  // take the rounding of its last band; a longer one would feed paper far
  // past the form.
  const uint32_t paper = paper_lines(job, page);
  if (uint64_t{page.height} > uint64_t{paper} + band_height) {
    LOG_MESSAGE(job, "rastertodmpr", MESSAGE_ERROR,
                "Page %d is %u lines long, longer than its paper (%u lines at %u dpi); not printed.\n",
                job->page_count, page.height, paper, page.v_dpi);
    return RESULT_REFUSED;
  }
  return RESULT_OK;
}

int check_page_format(const job_context* job, const page_header& header) {
  if (!raster_format_is_printable(header)) return format_error(job);
  return check_page_geometry(job, geometry_of(header));
}

#include "page_check.h"

#include <cstring>

#include "output/band_encoder.h"
#include "output/channel.h"
#include "output/printer_commands.h"
#include "output/setup.h"

namespace {

constexpr uint32_t black_color_space = CUPS_CSPACE_K;  // the only colour space printed

// Black, one bit per pixel, whole lines of (width + 7) / 8 bytes, a band
// height the band state can count, and no wider than one bit image.
bool raster_format_is_printable(const page_header& header) {
  return color_space_number(header) == black_color_space && header.cupsBitsPerPixel == 1 &&
         header.cupsBytesPerLine == (uint64_t{header.cupsWidth} + 7) / 8 && header.cupsRowCount != 0 &&
         header.cupsRowCount <= max_row_count && header.cupsWidth <= max_band_width;
}

// Lines of the job's paper at the page's vertical resolution.
uint32_t paper_lines(const job_context* job, const page_header& header) {
  return convert_units(page_length_position(job->page_size), page_size_unit_per_inch, header.HWResolution[1]);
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

int check_page_format(const job_context* job, const page_header& header) {
  if (!raster_format_is_printable(header)) {
    LOG_MESSAGE("rastertodmpr", PREFIX_ERROR, "CUPS data format error.\n");
    return RESULT_REFUSED;
  }

  // Every band with a dot goes out in the mode of the page's resolution
  // pair, and the printer reads exactly that mode's dots per column: a page
  // that no mode prints is refused before its blank lines feed any paper.
  const bit_image_mode* mode = find_mode_by_resolution(header.HWResolution[1], header.HWResolution[0]);
  if (mode == nullptr || header.cupsRowCount != mode->dots_per_column) {
    LOG_MESSAGE("rastertodmpr", PREFIX_ERROR,
                "No bit-image mode prints %ux%u dpi in bands of %u lines; page %d not printed.\n",
                header.HWResolution[0], header.HWResolution[1], header.cupsRowCount, job->page_count);
    return RESULT_EINVAL;
  }

  // A raster for the job's paper is at most as long as the paper, give or
  // take the rounding of its last band; a longer one would feed paper far
  // past the form.
  const uint32_t paper = paper_lines(job, header);
  if (uint64_t{header.cupsHeight} > uint64_t{paper} + header.cupsRowCount) {
    LOG_MESSAGE("rastertodmpr", PREFIX_ERROR,
                "Page %d is %u lines long, longer than its paper (%u lines at %u dpi); not printed.\n",
                job->page_count, header.cupsHeight, paper, header.HWResolution[1]);
    return RESULT_REFUSED;
  }
  return RESULT_OK;
}

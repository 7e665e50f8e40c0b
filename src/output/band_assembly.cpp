#include "output/band_assembly.h"

#include "output/channel.h"

bool is_blank(const unsigned char* bytes, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    if (bytes[i] != 0) return false;
  return true;
}

// Placeholder until bands are printed: the page's lines are still read so
// the next page header is found.
int print_page(job_context* job, const page_header& header) {
  for (uint32_t line = 0; line < header.cupsHeight; ++line) {
    if (cupsRasterReadPixels(job->raster, job->line_buffer, header.cupsBytesPerLine) == 0) break;
    cancel_point();
  }
  return RESULT_OK;
}

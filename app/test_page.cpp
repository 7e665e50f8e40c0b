#include "test_page.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "alignment_page.h"
#include "app_settings.h"
#include "heads.h"
#include "raster_job.h"

namespace {

constexpr size_t reason_bytes = 256;
constexpr int um_per_hmm = 10;

// Each page gets a file of its own: one still printing is never rewritten.
std::atomic<unsigned> pages_made{0};

// The resolution of a job that names none, as PAPPL 1.3.1 picks it: by
// print-quality, draft the first, normal the middle and high the last
// (printer-resolution-default plays no part). The page is drawn at it, so
// that it prints dot for dot, unreduced.
void job_resolution(const pappl_pr_driver_data_t& data, uint32_t* h_dpi, uint32_t* v_dpi) {
  int entry = data.num_resolution / 2;
  if (data.quality_default == IPP_QUALITY_DRAFT) entry = 0;
  if (data.quality_default == IPP_QUALITY_HIGH) entry = data.num_resolution - 1;
  *h_dpi = static_cast<uint32_t>(data.x_resolution[entry]);
  *v_dpi = static_cast<uint32_t>(data.y_resolution[entry]);
}

}  // namespace

int printer_alignment_page(pappl_printer_t* printer, alignment_page* page, job_settings* settings, char* reason,
                           size_t reason_size) {
  const head_description* head = find_head(papplPrinterGetDriverName(printer));
  if (head == nullptr) {
    snprintf(reason, reason_size, "The printer's driver is not one of this app's.");
    return 22;
  }
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(printer, &data);
  const pappl_media_col_t& media = data.media_default;

  // The offset and page format a job on the default media gets.
  cups_option_t* defaults = nullptr;
  const int default_count = printer_defaults(printer, &defaults);
  const vendor_values values{0, nullptr, default_count, defaults};
  uint32_t dropped = 0;
  const int result = app_job_settings(*head, values, form_of(media), print_quality_normal, settings, &dropped,
                                      reason, reason_size);
  cupsFreeOptions(default_count, defaults);
  if (result != 0) return result;

  uint32_t h_dpi = 0, v_dpi = 0;
  job_resolution(data, &h_dpi, &v_dpi);
  // The printer prints a raster's column 0 at the left margin and its line
  // 0 on the top margin of the page format (at the top of form without one).
  *page = alignment_page{media.size_name[0] != '\0' ? media.size_name : nullptr,
                         media.size_width,
                         media.size_length,
                         media.left_margin,
                         media.right_margin,
                         media.top_margin,
                         media.bottom_margin,
                         media.left_margin,
                         settings->page_format ? media.top_margin : 0,
                         h_dpi,
                         v_dpi,
                         settings->v_offset_um / um_per_hmm,
                         settings->h_offset_um / um_per_hmm};
  return 0;
}

const char* make_test_page(pappl_printer_t* printer, char* buffer, size_t buffer_size) {
  alignment_page page{};
  job_settings settings;
  char reason[reason_bytes];
  if (printer_alignment_page(printer, &page, &settings, reason, sizeof reason) != 0) {
    papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "No alignment page: %s", reason);
    return nullptr;
  }

  char name[64];
  snprintf(name, sizeof name, "alignment%u", pages_made.fetch_add(1));
  const int fd = papplPrinterOpenFile(printer, buffer, buffer_size, nullptr, name, "pwg", "w");
  if (fd < 0) {
    papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "No alignment page: cannot create %s.", buffer);
    return nullptr;
  }
  const int written = make_alignment_raster(page, fd);
  if (close(fd) != 0 || written != 0) {
    papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "No alignment page: writing %s failed (error %d).", buffer,
                    written);
    unlink(buffer);
    return nullptr;
  }
  papplLogPrinter(printer, PAPPL_LOGLEVEL_INFO,
                  "Alignment page %s: %s at %ux%u dpi, offset %d down and %d right (1/100 mm).", buffer,
                  page.media_name != nullptr ? page.media_name : "custom", page.h_dpi, page.v_dpi, page.offset_down,
                  page.offset_right);
  return buffer;
}

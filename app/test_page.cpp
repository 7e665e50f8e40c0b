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

}  // namespace

const char* make_test_page(pappl_printer_t* printer, char* buffer, size_t buffer_size) {
  const head_description* head = find_head(papplPrinterGetDriverName(printer));
  if (head == nullptr) return nullptr;
  pappl_pr_driver_data_t data;
  papplPrinterGetDriverData(printer, &data);
  const pappl_media_col_t& media = data.media_default;

  // The offset and page format a job on the default media gets: the same
  // settings as the job that prints the page (it names no attributes of
  // its own, so the printer's defaults and the media-col-default apply).
  cups_option_t* defaults = nullptr;
  const int default_count = printer_defaults(printer, &defaults);
  const vendor_values values{0, nullptr, default_count, defaults};
  job_settings settings;
  uint32_t dropped = 0;
  char reason[reason_bytes];
  const int result = app_job_settings(*head, values, form_of(media), print_quality_normal, &settings, &dropped,
                                      reason, sizeof reason);
  cupsFreeOptions(default_count, defaults);
  if (result != 0) {
    papplLogPrinter(printer, PAPPL_LOGLEVEL_ERROR, "No alignment page: %s", reason);
    return nullptr;
  }

  // The printer prints a raster's column 0 at the left margin and its line
  // 0 on the top margin of the page format (at the top of form without one).
  const alignment_page page{media.size_name[0] != '\0' ? media.size_name : nullptr,
                            media.size_width,
                            media.size_length,
                            media.left_margin,
                            media.right_margin,
                            media.top_margin,
                            media.bottom_margin,
                            media.left_margin,
                            settings.page_format ? media.top_margin : 0,
                            static_cast<uint32_t>(data.x_default),
                            static_cast<uint32_t>(data.y_default),
                            settings.v_offset_um / um_per_hmm,
                            settings.h_offset_um / um_per_hmm};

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
                  "Alignment page %s: %s at %dx%d dpi, offset %d down and %d right (1/100 mm).", buffer,
                  media.size_name, data.x_default, data.y_default, page.offset_down, page.offset_right);
  return buffer;
}

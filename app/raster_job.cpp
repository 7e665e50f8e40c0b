#include "raster_job.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "app_settings.h"
#include "output/band_assembly.h"
#include "device_sinks.h"
#include "gray_dots.h"
#include "heads.h"
#include "job_context.h"
#include "output/setup.h"
#include "page_plan.h"
#include "stream_keeper.h"
#include "vendor_options.h"

namespace {

constexpr size_t reason_bytes = 256;

// Everything one job of the app holds, from its start to its end.
struct app_job {
  job_context core;
  device_output output;
  job_log log;
  kept_stream kept;           // the copy of the stream for the preview pages
  const head_description* head;
  dot_method method;          // threshold or dither, from print-content-optimize
  cups_page_header2_t own_header;  // the header PAPPL made for the job, before any page
  gray_dots dots;
  page_plan plan;
  uint32_t lines_seen;        // the page's lines PAPPL has handed over
  bool page_open;             // begun in the core and not yet ended
  bool core_ended;            // the core's job has ended (end_job or cancel_job)
  bool cancelled;             // the job was cancelled and the core has acted on it
  bool failed;                // the job fails: it ends aborted
};

app_job* job_data(pappl_job_t* job) { return static_cast<app_job*>(papplJobGetData(job)); }

// Fails the job with a reason the client sees, and logs it.
void fail_job(pappl_job_t* job, app_job* app, pappl_jreason_t why, const char* reason) {
  papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", reason);
  papplJobSetMessage(job, "%s", reason);
  papplJobSetReasons(job, why, PAPPL_JREASON_NONE);
  if (app != nullptr) app->failed = true;
}

// Ends the core's page with the cancellation tail: a begun bit image's
// data as zeros, padding, form feed and reset. Used for a cancelled job and
// for a page whose raster stopped short.
void end_with_tail(app_job* app) {
  if (app->core_ended) return;
  if (!job_cancelled(&app->core)) {
    request_cancel(&app->core);
    cancel_point(&app->core);
  }
  cancel_job(&app->core);
  app->core_ended = true;
  app->page_open = false;
}

// Whether PAPPL handed over its own page header in place of the client's:
// it does so for a PWG raster of fewer than 8 bits per pixel, and the lines
// are then the client's 1-bit lines, not the gray lines the header says.
// The header PAPPL makes for the job (from its media, including the media
// type) before any page is read is what it hands over then; a client's own
// header differs from it. JPEG and PNG jobs are drawn in PAPPL's header.
bool substituted_header(pappl_job_t* job, const app_job* app, const cups_page_header2_t& header) {
  const char* format = papplJobGetFormat(job);
  return format != nullptr && strcmp(format, "image/pwg-raster") == 0 &&
         memcmp(&header, &app->own_header, sizeof header) == 0;
}

// Releases the job's record.
void free_job(pappl_job_t* job, app_job* app) {
  end_gray_dots(&app->dots);
  if (!app->core_ended) release_job(&app->core);
  end_kept_stream(&app->kept);
  delete app;
  papplJobSetData(job, nullptr);
}

}  // namespace

int printer_defaults(pappl_printer_t* printer, cups_option_t** defaults) {
  *defaults = nullptr;
  int count = 0;
  ipp_t* attributes = papplPrinterGetDriverAttributes(printer);
  if (attributes == nullptr) return 0;
  for (const vendor_option& option : vendor_options) {
    char name[128];
    snprintf(name, sizeof name, "%s-default", option.name);
    ipp_attribute_t* attribute = ippFindAttribute(attributes, name, IPP_TAG_ZERO);
    if (attribute == nullptr) continue;
    char value[256];
    ippAttributeString(attribute, value, sizeof value);
    count = cupsAddOption(name, value, count, defaults);
  }
  ippDelete(attributes);
  return count;
}

form_media form_of(const pappl_media_col_t& media) {
  return {media.size_length, media.top_margin, media.bottom_margin, media.top_offset, media.left_offset};
}

bool start_raster_job(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  pappl_printer_t* printer = papplJobGetPrinter(job);
  const head_description* head = find_head(papplPrinterGetDriverName(printer));
  if (head == nullptr) {
    fail_job(job, nullptr, PAPPL_JREASON_ABORTED_BY_SYSTEM, "The printer's driver is not one of this app's.");
    return false;
  }

  cups_option_t* defaults = nullptr;
  const int default_count = printer_defaults(printer, &defaults);
  const vendor_values values{options->num_vendor, options->vendor, default_count, defaults};
  job_settings settings;
  uint32_t dropped = 0;
  char reason[reason_bytes];
  const int result = app_job_settings(*head, values, form_of(options->media), options->print_quality, &settings,
                                      &dropped, reason, sizeof reason);
  cupsFreeOptions(default_count, defaults);
  for (int i = 0; i < vendor_option_count; ++i)
    if ((dropped & (uint32_t{1} << i)) != 0)
      papplLogJob(job, PAPPL_LOGLEVEL_WARN, "The printer's default %s-default is not a supported value; using %s.",
                  vendor_options[i].name, vendor_options[i].default_value);
  if (result != 0) {
    fail_job(job, nullptr, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, reason);
    return false;
  }

  app_job* app = new (std::nothrow) app_job{};
  if (app == nullptr) {
    fail_job(job, nullptr, PAPPL_JREASON_ABORTED_BY_SYSTEM, "Out of memory.");
    return false;
  }
  app->head = head;
  app->method = (options->print_content_optimize & PAPPL_CONTENT_PHOTO) != 0 ? DOTS_DITHER : DOTS_THRESHOLD;
  app->own_header = options->header;
  begin_device_output(&app->output, device);
  app->log.job = job;
  const kept_sheet sheet{options->media.size_width, options->media.left_margin};
  init_job(&app->core, begin_kept_stream(&app->kept, job, sheet, device_printer_sink(&app->output)),
           job_log_sink(&app->log));
  app->core.settings = settings;
  papplJobSetData(job, app);

  if (settings.exit_packet) exit_packet_mode(&app->core);
  if (app->output.failed) {
    fail_job(job, app, PAPPL_JREASON_ABORTED_BY_SYSTEM, "The printer did not take the job's first bytes.");
    return false;
  }
  return true;
}

bool start_raster_page(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned) {
  app_job* app = job_data(job);
  if (app == nullptr || app->failed) return false;
  if (papplJobIsCanceled(job)) return true;

  const cups_page_header2_t& header = options->header;
  const raster_page page{header.cupsWidth,       header.cupsHeight,       header.HWResolution[0],
                         header.HWResolution[1], header.cupsBitsPerPixel, header.cupsBytesPerLine,
                         static_cast<uint32_t>(header.cupsColorSpace), header.PageSize[0], header.PageSize[1]};
  // The printer's first column is at the left margin; its first line on the
  // page format's top margin, or at the top of form without a page format.
  const sheet_margins margins{options->media.left_margin,
                              app->core.settings.page_format ? options->media.top_margin : 0,
                              options->media.right_margin, options->media.bottom_margin};
  char reason[reason_bytes];
  if (substituted_header(job, app, header)) {
    fail_job(job, app, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR,
             "The raster is not 8-bit gray (it has fewer bits per pixel); the job is not printed.");
    return false;
  }
  if (plan_page(*app->head, page, static_cast<uint32_t>(options->printer_resolution[0]),
                static_cast<uint32_t>(options->printer_resolution[1]), margins, &app->plan, reason,
                sizeof reason) != 0) {
    fail_job(job, app, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, reason);
    return false;
  }

  ++app->core.page_count;
  const int begun = begin_page(&app->core, app->plan.geometry);
  if (begun == RESULT_CANCELLED) {
    app->cancelled = true;
    app->page_open = true;
    return true;
  }
  if (begun != 0) {
    // The core has said why; that is the reason the client sees.
    if (app->log.last_error[0] != '\0')
      snprintf(reason, sizeof reason, "%s", app->log.last_error);
    else
      snprintf(reason, sizeof reason, "Page %d cannot be printed (error %d).", app->core.page_count, begun);
    fail_job(job, app, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR, reason);
    return false;
  }
  app->page_open = true;
  app->lines_seen = 0;

  const gray_page gray{app->plan.crop_width, app->plan.crop_height, header.cupsBytesPerLine - app->plan.crop_left,
                       app->plan.black_is_high};
  if (begin_gray_dots(&app->dots, gray, app->plan.x_factor, app->plan.y_factor, app->method) != 0) {
    fail_job(job, app, PAPPL_JREASON_ABORTED_BY_SYSTEM, "Out of memory.");
    return false;
  }
  return true;
}

bool write_raster_line(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned, const unsigned char* line) {
  app_job* app = job_data(job);
  // PAPPL ignores what this returns; a failure is reported at the page's end.
  if (app == nullptr || app->failed || app->cancelled || !app->page_open) return true;
  if (papplJobIsCanceled(job)) {
    // The blank lines PAPPL sends after a cancel are not fed.
    request_cancel(&app->core);
    cancel_point(&app->core);
    app->cancelled = true;
    return true;
  }
  const uint32_t y = app->lines_seen++;
  // Lines in the sheet's top and bottom margins are not printed.
  if (y < app->plan.crop_top || y - app->plan.crop_top >= app->plan.crop_height) return true;
  const unsigned char* dots = add_gray_line(&app->dots, line + app->plan.crop_left);
  if (dots == nullptr) return true;
  const int pushed = push_line(&app->core, dots);
  if (pushed == RESULT_CANCELLED)
    app->cancelled = true;
  else if (pushed != 0)
    fail_job(job, app, PAPPL_JREASON_ABORTED_BY_SYSTEM, "The printer did not take the page's bytes.");
  return true;
}

bool end_raster_page(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned) {
  app_job* app = job_data(job);
  if (app == nullptr) return false;
  end_gray_dots(&app->dots);
  if (!app->page_open) return !app->failed;

  if (app->cancelled || papplJobIsCanceled(job)) {
    end_with_tail(app);
    return true;
  }
  if (app->failed) return false;
  if (app->lines_seen < options->header.cupsHeight) {
    // PAPPL ends a raster that stops short as if it were whole.
    char reason[reason_bytes];
    snprintf(reason, sizeof reason, "The raster of page %d ended after %u of its %u lines; the page is not finished.",
             app->core.page_count, app->lines_seen, options->header.cupsHeight);
    end_with_tail(app);
    fail_job(job, app, PAPPL_JREASON_JOB_DATA_INSUFFICIENT, reason);
    return false;
  }

  int result = finish_page(&app->core);
  if (result == 0) result = end_page(&app->core);
  app->page_open = false;
  if (result == RESULT_CANCELLED) {
    end_with_tail(app);
    return true;
  }
  if (result != 0) {
    fail_job(job, app, PAPPL_JREASON_ABORTED_BY_SYSTEM, "The printer did not take the page's bytes.");
    return false;
  }
  // PAPPL counts the page as completed itself once this returns true.
  return true;
}

bool end_raster_job(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*) {
  app_job* app = job_data(job);
  if (app == nullptr) return false;
  if (app->page_open) {
    // A page PAPPL did not end: the job stops with the tail.
    end_with_tail(app);
  }
  if (!app->core_ended) {
    // Nothing was sent for a job whose first page was refused: the printer
    // stream stays empty.
    if (app->core.pages_begun == 0 && !app->core.settings.exit_packet) {
      release_job(&app->core);
    } else if (end_job(&app->core) != 0 && !app->failed) {
      fail_job(job, app, PAPPL_JREASON_ABORTED_BY_SYSTEM, "The printer did not take the job's last bytes.");
    }
    app->core_ended = true;
  }
  if (!device_output_complete(&app->output) && !app->failed)
    fail_job(job, app, PAPPL_JREASON_ABORTED_BY_SYSTEM, "The printer lost bytes of the job.");
  const bool ok = !app->failed;
  free_job(job, app);
  return ok;
}

/*
 * Runs print jobs inside the calling process, with a memory printer and a memory log as the job's
 * sinks. One entry turns a PPD and an option string into job settings; the other takes such
 * settings and pushes a raster file through the core page by page. Each call builds its own job
 * context and sinks, so one call hands nothing to the next but the settings the caller passes on.
 */
#include "core/raster_push.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cups/cups.h>
#include <cups/ppd.h>
#include <cups/raster.h>

#include "core/memory_printer.h"
#include "job_context.h"
#include "output/band_assembly.h"
#include "output/setup.h"
#include "page_check.h"
#include "settings/option_table.h"
#include "settings/ppd_settings.h"

namespace {

// One page: begun, its lines read with libcups and pushed one at a time,
// finished. A failed read ends the page with what was pushed, as in the
// filter. Returns 0 or the first failure.
int push_raster_page(job_context* job, cups_raster_t* raster, const page_header& header) {
  int result = begin_page(job, geometry_of(header));
  if (result != RESULT_OK) return result;
  std::vector<unsigned char> line(header.cupsBytesPerLine);
  for (uint32_t y = 0; y < header.cupsHeight; ++y) {
    // A failed read leaves result at RESULT_OK: a page of 100 lines cut after 10 pushes 10 and is
    // still finished, so the caller goes on to end_page.
    if (cupsRasterReadPixels(raster, line.data(), header.cupsBytesPerLine) == 0) break;
    result = push_line(job, line.data());
    if (result != RESULT_OK) return result;
  }
  return finish_page(job);
}

// Every page of the raster, then the job's end: run_filter_job's page loop
// and endings. Returns the job's result.
int push_pages(job_context* job, cups_raster_t* raster) {
  // Records which step stopped the loop, because a failed page still needs its end_page while a
  // failed end_page must not be repeated.
  enum { stream_ended, page_failed, page_end_failed } ending = stream_ended;
  int result = RESULT_OK;
  page_header header;
  while (raster != nullptr && cupsRasterReadHeader2(raster, &header) != 0) {
    // Counted before the format check, so a page that is turned down is in page_count too.
    ++job->page_count;
    result = check_page_format(job, header);
    if (result != RESULT_OK) {
      ending = page_failed;
      break;
    }
    result = push_raster_page(job, raster, header);
    if (result == RESULT_CANCELLED) return cancel_job(job);
    if (result != RESULT_OK) {
      ending = page_failed;
      break;
    }
    result = end_page(job);
    if (result == RESULT_CANCELLED) return cancel_job(job);
    if (result != RESULT_OK) {
      ending = page_end_failed;
      break;
    }
  }
  switch (ending) {
    case stream_ended:
      return end_job(job);
    case page_failed:
      // Only a cancellation replaces the page's own failure; another failure of end_page or
      // end_job is dropped.
      if (end_page(job) == RESULT_CANCELLED) return cancel_job(job);
      end_job(job);
      return result;
    case page_end_failed:
      end_job(job);
      return result;
  }
  return result;
}

}  // namespace

int settings_from_ppd(const std::string& ppd_path, const std::string& options, job_settings* settings,
                      std::vector<std::string>* messages) {
  memory_printer printer;
  memory_log log;
  job_context job;
  init_job(&job, memory_sink(printer), memory_log_sink(log));
  job.ppd = ppdOpenFile(ppd_path.c_str());
  if (job.ppd == nullptr) return RESULT_NO_PPD;
  cups_option_t* parsed = nullptr;
  const int count = cupsParseOptions(options.c_str(), 0, &parsed);
  option_table* table = nullptr;
  ppd_size_t* size = nullptr;
  int result = resolve_printer_options(&job, count, parsed, &table, &size);
  // On failure *settings keeps what the caller had in it.
  if (result == RESULT_OK) {
    *settings = settings_from_options(table, size);
    release_option_table(table);
  }
  cupsFreeOptions(count, parsed);
  release_job(&job);
  if (messages != nullptr) *messages = log.lines;
  return result;
}

push_run push_raster_file(const std::string& raster_path, const job_settings& settings) {
  memory_printer printer;
  memory_log log;
  job_context job;
  init_job(&job, memory_sink(printer), memory_log_sink(log));
  job.settings = settings;

  push_run run;
  const int input = open(raster_path.c_str(), O_RDONLY);
  struct stat file;
  if (input < 0 || fstat(input, &file) != 0) {
    run.result = RESULT_USAGE;
  } else {
    cups_raster_t* raster = cupsRasterOpen(input, CUPS_RASTER_READ);
    // An empty file gives no raster either, so the size tells the two apart. An empty one goes on
    // with a null raster, for which push_pages only ends the job.
    if (raster == nullptr && file.st_size > 0) {
      run.result = RESULT_REFUSED;  // bytes, but no raster: nothing of them is printed
      release_job(&job);
    } else {
      exit_packet_mode(&job);
      run.result = push_pages(&job, raster);
    }
    // The raster goes before its descriptor, which cupsRasterClose leaves open.
    if (raster != nullptr) cupsRasterClose(raster);
  }
  if (input >= 0) close(input);
  run.out = printer.taken;
  run.messages = log.lines;
  return run;
}

// For example 5 stays 5, and -1 becomes 255.
int exit_status_of(int result) { return result == RESULT_CANCELLED ? 0 : result & 0xFF; }

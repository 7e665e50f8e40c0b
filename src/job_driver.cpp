#include "job_driver.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <cups/ppd.h>
#include <cups/raster.h>

#include "filter_sinks.h"
#include "input/raster_input.h"
#include "output/band_assembly.h"
#include "output/channel.h"
#include "output/setup.h"
#include "page_check.h"
#include "settings/option_table.h"
#include "settings/ppd_settings.h"

namespace {

// The job SIGTERM cancels: CUPS cancels a filter's job with it, and a
// signal handler gets no other argument.
std::atomic<job_context*> sigterm_job{nullptr};

// The SIGTERM handler while a page prints: only records the request.
void note_sigterm(int /*signal_number*/) { request_cancel(sigterm_job.load()); }

// Sets SIGTERM's disposition. SA_RESTART is stated, not left to whichever
// signal() the process links: a write to the printer or a raster read that
// the signal interrupts goes on (the printer stream also makes an
// interrupted write again).
void set_sigterm(void (*handler)(int)) {
  struct sigaction action;
  memset(&action, 0, sizeof action);
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
}

// A page starts: SIGTERM from now on cancels the job.
void catch_sigterm(job_context* job) {
  allow_cancel(job);
  set_sigterm(note_sigterm);
}

// A page has ended: a SIGTERM until the next page starts is lost.
void ignore_sigterm() { set_sigterm(SIG_IGN); }

// Ends a page as CUPS expects of the filter: a SIGTERM from the page still
// cancels it; from here on, before the form feed goes out, SIGTERM is
// ignored until the next page starts (a later one would only eject a
// second, blank sheet). Returns end_page's result, 125 when cancelled.
int end_filter_page(job_context* job) {
  if (cancel_point(job)) return RESULT_CANCELLED;
  ignore_sigterm();
  return end_page(job);
}

// The cancelled job's tail; nothing may cancel it in turn.
int finish_cancelled(job_context* job) {
  ignore_sigterm();
  return cancel_job(job);
}

// A DEBUG line with the header fields a field report asks for first.
void log_page_header(const job_context* job, const page_header& header) {
  LOG_MESSAGE(job, "rastertodmpr", MESSAGE_DEBUG,
              "Page %d: %ux%u pixels at %ux%u dpi, %u bits per pixel, %u bytes per line, "
              "%u rows per band, colour space %u\n",
              job->page_count, header.cupsWidth, header.cupsHeight, header.HWResolution[0], header.HWResolution[1],
              header.cupsBitsPerPixel, header.cupsBytesPerLine, header.cupsRowCount, color_space_number(header));
}

}  // namespace

int start_job(job_context* job, int option_count_given, cups_option_t* options) {
  if (job->ppd->model_number != 1) {
    LOG_MESSAGE(job, "start_job", MESSAGE_ERROR, "The printer model is not support.\n");
    return RESULT_REFUSED;
  }
  option_table* table = nullptr;
  ppd_size_t* size = nullptr;
  int result = resolve_printer_options(job, option_count_given, options, &table, &size);
  if (result != RESULT_OK) return result;
  // The raster is read through our own callback so that a cancellation is
  // noticed while the filter waits for input.
  result = open_raster_input(job, job->input.descriptor);
  if (result != RESULT_OK) {
    LOG_MESSAGE(job, "start_job", MESSAGE_ERROR, "%s\n", strerror(ENOMEM));
    release_option_table(table);
    return result;
  }
  job->raster = cupsRasterOpenIO(read_raster_input, job, CUPS_RASTER_READ);
  // Input that has bytes but does not begin with a raster's sync word is no
  // raster at all (a document sent to the wrong queue): nothing of it can be
  // printed. An empty input is a job without pages.
  if (job->raster == nullptr && job->input.bytes_read > 0) {
    LOG_MESSAGE(job, "start_job", MESSAGE_ERROR, "CUPS data format error.\n");
    release_option_table(table);
    return RESULT_REFUSED;
  }
  job->options = table;
  job->page_size = size;
  job->page_count = 0;
  job->settings = settings_from_options(table, size);
  exit_packet_mode(job);
  return RESULT_OK;
}

namespace {

// What read_plain_lines left: all its lines in, the read failing (the page
// ends), or the job cancelled.
enum plain_read { plain_read_all, plain_read_failed, plain_read_cancelled };

// Reads the count lines plain_lines_ahead allowed straight into their rows,
// one after the other, handing them in as plain_line_done would: a line
// whose safe point has nothing to decide is only counted (all of them at
// the end of the run); one where it has goes through plain_line_done
// itself, after the lines before it are counted.
plain_read read_plain_lines(job_context* job, uint32_t bytes, uint32_t count) {
  cups_raster_t* const raster = job->raster;
  const uint32_t stride = job->page.line_bytes;
  unsigned char* row = line_place(job);
  uint32_t counted = 0;  // of the lines read
  for (uint32_t i = 0; i < count; ++i, row += stride) {
    if (cupsRasterReadPixels(raster, row, bytes) == 0) {
      count_plain_lines(job, i - counted);
      return job_cancelled(job) ? plain_read_cancelled : plain_read_failed;
    }
    if (cancel_pending(job)) {
      count_plain_lines(job, i - counted);
      counted = i + 1;
      if (plain_line_done(job) != RESULT_OK) return plain_read_cancelled;
    }
  }
  count_plain_lines(job, count - counted);
  return plain_read_all;
}

}  // namespace

int print_page(job_context* job, const page_header& header) {
  int result = begin_page(job, geometry_of(header));
  if (result != RESULT_OK) return result;
  cups_raster_t* const raster = job->raster;
  const uint32_t bytes = header.cupsBytesPerLine;
  // The lines that only add rows to the band in hand are read straight into
  // their rows, a run at a time (plain_lines_ahead); every other line goes
  // through next_line and line_done.
  for (uint32_t line_index = 0; line_index < header.cupsHeight;) {
    const uint32_t plain = plain_lines_ahead(job);
    if (plain != 0) {
      const plain_read read = read_plain_lines(job, bytes, plain);
      if (read == plain_read_cancelled) return RESULT_CANCELLED;
      if (read == plain_read_failed) break;  // what was stored is still printed
      line_index += plain;
      continue;
    }
    unsigned char* line = next_line(job);
    // A failed read ends the page: what was stored is still printed.
    if (cupsRasterReadPixels(raster, line, bytes) == 0) {
      if (job_cancelled(job)) return RESULT_CANCELLED;
      break;
    }
    result = line_done(job);
    if (result != RESULT_OK) return result;
    ++line_index;
  }
  return finish_page(job);
}

int run_filter_job(job_context* job, int input, int option_count_given, cups_option_t* options,
                   const char* ppd_path) {
  job->ppd = ppd_path != nullptr ? ppdOpenFile(ppd_path) : nullptr;
  if (job->ppd == nullptr) {
    LOG_MESSAGE(job, "rastertodmpr", MESSAGE_DEBUG, "Can not read PPD information.\n");
    return RESULT_NO_PPD;
  }

  job->input.descriptor = input;
  int result = start_job(job, option_count_given, options);
  if (result != RESULT_OK) {
    LOG_MESSAGE(job, "rastertodmpr", MESSAGE_DEBUG, "Can not start job. [%d]\n", result);
    release_job(job);
    return result;
  }

  sigterm_job.store(job);
  // How the page loop ended decides how the job ends.
  enum { stream_ended, page_failed, page_end_failed } ending = stream_ended;
  page_header header;
  while (cupsRasterReadHeader2(job->raster, &header) != 0) {
    ++job->page_count;
    // The copy count is the unsigned number the header holds: a huge one is
    // still a count, never a negative number of pages for the quotas.
    LOG_MESSAGE(job, "rastertodmpr", MESSAGE_PAGE, "%d %u\n", job->page_count, header.NumCopies);
    log_page_header(job, header);

    result = check_page_format(job, header);
    if (result != RESULT_OK) {
      ending = page_failed;
      break;
    }

    catch_sigterm(job);
    result = print_page(job, header);
    if (result == RESULT_CANCELLED) return finish_cancelled(job);
    if (result != RESULT_OK) {
      ending = page_failed;
      break;
    }

    result = end_filter_page(job);
    if (result == RESULT_CANCELLED) return finish_cancelled(job);
    if (result != RESULT_OK) {
      ending = page_end_failed;
      break;
    }
  }

  switch (ending) {
    case stream_ended:
      result = end_job(job);
      break;
    case page_failed:  // the page's own failure stays the job's result
      if (end_filter_page(job) == RESULT_CANCELLED) return finish_cancelled(job);
      end_job(job);
      break;
    case page_end_failed:
      end_job(job);
      break;
  }

  if (job->page_count != 0)
    LOG_MESSAGE(job, "rastertodmpr", MESSAGE_INFO, "Ready to print.\n");
  else
    LOG_MESSAGE(job, "rastertodmpr", MESSAGE_ERROR, "No pages found!\n");
  return result;
}

int rastertodmpr(int input, int option_count_given, cups_option_t* options) {
  printer_stream stream;
  init_printer_stream(&stream, STDOUT_FILENO);
  job_context job;
  init_job(&job, printer_stream_sink(&stream), standard_error_log());
  int result = run_filter_job(&job, input, option_count_given, options, getenv("PPD"));
  sigterm_job.store(nullptr);
  // Every way a job ends flushes the printer; bytes still held here would
  // otherwise vanish at exit, so they go out now, and a job that had ended
  // well did not if they cannot.
  if (flush_printer_stream(&stream) != 0 && result == RESULT_OK) result = RESULT_EIO;
  return result;
}

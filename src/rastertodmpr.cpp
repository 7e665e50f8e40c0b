// rastertodmpr: the CUPS filter that turns raster pages into the command
// stream of a serial-impact dot-matrix printer. This file holds the program
// entry and the job driver: open the inputs, start the job, walk the pages,
// end the job.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include <cups/cups.h>
#include <cups/ppd.h>
#include <cups/raster.h>

#include "job_context.h"
#include "output/band_assembly.h"
#include "output/channel.h"
#include "output/printer_commands.h"
#include "output/setup.h"
#include "page_check.h"
#include "settings/option_table.h"

namespace {

// The raster input, read by the raster callback for the whole run.
raster_input the_input = {-1, 0};

// A DEBUG line with the header fields a field report asks for first.
void log_page_header(int page, const page_header& header) {
  LOG_MESSAGE("rastertodmpr", PREFIX_DEBUG,
              "Page %d: %ux%u pixels at %ux%u dpi, %u bits per pixel, %u bytes per line, "
              "%u rows per band, colour space %u\n",
              page, header.cupsWidth, header.cupsHeight, header.HWResolution[0], header.HWResolution[1],
              header.cupsBitsPerPixel, header.cupsBytesPerLine, header.cupsRowCount, color_space_number(header));
}

}  // namespace

// Job start: the printer model must be ours, the options and the page size
// must resolve, and the exit-packet-mode command goes out when asked for.
int start_job(job_context* job, int option_count_given, cups_option_t* options) {
  if (job->ppd->model_number != 1) {
    LOG_MESSAGE("start_job", PREFIX_ERROR, "The printer model is not support.\n");
    return RESULT_REFUSED;
  }
  int result = resolve_printer_options(job, option_count_given, options);
  if (result != RESULT_OK) return result;
  // Input that has bytes but does not begin with a raster's sync word is no
  // raster at all (a document sent to the wrong queue): nothing of it can be
  // printed. An empty input is a job without pages.
  if (job->raster == nullptr && the_input.bytes_read > 0) {
    LOG_MESSAGE("start_job", PREFIX_ERROR, "CUPS data format error.\n");
    release_option_table(job->options);
    job->options = nullptr;
    return RESULT_REFUSED;
  }
  exit_packet_mode(job->options);
  return RESULT_OK;
}

// Runs one print job from its raster input; returns the job's result.
int rastertodmpr(int input, int option_count_given, cups_option_t* options) {
  job_context* job = &the_job;
  *job = job_context{};

  const char* ppd_path = getenv("PPD");
  job->ppd = ppd_path != nullptr ? ppdOpenFile(ppd_path) : nullptr;
  if (job->ppd == nullptr) {
    LOG_MESSAGE("rastertodmpr", PREFIX_DEBUG, "Can not read PPD information.\n");
    return RESULT_NO_PPD;
  }

  // The raster is read through our own callback so that a cancellation is
  // noticed while the filter waits for input.
  the_input = raster_input{input, 0};
  set_cancel_action(cancel_job);
  job->raster = cupsRasterOpenIO(read_raster_input, &the_input, CUPS_RASTER_READ);

  int result = start_job(job, option_count_given, options);
  if (result != RESULT_OK) {
    LOG_MESSAGE("rastertodmpr", PREFIX_DEBUG, "Can not start job. [%d]\n", result);
    cupsRasterClose(job->raster);
    job->raster = nullptr;
    return result;
  }

  // How the page loop ended decides how the job ends.
  enum { stream_ended, page_failed, page_end_failed } ending = stream_ended;
  page_header header;
  while (cupsRasterReadHeader2(job->raster, &header) != 0) {
    ++job->page_count;
    // The copy count is the unsigned number the header holds: a huge one is
    // still a count, never a negative number of pages for the quotas.
    LOG_MESSAGE("rastertodmpr", PREFIX_PAGE, "%d %u\n", job->page_count, header.NumCopies);
    log_page_header(job->page_count, header);

    result = check_page_format(job, header);
    if (result != RESULT_OK) {
      ending = page_failed;
      break;
    }

    signal(SIGTERM, note_cancel_request);
    if (job->page_count == 1) {
      result = setup_printer(job, header);
    } else {
      const unsigned char carriage_return = CR;  // head back to the left edge
      result = write_bytes(&carriage_return, 1) != 0 ? RESULT_EIO : RESULT_OK;
      // A later page may need more room than the first page's buffers.
      if (result == RESULT_OK) result = ensure_line_buffers(job, header);
      // The print offsets in dots at this page's own resolution.
      if (result == RESULT_OK) result = set_print_shifts(job, header);
    }
    if (result == RESULT_OK) result = print_page(job, header);
    if (result != RESULT_OK) {
      ending = page_failed;
      break;
    }

    result = end_page(job);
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
      end_page(job);
      end_job(job);
      break;
    case page_end_failed:
      end_job(job);
      break;
  }

  if (job->page_count != 0)
    LOG_MESSAGE("rastertodmpr", PREFIX_INFO, "Ready to print.\n");
  else
    LOG_MESSAGE("rastertodmpr", PREFIX_ERROR, "No pages found!\n");
  return result;
}

namespace {

// Opens /dev/null on any standard descriptor the filter was started
// without, so that no descriptor the filter opens itself (the raster file,
// the PPD, its wake-up pipe) takes the place of its input, its printer
// stream or its messages. Standard output is opened read-only: the printer
// stream then fails to write, as a closed one does.
void open_missing_standard_descriptors() {
  const int modes[] = {O_RDONLY, O_RDONLY, O_WRONLY};
  for (int descriptor = 0; descriptor < 3; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) continue;
    int opened = open("/dev/null", modes[descriptor]);
    if (opened >= 0 && opened != descriptor) {
      dup2(opened, descriptor);
      close(opened);
    }
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  open_missing_standard_descriptors();
  setbuf(stderr, nullptr);

  if (argc != 6 && argc != 7) {
    fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
    return RESULT_USAGE;
  }

  int input = 0;
  if (argc == 7) {
    input = open(argv[6], O_RDONLY);
    if (input < 0) {
      perror("ERROR: Unable to open raster file - ");
      sleep(1);
      return RESULT_USAGE;
    }
  }

  cups_option_t* options = nullptr;
  int option_count_given = cupsParseOptions(argv[5], 0, &options);

  int result = rastertodmpr(input, option_count_given, options);

  if (input != 0) close(input);
  return result;
}

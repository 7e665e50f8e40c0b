#include "job_context.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "output/printer_commands.h"
#include "settings/option_table.h"

job_context the_job;

int end_page(job_context* job) {
  if (job == nullptr) return RESULT_EINVAL;
  // A SIGTERM that arrived before this page ended still cancels it; one from
  // here on comes too late and would only eject a second, blank sheet.
  cancel_point();
  signal(SIGTERM, SIG_IGN);
  discard_cancel_request();

  const unsigned char form_feed = FF;  // eject the page
  int failed = write_bytes(&form_feed, 1);
  fflush(stdout);
  if (job->column_buffer != nullptr) {
    release(job->column_buffer);
    job->column_buffer = nullptr;
  }
  return failed ? RESULT_EIO : RESULT_OK;
}

int end_job(job_context* job) {
  if (job == nullptr) return RESULT_EINVAL;
  int failed = send_command(command_reset, nullptr);  // ESC @: printer back to its defaults
  const unsigned char carriage_return = CR;
  failed |= write_bytes(&carriage_return, 1);
  // The job's last bytes leave with this flush: a printer that cannot take
  // them has not been reset, and the job did not end well.
  if (fflush(stdout) != 0 || ferror(stdout) != 0) failed = -1;
  if (job->line_buffer != nullptr) {
    release(job->line_buffer);
    job->line_buffer = nullptr;
    job->band_buffer = nullptr;
  }
  if (job->raster != nullptr) {
    cupsRasterClose(job->raster);
    job->raster = nullptr;
  }
  if (job->ppd != nullptr) {
    ppdClose(job->ppd);
    job->ppd = nullptr;
  }
  if (job->options != nullptr) {
    release_option_table(job->options);
    job->options = nullptr;
  }
  return failed ? RESULT_EIO : RESULT_OK;
}

void cancel_job(int /*signal_number*/) {
  // Nothing may cancel the cancellation itself.
  signal(SIGTERM, SIG_IGN);
  discard_cancel_request();

  // The printer still expects the whole announced data of a begun bit image:
  // give it zero bytes (no dots), then padding it reads as nothing.
  for (uint32_t i = the_job.graphics_length; i > 0; --i) putc(0x00, stdout);
  for (uint32_t i = 0; i < cancel_padding_bytes; ++i) putc(0x00, stdout);
  end_page(&the_job);
  end_job(&the_job);
  exit(0);
}

#include "job_context.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "output/channel.h"
#include "output/printer_commands.h"

void init_job(job_context* job, const printer_sink& printer, const log_sink& log) {
  *job = job_context{};
  job->settings = default_settings();
  job->output = printer_output{printer, false};
  job->log = log;
  job->input.descriptor = -1;
  job->input.wake_pipe[0] = job->input.wake_pipe[1] = -1;
}

int ensure_line_buffers(job_context* job, uint32_t bytes_per_line, uint32_t row_count) {
  if (job->line_buffer != nullptr && bytes_per_line <= job->buffer_bytes_per_line &&
      row_count <= job->buffer_row_count)
    return RESULT_OK;
  bytes_per_line = std::max(bytes_per_line, job->buffer_bytes_per_line);
  row_count = std::max(row_count, job->buffer_row_count);
  size_t size = (size_t{row_count} + 1) * bytes_per_line;
  unsigned char* buffer = static_cast<unsigned char*>(allocate(size));
  if (buffer == nullptr) {
    LOG_MESSAGE(job, "setup_printer", MESSAGE_ERROR, "%s\n", strerror(errno));
    return RESULT_ENOMEM;
  }
  release(job->line_buffer);
  job->line_buffer = buffer;
  job->band_buffer = buffer + bytes_per_line;
  job->buffer_bytes_per_line = bytes_per_line;
  job->buffer_row_count = row_count;
  return RESULT_OK;
}

int end_page(job_context* job) {
  if (job == nullptr) return RESULT_EINVAL;
  // A request that came before this page ended still cancels it; one from
  // here on comes too late and would only eject a second, blank sheet.
  if (cancel_point(job)) return RESULT_CANCELLED;
  ignore_cancel(job);

  const unsigned char form_feed = FF;  // eject the page
  int failed = write_bytes(job, &form_feed, 1);
  flush_printer(job);
  job->page.open = false;
  return failed ? RESULT_EIO : RESULT_OK;
}

void release_job(job_context* job) {
  if (job->line_buffer != nullptr) {
    release(job->line_buffer);
    job->line_buffer = nullptr;
    job->band_buffer = nullptr;
  }
  if (job->column_buffer != nullptr) {
    release(job->column_buffer);
    job->column_buffer = nullptr;
    job->column_buffer_bytes = 0;
  }
  if (job->raster != nullptr) {
    cupsRasterClose(job->raster);
    job->raster = nullptr;
  }
  close_raster_input(job);
  if (job->ppd != nullptr) {
    ppdClose(job->ppd);
    job->ppd = nullptr;
  }
  if (job->options != nullptr) {
    release(job->options);
    job->options = nullptr;
  }
}

int end_job(job_context* job) {
  if (job == nullptr) return RESULT_EINVAL;
  int failed = send_command(job, command_reset, nullptr);  // ESC @: printer back to its defaults
  const unsigned char carriage_return = CR;
  failed |= write_bytes(job, &carriage_return, 1);
  // The job's last bytes leave with this flush: a printer that cannot take
  // them has not been reset, and the job did not end well.
  if (flush_printer(job) != 0) failed = -1;
  release_job(job);
  return failed ? RESULT_EIO : RESULT_OK;
}

int cancel_job(job_context* job) {
  if (job == nullptr) return RESULT_EINVAL;
  // A job cancelled between its safe points (by its front end) owes the
  // bit image it is sending, if any.
  if (job->cancel.phase != CANCEL_ACTED) job->cancel.owed_bytes = job->graphics_length;
  job->cancel.phase = CANCEL_FINISHING;
  ignore_cancel(job);

  // The printer still expects the whole announced data of a begun bit image:
  // give it zero bytes (no dots), then padding it reads as nothing.
  static const unsigned char zeros[256] = {};
  for (uint32_t owed = job->cancel.owed_bytes + cancel_padding_bytes; owed > 0;) {
    const uint32_t count = std::min<uint32_t>(owed, sizeof zeros);
    write_bytes(job, zeros, count);
    owed -= count;
  }
  job->cancel.owed_bytes = 0;
  job->graphics_length = 0;
  end_page(job);
  end_job(job);
  return RESULT_CANCELLED;
}

#include "device_sinks.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

size_t device_write(void* context, const unsigned char* bytes, size_t count) {
  auto* output = static_cast<device_output*>(context);
  // After one failed write nothing more is sent, so the stream cannot resume with a gap.
  if (output->failed) return 0;
  if (papplDeviceWrite(output->device, bytes, count) < 0) {
    output->failed = true;
    return 0;
  }
  output->bytes_taken += count;
  return count;
}

int device_flush(void* context) {
  auto* output = static_cast<device_output*>(context);
  papplDeviceFlush(output->device);
  // The result reflects earlier failed writes, not this flush.
  return output->failed ? -1 : 0;
}

// The device's written-byte count.
size_t written_bytes(pappl_device_t* device) {
  pappl_devmetrics_t metrics;
  memset(&metrics, 0, sizeof metrics);
  papplDeviceGetMetrics(device, &metrics);
  return metrics.write_bytes;
}

void log_to_job(void* context, message_level level, const char* text) {
  auto* log = static_cast<job_log*>(context);
  // The core's messages end in a line break; the job log adds its own.
  std::string line(text);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  pappl_loglevel_t pappl_level = PAPPL_LOGLEVEL_DEBUG;
  switch (level) {
    case MESSAGE_DEBUG:
    case MESSAGE_PAGE: pappl_level = PAPPL_LOGLEVEL_DEBUG; break;
    case MESSAGE_INFO: pappl_level = PAPPL_LOGLEVEL_INFO; break;
    case MESSAGE_ERROR: pappl_level = PAPPL_LOGLEVEL_ERROR; break;
  }
  // Only errors replace the kept text, cut to 255 characters; later messages of other levels leave
  // it.
  if (level == MESSAGE_ERROR) snprintf(log->last_error, sizeof log->last_error, "%s", line.c_str());
  papplLogJob(log->job, pappl_level, "%s", line.c_str());
}

}  // namespace

void begin_device_output(device_output* output, pappl_device_t* device) {
  output->device = device;
  output->written_before = written_bytes(device);
  output->bytes_taken = 0;
  output->failed = false;
}

printer_sink device_printer_sink(device_output* output) { return {output, device_write, nullptr, device_flush, nullptr, nullptr}; }

bool device_output_complete(device_output* output) {
  papplDeviceFlush(output->device);
  // papplDeviceFlush says nothing of a failure; the count of what the
  // device wrote does.
  const size_t written = written_bytes(output->device) - output->written_before;
  // With 1000 bytes written before the job and 500 taken, the device must now report at least
  // 1500.
  return !output->failed && written >= output->bytes_taken;
}

log_sink job_log_sink(job_log* log) { return {log, log_to_job}; }

// The printer core's sinks in the app: printer bytes to a PAPPL device,
// messages to the job's log.
#pragma once

#include <cstddef>

#include <pappl/pappl.h>

#include "log.h"
#include "output/printer_sink.h"

// What a device sink keeps: the device, and the bytes it has taken, so
// that bytes the device lost after taking them are found at the end.
struct device_output {
  pappl_device_t* device;
  size_t written_before;  // the device's written-byte count when the job began
  size_t bytes_taken;     // bytes papplDeviceWrite took for the job
  bool failed;            // a write failed
};

// Starts counting a job's bytes on device.
void begin_device_output(device_output* output, pappl_device_t* device);

// A printer sink writing to output's device.
printer_sink device_printer_sink(device_output* output);

// Flushes the device and checks that it wrote every byte it took. Returns
// true when the printer got the whole stream.
bool device_output_complete(device_output* output);

// What a job's log sink keeps: the job, and the core's last error message,
// which becomes the reason the client sees when a page is refused.
struct job_log {
  pappl_job_t* job;
  char last_error[256];  // without its line break; empty: none yet
};

// A log sink writing to log's job.
log_sink job_log_sink(job_log* log);

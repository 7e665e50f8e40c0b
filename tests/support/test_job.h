// A job for in-process tests of the printer core: printer bytes to
// whatever stdout is (a fake printer stream swapped in by the test, see
// fake_printer.h), messages to standard error as the filter has them.
#pragma once

#include "filter_sinks.h"
#include "job_context.h"
#include "support/fake_printer.h"

// Makes job a new job on the test sinks with the default settings.
inline void init_test_job(job_context* job) { init_job(job, stdout_stream_sink(), standard_error_log()); }

// A new job on the test sinks with the default settings.
inline job_context test_job() {
  job_context job;
  init_test_job(&job);
  return job;
}

// Raw jobs: a printer stream sent as the drivers' own format is checked
// command by command before any of it reaches the printer, then sent as it
// is. A stream that is not well formed is refused with the first fault.
#pragma once

#include <pappl/pappl.h>

// The MIME type of a raw printer stream.
constexpr const char* raw_stream_format = "application/vnd.dmpr-stream";

bool print_raw_file(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device);

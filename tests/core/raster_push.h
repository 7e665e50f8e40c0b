// The printer core driven over a raster file through its push API, as a
// printer application would drive it: settings worked out from a PPD and
// the job's options by the filter's own code, the raster's lines read with
// libcups and pushed one at a time into a job on a memory printer. The
// pages are checked, begun, pushed, finished and ended, and the results
// combined, in the order and by the rules of the filter's job driver
// (run_filter_job), so the bytes and the result can be held against the
// filter run as a process on the same raster and PPD.
#pragma once

#include <string>
#include <vector>

#include "job_settings.h"

// The job settings the filter would use: the PPD at ppd_path opened with
// libcups, the job's option string parsed, resolve_printer_options, then
// settings_from_options. Returns 0, 2 when the PPD cannot be read, or the
// failure of resolve_printer_options. Its messages go to messages (with
// their prefixes), when given.
int settings_from_ppd(const std::string& ppd_path, const std::string& options, job_settings* settings,
                      std::vector<std::string>* messages = nullptr);

// What printing a raster through the push API gave.
struct push_run {
  int result = 0;                     // the job's result, as run_filter_job gives it
  std::string out;                    // every byte the printer took
  std::vector<std::string> messages;  // the core's messages, with their prefixes
};

// Prints the raster file at raster_path with the settings. A file with
// bytes but no raster in them is refused (-1) with nothing sent; an empty
// one is a job without pages.
push_run push_raster_file(const std::string& raster_path, const job_settings& settings);

// The filter's process exit status for a job result: a cancelled job exits
// with 0, any other result with its low 8 bits.
int exit_status_of(int result);

// The job-control tests' page and messages, and the helpers that run the
// filter on the standard test printer. The printer bytes they expect are
// the hand-written commands of support/printer_bytes.h.
#pragma once

#include <string>
#include <vector>

#include "support/byte_compare.h"
#include "support/filter_runner.h"
#include "support/job_runs.h"
#include "support/ppd_writer.h"
#include "support/printer_bytes.h"
#include "support/raster_writer.h"

// A blank page of 64 x height dots at 180 dpi, 24 lines per band. Blank
// pages print nothing between their start and their form feed, so a job of
// them sends only the job-control bytes.
inline test_page small_page(unsigned height = 30) { return blank_page(64, height); }

// The messages of job control: stderr without the per-page header report
// ("DEBUG: Page ...") and without band assembly's progress messages
// ("INFO: Printing page ..."), which other tests check.
inline std::vector<std::string> job_messages(const filter_run& run) {
  std::vector<std::string> kept;
  for (const std::string& line : run.err_lines)
    if (line.rfind("DEBUG: Page ", 0) != 0 && line.rfind("INFO: Printing page ", 0) != 0) kept.push_back(line);
  return kept;
}

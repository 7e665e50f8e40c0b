/*
 * Wraps one whole filter run for a test: a printer description is written to disk as a PPD, joined
 * with an option string and raster bytes in a request, and the standard error lines that come back
 * are filtered down to those worth comparing.
 */
#include "support/job_runs.h"

void no_edit(test_ppd&) {}

filter_run run_job(const ppd_edit& edit, const std::string& options, const std::vector<test_page>& pages) {
  // Each call edits its own fresh description, so one case's change can't reach the next.
  test_ppd ppd = standard_ppd();
  edit(ppd);
  run_request request;
  request.ppd_path = write_ppd_file(ppd);
  request.options = options;
  request.stdin_bytes = raster_stream(pages);
  return run_filter(request);
}

run_request standard_request(const std::string& raster, const std::string& options) {
  run_request request;
  request.ppd_path = write_ppd_file(standard_ppd());
  request.stdin_bytes = raster;
  request.options = options;
  request.timeout_seconds = 60;
  return request;
}

std::string page_started_line(int page_number) {
  return "INFO: Printing page " + std::to_string(page_number) + ", 0% complete...";
}

test_page small_page(unsigned height) { return blank_page(64, height); }

std::vector<std::string> job_messages(const filter_run& run) {
  std::vector<std::string> kept;
  // rfind with position 0 can match only at the start of the line, so these are prefix tests.
  for (const std::string& line : run.err_lines)
    if (line.rfind("DEBUG: Page ", 0) != 0 && line.rfind("INFO: Printing page ", 0) != 0) kept.push_back(line);
  return kept;
}

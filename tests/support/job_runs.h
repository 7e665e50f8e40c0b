// Whole-filter runs on the standard test printer with one change made to
// its description, for case tables, and what the tests read of a run:
//   run_job([](test_ppd& p) { remove_option(p, "DMSpeed"); }, "DMQuality=HSUniOn", {page});
//   EXPECT_EQ((std::vector<std::string>{"PAGE: 1 1", "INFO: Ready to print."}), job_messages(run));
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/filter_runner.h"
#include "support/ppd_writer.h"
#include "support/raster_writer.h"

// A change to the standard PPD.
using ppd_edit = std::function<void(test_ppd&)>;

// Leaves the standard PPD as it is.
void no_edit(test_ppd&);

// The filter on standard_ppd() after edit, with the job's option string and
// these pages on standard input (none: a stream that holds only its sync
// word).
filter_run run_job(const ppd_edit& edit, const std::string& options, const std::vector<test_page>& pages);

// A request for the filter on the standard printer, with the raster on
// standard input and the job's option string; a hang is cut off after 60 s.
run_request standard_request(const std::string& raster, const std::string& options = "");

// A blank page of 64 x height dots at 180 dpi in bands of 24 lines. It
// prints nothing between its start and its form feed, so a job of such
// pages sends only the job-control bytes.
test_page small_page(unsigned height = 30);

// The messages a run leaves for the scheduler, in order: its standard error
// without the per-page noise that other tests check, the header report of
// every page ("DEBUG: Page ...") and the progress messages ("INFO: Printing
// page ..."). Every other line stays, DEBUG lines included: a job that does
// not start says why in one ("DEBUG: Can not start job. [-1]").
std::vector<std::string> job_messages(const filter_run& run);

// The progress message the filter says for page page_number (from 1) before
// it reads the page's first line: by then the page's set-up (or its
// carriage return) has gone into the printer stream and SIGTERM is caught. A wait for it is a wait
// for "the page has started", said by the filter itself.
std::string page_started_line(int page_number);

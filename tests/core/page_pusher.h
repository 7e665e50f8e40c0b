// A front end of the printer core for tests: drives one job through the
// push API over test pages, one API call per step, so that tests can
// interleave two jobs, run them on threads, or cancel one between any two
// calls. It calls the core in the order the filter's job driver does
// (run_filter_job) and combines the results the same way:
//   exit_packet_mode; per page: begin_page, push_line per line, finish_page,
//   end_page; end_job.
//   A call returning 125: cancel_job, whose result (125) is the job's.
//   begin_page, push_line or finish_page failing: end_page (125 there:
//   cancel_job), end_job; the failure is the job's result.
//   end_page failing: end_job; its failure is the job's result.
//   Otherwise end_job's result.
//
//   job_pusher pusher;
//   start_pusher(pusher, &job, {page_a, page_b});
//   while (push_step(pusher)) {}
//   pusher.result;
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "job_context.h"
#include "support/raster_writer.h"

// The call a step makes next.
enum push_phase {
  PUSH_EXIT_PACKET,  // exit_packet_mode, at job start
  PUSH_BEGIN_PAGE,   // begin_page of the next page, or end_job after the last
  PUSH_LINE,         // push_line of the page's next line
  PUSH_FINISH_PAGE,  // finish_page, then end_page
  PUSH_DONE,         // the job has ended: result holds its result
};

// The calls of the push API that can fail.
enum push_call { CALL_BEGIN_PAGE, CALL_PUSH_LINE, CALL_FINISH_PAGE, CALL_END_PAGE, CALL_END_JOB };

// Where a call failed or was cancelled.
struct push_failure {
  push_call call;
  size_t page_index;  // from 0
  uint32_t line;      // CALL_PUSH_LINE: the line pushed
  int result;         // what the call returned
};

struct job_pusher {
  job_context* job = nullptr;
  std::vector<test_page> pages;
  push_phase phase = PUSH_DONE;
  size_t page_index = 0;    // the page being printed
  uint32_t line = 0;        // its next line
  int result = 0;           // the job's result, once phase is PUSH_DONE
  int end_job_result = -2;  // what end_job returned, once called (-2: not called)
  bool failed = false;      // a call failed: failure says where
  push_failure failure = {CALL_END_JOB, 0, 0, 0};
  std::string line_bytes;  // the line being pushed
};

// Makes pusher ready to drive job (initialised, its settings set) over the
// pages. The page geometry is each page's width, height, resolution and row
// count.
void start_pusher(job_pusher& pusher, job_context* job, std::vector<test_page> pages);

// Makes the job's next call (and, when it fails, the calls that end the
// job). Returns false once the job has ended.
bool push_step(job_pusher& pusher);

// Runs the job to its end; returns its result.
int push_to_end(job_pusher& pusher);

// The geometry a test page is pushed with.
page_geometry geometry_of_page(const test_page& page);

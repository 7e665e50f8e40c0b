/*
 * Wires a job to its own memory printer and log, then steps it to its end while noting the
 * pusher's state ahead of each step, so that output bytes can be traced to the call that wrote
 * them.
 */
#include "core/memory_job.h"

#include <utility>

void start_memory_job(memory_job& job, const job_settings& settings, std::vector<test_page> pages) {
  init_job(&job.job, memory_sink(job.printer), memory_log_sink(job.log));
  job.job.settings = settings;
  start_pusher(job.pusher, &job.job, std::move(pages));
}

alone_run print_alone(const job_settings& settings, const std::vector<test_page>& pages) {
  memory_job job;
  start_memory_job(job, settings, pages);
  alone_run run;
  do {
    // Noted before push_step changes them, so the final step, which returns false, has its entry
    // too and the four vectors stay equally long.
    run.before_step.push_back(job.printer.taken.size());
    run.step_phase.push_back(job.pusher.phase);
    run.step_page.push_back(job.pusher.page_index);
    run.step_line.push_back(job.pusher.line);
  } while (push_step(job.pusher));
  run.result = job.pusher.result;
  run.out = job.printer.taken;
  run.messages = job.log.lines;
  for (const write_call& call : job.printer.calls) run.pieces.push_back(call.offered);
  return run;
}

job_settings letter_settings(int32_t v_offset_um, int32_t h_offset_um) {
  job_settings settings = default_settings();
  settings.page_format = true;
  settings.page_length = 792 * 50;           // 11 in, in 1/3600 inch (points x 50)
  // 36 x 50 = 1800 here, 756 x 50 = 37800 for the bottom.
  settings.top_margin = (792 - 756) * 50;    // imageable area's top, 1/3600 inch below the paper's top
  settings.bottom_margin = (792 - 36) * 50;  // its bottom, 1/3600 inch below the paper's top
  settings.v_offset_um = v_offset_um;
  settings.h_offset_um = h_offset_um;
  return settings;
}

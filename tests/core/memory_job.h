// A job of the printer core on its own memory printer and log, with its
// pusher, for tests that drive several jobs at once or stop one between
// two calls; and the same job run alone to its end, as the reference.
//
//   memory_job a;
//   start_memory_job(a, letter_settings(), {page});
//   while (push_step(a.pusher)) { ... }
//   EXPECT_TRUE(same_bytes(print_alone(letter_settings(), {page}).out, a.printer.taken));
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/memory_printer.h"
#include "core/page_pusher.h"
#include "job_context.h"
#include "job_settings.h"

// Everything one job holds. The job's sinks point into the record: it must
// stay where start_memory_job made it.
struct memory_job {
  memory_printer printer;
  memory_log log;
  job_context job;
  job_pusher pusher;
  memory_job() = default;
  memory_job(const memory_job&) = delete;
  memory_job& operator=(const memory_job&) = delete;
};

// Makes job a new job on its memory printer and log with the settings,
// ready to push the pages. The printer's knobs may be set before or after.
void start_memory_job(memory_job& job, const job_settings& settings, std::vector<test_page> pages);

// What a job run alone to its end gave.
struct alone_run {
  int result;
  std::string out;
  std::vector<std::string> messages;
  // Bytes the printer held before each step: step i is the i-th call of
  // push_step, so before_step[i] is where anything it writes begins.
  std::vector<size_t> before_step;
  std::vector<push_phase> step_phase;  // the call step i made (its phase before it)
  std::vector<size_t> step_page;       // the page it was for
  std::vector<uint32_t> step_line;     // PUSH_LINE: the line it pushed
  // Every write of the job as the channel offered it to a printer that
  // takes everything: one entry per piece, its length.
  std::vector<size_t> pieces;
};

alone_run print_alone(const job_settings& settings, const std::vector<test_page>& pages);

// The settings standard_ppd() gives with its defaults, built by hand: no
// quality or direction command, the page format of Letter (11 in long,
// printable from 0.5 in to 10.5 in below its top), normal speed, no
// exit-packet command, the print offsets given in micrometres.
job_settings letter_settings(int32_t v_offset_um = 0, int32_t h_offset_um = 0);

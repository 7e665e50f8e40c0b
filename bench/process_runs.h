// Starting the programs the bench compares, one run at a time, and what a
// run costs: whole-process wall time and peak resident memory, or the
// instructions it executes under callgrind. The runner forks every child
// itself and holds no large buffers, so that no child starts out with a
// big parent's pages counted in its peak.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A program and its arguments, and the PPD path to put in its environment.
struct program_run {
  std::vector<std::string> arguments;  // arguments[0] is the program's path
  std::string ppd;                     // the PPD variable's value; empty: not set
};

// Where a run's standard output goes.
enum output_kind {
  output_to_null,  // /dev/null
  output_to_pipe,  // a pipe, read to its end in 64 KiB reads by another process, as a backend reads a filter
};

// One finished run.
struct run_figures {
  double wall_ms;  // from just before the program's fork until it is reaped, in milliseconds
  long peak_kib;   // the program's peak resident memory (ru_maxrss), in KiB
};

// Runs the program with its standard output to path (created or
// truncated) and its messages to /dev/null. Returns 0, or -1 when it could
// not be started or did not exit with 0.
int run_to_file(const program_run& program, const std::string& path);

// Runs the program once with its output of the given kind, its messages to
// /dev/null, and fills figures. For a pipe, the reading process also checks
// that expected_bytes came through. Returns 0, or -1 when the program could
// not be started or did not exit with 0, or the reader saw another count.
int run_measured(const program_run& program, output_kind kind, uint64_t expected_bytes, run_figures* figures);

// Runs the program once under valgrind's callgrind, output to /dev/null,
// and stores the instructions it executed (user space only, the dynamic
// loader included). count_file is callgrind's own output, left behind.
// Returns 0 or -1.
int count_instructions(const program_run& program, const std::string& count_file, uint64_t* instructions);

// Runs work in a child process and returns the number it computed, or -1
// when the child failed; work returns a negative number to fail. Whatever
// memory the work takes leaves with the child, so the runner stays small.
int64_t in_child(int64_t (*work)(const void* context), const void* context);

#include "process_runs.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr size_t pipe_read_bytes = 64 * 1024;  // the reader's read size, as a backend's

// The monotonic clock in milliseconds.
double now_ms() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// In a forked child: puts output on descriptor 1 and /dev/null on 2, sets
// the PPD variable and becomes the program (through the PATH when search
// is set). Never returns.
[[noreturn]] void become(const std::vector<std::string>& arguments, const std::string& ppd, int output, bool search) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const int messages = open("/dev/null", O_WRONLY);
  if (output < 0 || messages < 0 || dup2(output, 1) < 0 || dup2(messages, 2) < 0) _exit(126);
  if (output != 1) close(output);
  if (messages != 2) close(messages);
  if (!ppd.empty()) setenv("PPD", ppd.c_str(), 1);
  if (search)
    execvp(argv[0], argv.data());
  else
    execv(argv[0], argv.data());
  _exit(127);
}

// Reaps the child; returns 0 when it exited with 0, else names it and
// returns -1. usage, when given, receives the child's resource use.
int reap(pid_t child, const std::string& name, rusage* usage) {
  int status = 0;
  rusage ignored;
  pid_t got;
  do got = wait4(child, &status, 0, usage != nullptr ? usage : &ignored);
  while (got < 0 && errno == EINTR);
  if (got == child && WIFEXITED(status) && WEXITSTATUS(status) == 0) return 0;
  fprintf(stderr, "side_by_side: %s failed (wait status %d)\n", name.c_str(), status);
  return -1;
}

// The reading end's process: reads the pipe to its end, as a backend reads
// a filter's output, and exits 0 when expected_bytes came through.
[[noreturn]] void read_to_end(int input, uint64_t expected_bytes) {
  static unsigned char block[pipe_read_bytes];
  uint64_t total = 0;
  for (;;) {
    ssize_t got = read(input, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    total += static_cast<uint64_t>(got);
  }
  _exit(total == expected_bytes ? 0 : 3);
}

}  // namespace

int run_to_file(const program_run& program, const std::string& path) {
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) become(program.arguments, program.ppd, open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), false);
  return reap(child, program.arguments[0], nullptr);
}

int run_measured(const program_run& program, output_kind kind, uint64_t expected_bytes, run_figures* figures) {
  int ends[2] = {-1, -1};
  pid_t reader = -1;
  if (kind == output_to_pipe) {
    if (pipe(ends) != 0) return -1;
    reader = fork();
    if (reader < 0) return -1;
    if (reader == 0) {
      close(ends[1]);
      read_to_end(ends[0], expected_bytes);
    }
    close(ends[0]);
  }

  const double start = now_ms();
  pid_t child = fork();
  if (child == 0) {
    if (kind == output_to_pipe) become(program.arguments, program.ppd, ends[1], false);
    become(program.arguments, program.ppd, open("/dev/null", O_WRONLY), false);
  }
  if (kind == output_to_pipe) close(ends[1]);  // the reader sees the end when the program exits
  if (child < 0) {
    if (reader > 0) reap(reader, "the pipe's reader", nullptr);
    return -1;
  }
  rusage usage{};
  int result = reap(child, program.arguments[0], &usage);
  figures->wall_ms = now_ms() - start;
  figures->peak_kib = usage.ru_maxrss;
  if (reader > 0 && reap(reader, "the pipe's reader (bytes read differ from the stream's length)", nullptr) != 0)
    result = -1;
  return result;
}

int count_instructions(const program_run& program, const std::string& count_file, uint64_t* instructions) {
  std::vector<std::string> arguments = {"valgrind", "--tool=callgrind", "--callgrind-out-file=" + count_file};
  arguments.insert(arguments.end(), program.arguments.begin(), program.arguments.end());
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) become(arguments, program.ppd, open("/dev/null", O_WRONLY), true);
  if (reap(child, "valgrind " + program.arguments[0], nullptr) != 0) return -1;

  // callgrind's file has one line "summary: N" with the total of its one
  // event, the instructions executed.
  FILE* counts = fopen(count_file.c_str(), "r");
  if (counts == nullptr) return -1;
  char line[512];
  int result = -1;
  while (fgets(line, sizeof line, counts) != nullptr) {
    if (sscanf(line, "summary: %" SCNu64, instructions) == 1) {
      result = 0;
      break;
    }
  }
  fclose(counts);
  if (result != 0) fprintf(stderr, "side_by_side: no summary line in %s\n", count_file.c_str());
  return result;
}

int64_t in_child(int64_t (*work)(const void* context), const void* context) {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    close(ends[0]);
    const int64_t value = work(context);
    const bool sent = write(ends[1], &value, sizeof value) == static_cast<ssize_t>(sizeof value);
    _exit(sent && value >= 0 ? 0 : 1);
  }
  close(ends[1]);
  int64_t value = -1;
  ssize_t got;
  do got = read(ends[0], &value, sizeof value);
  while (got < 0 && errno == EINTR);
  close(ends[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (got != static_cast<ssize_t>(sizeof value) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return value;
}

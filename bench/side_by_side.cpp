// Runs the filter and the read-only baseline on the same raster inputs,
// alternately, and prints for each input the median whole-process wall time
// of both, their ratio, and the peak resident memory of both.
//
//   side_by_side RUNS FILTER BASELINE PPD OUTPUT_FILE INPUT...
//
// BASELINE may carry one option after a comma ("read_only_baseline,--read-ahead").
// The filter is started the way CUPS starts it (job-id user title copies
// options file, PPD in the environment), its printer stream going to
// OUTPUT_FILE and its messages to /dev/null; the baseline gets the input
// file. Each input is run once by both before the measured runs, so both
// find it in the page cache.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

// One finished run: wall time and peak resident memory of the process.
struct run_figures {
  double milliseconds;
  long peak_kib;
};

double now_milliseconds() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Runs the program with its arguments, stdout to stdout_path and stderr to
// /dev/null; exits the benchmark when it fails.
run_figures run(const std::vector<std::string>& arguments, const std::string& stdout_path, const char* ppd) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  // The previous run's output is removed before the clock starts: freeing
  // tens of megabytes of page cache is not the filter's work.
  if (stdout_path != "/dev/null") unlink(stdout_path.c_str());

  const double start = now_milliseconds();
  pid_t child = fork();
  if (child == 0) {
    int out = open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open("/dev/null", O_WRONLY);
    if (out < 0 || err < 0) _exit(126);
    dup2(out, 1);
    dup2(err, 2);
    if (ppd != nullptr) setenv("PPD", ppd, 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const double end = now_milliseconds();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fprintf(stderr, "%s failed (status %d)\n", arguments[0].c_str(), status);
    exit(1);
  }
  return {end - start, usage.ru_maxrss};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 7) {
    fprintf(stderr, "usage: %s RUNS FILTER BASELINE PPD OUTPUT_FILE INPUT...\n", argv[0]);
    return 2;
  }
  const int runs = atoi(argv[1]);
  const std::string filter = argv[2];
  std::string baseline = argv[3];
  std::string baseline_option;
  if (baseline.find(',') != std::string::npos) {
    baseline_option = baseline.substr(baseline.find(',') + 1);
    baseline.resize(baseline.find(','));
  }
  const char* ppd = argv[4];
  const std::string output = argv[5];

  printf("%-28s %11s %11s %7s %12s %12s %10s\n", "input", "filter ms", "baseline ms", "ratio", "filter KiB",
         "baseline KiB", "extra KiB");
  for (int i = 6; i < argc; ++i) {
    const std::string input = argv[i];
    const std::vector<std::string> filter_command = {filter, "1", "bench", "bench", "1", "", input};
    std::vector<std::string> baseline_command = {baseline, input};
    if (!baseline_option.empty()) baseline_command.insert(baseline_command.begin() + 1, baseline_option);
    run(filter_command, output, ppd);
    run(baseline_command, "/dev/null", nullptr);

    std::vector<double> filter_times, baseline_times;
    long filter_peak = 0, baseline_peak = 0;
    for (int r = 0; r < runs; ++r) {
      // Alternate which goes first, so neither always finds the other's
      // leftovers in the caches.
      for (int turn = 0; turn < 2; ++turn) {
        if ((turn == 0) == (r % 2 == 0)) {
          run_figures f = run(filter_command, output, ppd);
          filter_times.push_back(f.milliseconds);
          filter_peak = std::max(filter_peak, f.peak_kib);
        } else {
          run_figures b = run(baseline_command, "/dev/null", nullptr);
          baseline_times.push_back(b.milliseconds);
          baseline_peak = std::max(baseline_peak, b.peak_kib);
        }
      }
    }
    const double filter_ms = median(filter_times);
    const double baseline_ms = median(baseline_times);
    const std::string name = input.substr(input.find_last_of('/') + 1);
    printf("%-28s %11.2f %11.2f %7.3f %12ld %12ld %10ld\n", name.c_str(), filter_ms, baseline_ms,
           filter_ms / baseline_ms, filter_peak, baseline_peak, filter_peak - baseline_peak);
    fflush(stdout);
  }
  return 0;
}

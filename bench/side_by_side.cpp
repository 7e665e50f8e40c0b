// Runs the filter and the limit program on the same raster inputs,
// alternately, and prints for each input and output kind the median
// whole-process wall time of both, their ratio, and the peak resident
// memory of both, each beside its target; then, optionally, the
// instructions one run of each executes. Before any timing it runs the
// filter once per input to learn its stream's length (the limit program
// writes as many bytes), to save that stream as a reference or check it
// against one.
//
//   side_by_side [OPTION]... FILTER LIMIT PPD SCRATCH INPUT...
//
//   --runs N              measured runs of each program per input and output kind (11)
//   --save DIR            save the filter's stream for each input as DIR/NAME.prn
//   --expect DIR          check the filter's stream against DIR/NAME.prn
//   --instructions        count instructions with callgrind, one run of each
//   --reads-only PROGRAM  also time PROGRAM[,OPTION] FILE, output to /dev/null only
//   --extra-kib K         target: filter peak at most K KiB above the limit's (2048)
//   --limit-blocks LIST   the limit program's write sizes to try, in bytes (65536)
//
// INPUT is FILE[:RATIO[:INSTRUCTIONS]]: the targets of that input, wall
// time at most RATIO times the limit's, and at most INSTRUCTIONS executed
// per page beyond the limit's; "-" or nothing for no target. NAME is FILE
// without its directory and ".ras". The filter is started the way CUPS
// starts it (job-id user title copies options file, PPD in the
// environment); SCRATCH is a file for the streams of the first runs.
// Each program is run once per input and output kind before the measured
// runs, so that all find the input in the page cache. Before those, for
// each input and output kind, the limit program runs a few times with each
// write size of LIST and keeps the fastest: the limit is the least time
// any way of writing the bytes takes, whatever write size suits the output.
#include <getopt.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "process_runs.h"
#include "stream_files.h"

namespace {

// What the command line asks for.
struct bench_options {
  int runs = 11;
  std::string save_dir;
  std::string expect_dir;
  bool instructions = false;
  std::vector<std::string> reads_only;  // program and its option, or empty
  long extra_kib_target = 2048;
  std::vector<unsigned long> limit_blocks = {64 * 1024};  // write sizes in bytes, for the limit program
  std::string filter, limit, ppd, scratch;
};

// One input, its targets, and what the first runs learnt of it.
struct bench_input {
  std::string path;
  std::string name;                // for the tables and the reference file
  double ratio_target = 0;         // 0: none
  double instructions_target = 0;  // per page beyond the limit; 0: none
  int64_t pages = 0;
  int64_t raster_bytes = 0;
  int64_t stream_bytes = 0;  // the filter's printer stream
};

const char* const kind_names[] = {"null", "pipe"};

// Runs of the limit program with each write size before it is timed.
constexpr int calibration_runs = 3;

// The usage line, for a command line that cannot be run.
void usage(FILE* out, const char* program) {
  fprintf(out,
          "usage: %s [--runs N] [--save DIR | --expect DIR] [--instructions] [--reads-only PROGRAM[,OPTION]]\n"
          "       [--extra-kib K] [--limit-blocks BYTES,...] FILTER LIMIT PPD SCRATCH FILE[:RATIO[:INSTRUCTIONS]]...\n",
          program);
}

// A target from the command line: "-" or nothing is none (0).
double target_value(const std::string& text) { return text.empty() || text == "-" ? 0 : atof(text.c_str()); }

// An input from its FILE[:RATIO[:INSTRUCTIONS]] argument.
bench_input parse_input(const std::string& argument) {
  bench_input input;
  const size_t first = argument.find(':');
  input.path = argument.substr(0, first);
  if (first != std::string::npos) {
    const size_t second = argument.find(':', first + 1);
    input.ratio_target = target_value(argument.substr(first + 1, second - first - 1));
    if (second != std::string::npos) input.instructions_target = target_value(argument.substr(second + 1));
  }
  input.name = input.path.substr(input.path.find_last_of('/') + 1);
  if (input.name.size() > 4 && input.name.compare(input.name.size() - 4, 4, ".ras") == 0)
    input.name.resize(input.name.size() - 4);
  return input;
}

// The numbers of a comma-separated list; an empty list when any is not a
// number above 0.
std::vector<unsigned long> parse_sizes(const std::string& list) {
  std::vector<unsigned long> sizes;
  const char* at = list.c_str();
  for (;;) {
    char* end = nullptr;
    const unsigned long size = strtoul(at, &end, 10);
    if (end == at || size == 0 || (*end != ',' && *end != '\0')) return {};
    sizes.push_back(size);
    if (*end == '\0') return sizes;
    at = end + 1;
  }
}

// Reads the command line into options and inputs; returns 0, or 2 after a
// usage message.
int parse_command_line(int argc, char* argv[], bench_options* options, std::vector<bench_input>* inputs) {
  enum { opt_runs = 1, opt_save, opt_expect, opt_instructions, opt_reads_only, opt_extra_kib, opt_limit_blocks };
  static const option long_options[] = {{"runs", required_argument, nullptr, opt_runs},
                                        {"save", required_argument, nullptr, opt_save},
                                        {"expect", required_argument, nullptr, opt_expect},
                                        {"instructions", no_argument, nullptr, opt_instructions},
                                        {"reads-only", required_argument, nullptr, opt_reads_only},
                                        {"extra-kib", required_argument, nullptr, opt_extra_kib},
                                        {"limit-blocks", required_argument, nullptr, opt_limit_blocks},
                                        {nullptr, 0, nullptr, 0}};
  int choice;
  while ((choice = getopt_long(argc, argv, "", long_options, nullptr)) != -1) {
    const std::string value = optarg != nullptr ? optarg : "";
    switch (choice) {
      case opt_runs:
        options->runs = atoi(optarg);
        break;
      case opt_save:
        options->save_dir = value;
        break;
      case opt_expect:
        options->expect_dir = value;
        break;
      case opt_instructions:
        options->instructions = true;
        break;
      case opt_reads_only:
        options->reads_only = {value.substr(0, value.find(','))};
        if (value.find(',') != std::string::npos) options->reads_only.push_back(value.substr(value.find(',') + 1));
        break;
      case opt_extra_kib:
        options->extra_kib_target = atol(optarg);
        break;
      case opt_limit_blocks:
        options->limit_blocks = parse_sizes(value);
        break;
      default:
        usage(stderr, argv[0]);
        return 2;
    }
  }
  if (argc - optind < 5 || options->runs < 1 || options->limit_blocks.empty() ||
      (!options->save_dir.empty() && !options->expect_dir.empty())) {
    usage(stderr, argv[0]);
    return 2;
  }
  options->filter = argv[optind];
  options->limit = argv[optind + 1];
  options->ppd = argv[optind + 2];
  options->scratch = argv[optind + 3];
  for (int i = optind + 4; i < argc; ++i) inputs->push_back(parse_input(argv[i]));
  return 0;
}

// The filter as CUPS starts it: job 1 of user "bench", titled "bench", one
// copy, no options, the input file, the PPD in the environment.
program_run filter_run(const bench_options& options, const bench_input& input) {
  return {{options.filter, "1", "bench", "bench", "1", "", input.path}, options.ppd};
}

// The limit program writing as many bytes as the filter's stream, in
// writes of block_bytes (0: its own largest).
program_run limit_run(const bench_options& options, const bench_input& input, unsigned long block_bytes) {
  program_run run = {{options.limit}, ""};
  if (block_bytes != 0) run.arguments.insert(run.arguments.end(), {"--block-bytes", std::to_string(block_bytes)});
  run.arguments.insert(run.arguments.end(), {std::to_string(input.stream_bytes), input.path});
  return run;
}

// The program that only reads, with its option, on the input.
program_run reads_only_run(const bench_options& options, const bench_input& input) {
  program_run run = {options.reads_only, ""};
  run.arguments.push_back(input.path);
  return run;
}

// The middle value, or the mean of the middle two; values is not empty.
double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A row's word on its target: "-" when it has none.
const char* verdict(bool has_target, bool met) { return !has_target ? "-" : met ? "met" : "not met"; }

// The first runs on one input: pages and sizes, the filter's stream saved
// or checked, the limit program's output length checked. Prints the
// input's row; returns 0, or -1 when a program failed (a stream that
// differs from its reference is reported, not a failure).
int first_runs(const bench_options& options, bench_input* input) {
  input->pages = count_raster_pages(input->path);
  input->raster_bytes = file_bytes(input->path);
  if (input->pages < 0 || input->raster_bytes < 0) {
    fprintf(stderr, "side_by_side: %s: cannot read the raster\n", input->path.c_str());
    return -1;
  }
  const std::string stream_path =
      options.save_dir.empty() ? options.scratch : options.save_dir + "/" + input->name + ".prn";
  if (run_to_file(filter_run(options, *input), stream_path) != 0) return -1;
  input->stream_bytes = file_bytes(stream_path);

  std::string reference = "-";
  if (!options.save_dir.empty()) reference = "saved as " + stream_path;
  if (!options.expect_dir.empty()) {
    const std::string reference_path = options.expect_dir + "/" + input->name + ".prn";
    const int64_t difference = file_bytes(reference_path) < 0 ? -2 : compare_streams(stream_path, reference_path);
    if (difference == streams_identical)
      reference = "identical to the reference";
    else if (difference == -2)
      reference = "no reference " + reference_path;
    else if (difference < 0)
      reference = "cannot compare with " + reference_path;
    else
      reference = "DIFFERS from the reference from offset " + std::to_string(difference);
  }

  if (run_to_file(limit_run(options, *input, 0), options.scratch) != 0) return -1;
  const int64_t limit_bytes = file_bytes(options.scratch);
  unlink(options.scratch.c_str());
  if (limit_bytes != input->stream_bytes) {
    fprintf(stderr, "side_by_side: the limit program wrote %" PRId64 " bytes, not %" PRId64 "\n", limit_bytes,
            input->stream_bytes);
    return -1;
  }
  printf("%-18s %6" PRId64 " %14" PRId64 " %14" PRId64 "  %s\n", input->name.c_str(), input->pages, input->raster_bytes,
         input->stream_bytes, reference.c_str());
  fflush(stdout);
  return 0;
}

// Runs each program rounds times, the first program of each round one later
// than the round before so that none always follows the same one, and
// collects their wall times and peaks. Returns 0 or -1.
int take_turns(const std::vector<program_run>& programs, const std::vector<uint64_t>& lengths, output_kind kind,
               int rounds, std::vector<std::vector<double>>* times, std::vector<long>* peaks) {
  times->assign(programs.size(), {});
  peaks->assign(programs.size(), 0);
  run_figures figures;
  for (int round = 0; round < rounds; ++round) {
    for (size_t turn = 0; turn < programs.size(); ++turn) {
      const size_t p = (static_cast<size_t>(round) + turn) % programs.size();
      if (run_measured(programs[p], kind, lengths[p], &figures) != 0) return -1;
      (*times)[p].push_back(figures.wall_ms);
      (*peaks)[p] = std::max((*peaks)[p], figures.peak_kib);
    }
  }
  return 0;
}

// The limit program's fastest write size for this input and output: each
// size of options.limit_blocks, calibration_runs times in turn, the one of
// the least median. Returns it, or 0 when a run failed.
unsigned long fastest_block(const bench_options& options, const bench_input& input, output_kind kind) {
  if (options.limit_blocks.size() == 1) return options.limit_blocks[0];
  std::vector<program_run> programs;
  for (unsigned long block : options.limit_blocks) programs.push_back(limit_run(options, input, block));
  const std::vector<uint64_t> lengths(programs.size(), static_cast<uint64_t>(input.stream_bytes));
  std::vector<std::vector<double>> times;
  std::vector<long> peaks;
  if (take_turns(programs, lengths, kind, 1, &times, &peaks) != 0 ||  // into the page cache
      take_turns(programs, lengths, kind, calibration_runs, &times, &peaks) != 0)
    return 0;
  size_t fastest = 0;
  for (size_t b = 1; b < programs.size(); ++b)
    if (median(times[b]) < median(times[fastest])) fastest = b;
  return options.limit_blocks[fastest];
}

// The timed runs of one input and output kind: the limit's write size
// chosen, a run of each program, then options.runs rounds of take_turns.
// Prints the row; returns 0 or -1.
int timed_runs(const bench_options& options, const bench_input& input, output_kind kind) {
  const unsigned long block = fastest_block(options, input, kind);
  if (block == 0) return -1;
  std::vector<program_run> programs = {filter_run(options, input), limit_run(options, input, block)};
  std::vector<uint64_t> lengths = {static_cast<uint64_t>(input.stream_bytes),
                                   static_cast<uint64_t>(input.stream_bytes)};
  const bool reads_only = !options.reads_only.empty() && kind == output_to_null;
  if (reads_only) {
    programs.push_back(reads_only_run(options, input));
    lengths.push_back(0);
  }
  std::vector<std::vector<double>> times;
  std::vector<long> peaks;
  if (take_turns(programs, lengths, kind, 1, &times, &peaks) != 0 ||  // into the page cache
      take_turns(programs, lengths, kind, options.runs, &times, &peaks) != 0)
    return -1;

  const double filter_ms = median(times[0]), limit_ms = median(times[1]);
  const double ratio = filter_ms / limit_ms;
  const long extra_kib = peaks[0] - peaks[1];
  char ratio_target[16] = "-";
  if (input.ratio_target > 0) snprintf(ratio_target, sizeof ratio_target, "%.2f", input.ratio_target);
  char reads_only_ms[16] = "-";
  if (reads_only) snprintf(reads_only_ms, sizeof reads_only_ms, "%.2f", median(times[2]));
  printf("%-18s %-6s %10.2f %10.2f %5luK %7.3f %6s %-8s %10ld %10ld %9ld %6ld %-8s %10s\n", input.name.c_str(),
         kind_names[kind], filter_ms, limit_ms, block / 1024, ratio, ratio_target,
         verdict(input.ratio_target > 0, ratio <= input.ratio_target), peaks[0], peaks[1], extra_kib,
         options.extra_kib_target, verdict(true, extra_kib <= options.extra_kib_target), reads_only_ms);
  fflush(stdout);
  return 0;
}

// One callgrind run of each program on the input; prints both counts, the
// difference, and the difference per page. Returns 0 or -1.
int instruction_counts(const bench_options& options, const bench_input& input) {
  uint64_t filter_count = 0, limit_count = 0;
  if (count_instructions(filter_run(options, input), options.scratch + ".filter.callgrind", &filter_count) != 0 ||
      count_instructions(limit_run(options, input, 0), options.scratch + ".limit.callgrind", &limit_count) != 0)
    return -1;
  const double difference = static_cast<double>(filter_count) - static_cast<double>(limit_count);
  const double per_page = input.pages > 0 ? difference / static_cast<double>(input.pages) : 0;
  char target[24] = "-";
  if (input.instructions_target > 0) snprintf(target, sizeof target, "%.0f", input.instructions_target);
  printf("%-18s %6" PRId64 " %15" PRIu64 " %15" PRIu64 " %15.0f %12.0f %12s %-8s\n", input.name.c_str(), input.pages,
         filter_count, limit_count, difference, per_page, target,
         verdict(input.instructions_target > 0, per_page <= input.instructions_target));
  fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
  bench_options options;
  std::vector<bench_input> inputs;
  if (parse_command_line(argc, argv, &options, &inputs) != 0) return 2;

  printf("-- the filter's printer stream on each input (the limit program writes as many bytes):\n");
  printf("%-18s %6s %14s %14s  %s\n", "input", "pages", "raster bytes", "stream bytes", "stream");
  for (bench_input& input : inputs)
    if (first_runs(options, &input) != 0) return 1;

  printf(
      "-- wall time and peak memory, %d runs of each in turn per row: medians (ms) and peaks (KiB);\n"
      "   output to /dev/null (null) or to a pipe that another process reads in 64 KiB reads (pipe);\n"
      "   writes: the limit program's fastest write size for the row:\n",
      options.runs);
  printf("%-18s %-6s %10s %10s %6s %7s %6s %-8s %10s %10s %9s %6s %-8s %10s\n", "input", "output", "filter ms",
         "limit ms", "writes", "ratio", "target", "wall", "filter KiB", "limit KiB", "extra KiB", "target", "memory",
         options.reads_only.empty() ? "" : "reads only ms");
  for (const bench_input& input : inputs)
    for (output_kind kind : {output_to_null, output_to_pipe})
      if (timed_runs(options, input, kind) != 0) return 1;

  if (options.instructions) {
    printf("-- instructions executed in user space, one callgrind run of each, output to /dev/null\n"
           "   (valgrind has no AVX-512: the filter runs its AVX2 column kernels here, whatever the processor):\n");
    printf("%-18s %6s %15s %15s %15s %12s %12s %-8s\n", "input", "pages", "filter", "limit", "difference", "per page",
           "target", "");
    for (const bench_input& input : inputs)
      if (instruction_counts(options, input) != 0) return 1;
  }

  // Every child starts from a copy of this process: a child that does
  // nothing shows what any figure above may have inherited from it.
  run_figures nothing{};
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  if (run_measured({{"/bin/true"}, ""}, output_to_null, 0, &nothing) == 0)
    printf("-- peak memory of a child of this runner that does nothing (/bin/true): %ld KiB; the runner's: %ld KiB\n",
           nothing.peak_kib, self.ru_maxrss);
  return 0;
}

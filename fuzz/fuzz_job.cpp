// Fuzz target: one whole print job per input, through the filter's own job
// driver. The input picks a printer and a job option string from small sets
// (see fuzz_inputs.h); the rest is the raster stream, read from a memory
// file exactly as the filter reads its standard input.
//
// Besides the sanitizers' findings, every job must end with a known result,
// with nothing left held, and with a printer stream the printer can follow:
// whole commands only (the preview's strict parser), and either nothing at
// all (a job that did not start) or the printer reset at its end.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <cups/cups.h>
#include <cups/ppd.h>

#include "dmpr-preview/stream_parser.h"
#include "fuzz_inputs.h"
#include "filter_sinks.h"
#include "job_context.h"
#include "job_driver.h"

namespace {

std::string printer_dir;                // the PPD files of job_printers()
std::vector<std::string> printer_paths;
int raster_file = -1;                   // memory file the job reads its raster from
int printer_file = -1;                  // memory file behind standard output
std::vector<unsigned char> printed;     // the last job's printer stream

// Stops the fuzzer with a finding: the message, then an abort it reports.
[[noreturn]] void finding(const char* what, int result, size_t stream_bytes) {
  fprintf(stderr, "fuzz_job: %s (job result %d, printer stream %zu bytes)\n", what, result, stream_bytes);
  abort();
}

void remove_printer_files() {
  for (const std::string& path : printer_paths) unlink(path.c_str());
  if (!printer_dir.empty()) rmdir(printer_dir.c_str());
}

// The whole printer stream the job wrote, then standard output emptied for
// the next job.
void take_printer_stream() {
  struct stat file_status;
  fstat(printer_file, &file_status);
  printed.resize(static_cast<size_t>(file_status.st_size));
  size_t got = 0;
  while (got < printed.size()) {
    ssize_t n = pread(printer_file, printed.data() + got, printed.size() - got, static_cast<off_t>(got));
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  printed.resize(got);
  if (ftruncate(printer_file, 0) != 0) abort();
  lseek(STDOUT_FILENO, 0, SEEK_SET);
}

bool known_result(int result) {
  return result == 0 || result == 5 || result == 12 || result == 22 || result == -1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  char dir_template[] = "/tmp/dmpr-fuzz-job.XXXXXX";
  if (mkdtemp(dir_template) == nullptr) abort();
  printer_dir = dir_template;
  std::vector<test_ppd> printers = job_printers();
  for (size_t i = 0; i < printers.size(); ++i) {
    std::string path = printer_dir + "/printer" + std::to_string(i) + ".ppd";
    FILE* file = fopen(path.c_str(), "w");
    if (file == nullptr) abort();
    std::string text = ppd_text(printers[i]);
    fwrite(text.data(), 1, text.size(), file);
    fclose(file);
    printer_paths.push_back(path);
  }
  atexit(remove_printer_files);

  raster_file = memfd_create("dmpr-fuzz-raster", 0);
  printer_file = memfd_create("dmpr-fuzz-printer", 0);
  if (raster_file < 0 || printer_file < 0) abort();
  fflush(stdout);
  if (dup2(printer_file, STDOUT_FILENO) < 0) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < job_header_bytes) return 0;
  setenv("PPD", printer_paths[data[0] % printer_paths.size()].c_str(), 1);
  const char* option_string = job_option_strings[data[1] % job_option_string_count];

  if (ftruncate(raster_file, 0) != 0) abort();
  size_t raster_bytes = size - job_header_bytes;
  if (raster_bytes > 0 && pwrite(raster_file, data + job_header_bytes, raster_bytes, 0) != static_cast<ssize_t>(raster_bytes))
    abort();
  lseek(raster_file, 0, SEEK_SET);

  cups_option_t* options = nullptr;
  int option_count_given = cupsParseOptions(option_string, 0, &options);
  static printer_stream printer;  // the filter's own printer stream, on standard output
  init_printer_stream(&printer, STDOUT_FILENO);
  job_context job;
  init_job(&job, printer_stream_sink(&printer), log_sink{nullptr, [](void*, message_level, const char*) {}});
  int result = run_filter_job(&job, raster_file, option_count_given, options, getenv("PPD"));
  cupsFreeOptions(option_count_given, options);
  const bool bytes_held = printer.held != 0;
  take_printer_stream();
  if (bytes_held) finding("the job ended with printer bytes not yet written", result, printed.size());

  if (!known_result(result)) finding("unknown job result", result, printed.size());
  if (job.ppd != nullptr) finding("a job ended with its PPD open", result, printed.size());
  if (job.graphics_length != 0 || job.column_buffer != nullptr || job.line_buffer != nullptr ||
      job.band_buffer != nullptr || job.raster != nullptr || job.options != nullptr || job.input.block != nullptr)
    finding("the job ended holding something", result, printed.size());

  static const unsigned char job_end[] = {0x1B, 0x40, 0x0D};  // ESC @, CR: the printer reset
  if (!printed.empty() &&
      (printed.size() < sizeof job_end ||
       !std::equal(job_end, job_end + sizeof job_end, printed.end() - sizeof job_end)))
    finding("the printer stream does not end with the printer reset", result, printed.size());

  parsed_stream stream;
  diagnostic_list diagnostics;
  if (parse_stream(printed.data(), printed.size(), stream, diagnostics) != 0) {
    const diagnostic* error = first_diagnostic(diagnostics, DIAGNOSTIC_ERROR);
    fprintf(stderr, "fuzz_job: at byte %zu: %s\n", error != nullptr ? error->offset : 0,
            error != nullptr ? error->text.c_str() : "?");
    finding("the printer stream is not whole commands", result, printed.size());
  }
  return 0;
}

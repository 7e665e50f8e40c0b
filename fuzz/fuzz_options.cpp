// Fuzz target: the printer options from a fuzzed PPD and a fuzzed job option
// string. The input's first line is the option string, parsed as CUPS parses
// a job's options; the rest is the PPD text, opened from a file the way the
// filter opens its PPD. Then the option table and page size are resolved and,
// when that succeeds, the first page's set-up runs on them (its commands go
// to /dev/null), so the page size's margins and the print offsets are worked
// out from the fuzzed values too.
//
// Besides the sanitizers' findings: a resolved table has a choice for every
// keyword that may not be missing, a page size with a length the page
// length command holds, and print offsets of at most an inch.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <cups/cups.h>
#include <cups/ppd.h>

#include "job_context.h"
#include "output/channel.h"
#include "output/printer_commands.h"
#include "filter_sinks.h"
#include "output/setup.h"
#include "settings/option_table.h"
#include "settings/ppd_settings.h"

namespace {

int ppd_file = -1;     // memory file holding the PPD text
std::string ppd_path;  // its name for ppdOpenFile

[[noreturn]] void finding(const char* what) {
  fprintf(stderr, "fuzz_options: %s\n", what);
  abort();
}

// The first page of a plain 180 dpi job.
constexpr page_geometry first_page = {64, 48, 180, 180, 24};

// Checks a table that resolved: every keyword but the optional ones has its
// choice, and the lookup gives each entry's own choice.
void check_table(const job_context& job) {
  if (job.options == nullptr || job.page_size == nullptr) finding("resolved without a table or a page size");
  if (!(job.page_size->length > 0)) finding("a page size without a length");
  if (convert_units(page_length_position(job.page_size), page_size_unit_per_inch, printer_unit_per_inch) >
      max_page_length)
    finding("a page longer than the page length command holds");
  for (int i = 0; i < option_count; ++i) {
    const option_entry& entry = job.options->entries[i];
    bool optional = i >= OPTION_PACK_MODE;
    if (entry.choice == nullptr && !optional) finding("a keyword that may not be missing has no choice");
    const char* name = find_choice_name(option_keywords[i], option_count, job.options);
    if ((entry.choice == nullptr) != (name == nullptr) || (name != nullptr && name != entry.choice->choice))
      finding("find_choice_name does not give the entry's choice");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  ppd_file = memfd_create("dmpr-fuzz-ppd", 0);
  if (ppd_file < 0) abort();
  ppd_path = "/proc/self/fd/" + std::to_string(ppd_file);
  // The set-up's printer commands are not looked at here.
  int null_file = open("/dev/null", O_WRONLY);
  fflush(stdout);
  if (null_file < 0 || dup2(null_file, STDOUT_FILENO) < 0) abort();
  close(null_file);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* line_end = static_cast<const uint8_t*>(memchr(data, '\n', size));
  size_t option_bytes = line_end != nullptr ? static_cast<size_t>(line_end - data) : 0;
  size_t ppd_start = line_end != nullptr ? option_bytes + 1 : 0;
  std::string option_string(reinterpret_cast<const char*>(data), option_bytes);

  if (ftruncate(ppd_file, 0) != 0) abort();
  size_t ppd_bytes = size - ppd_start;
  if (ppd_bytes > 0 && pwrite(ppd_file, data + ppd_start, ppd_bytes, 0) != static_cast<ssize_t>(ppd_bytes)) abort();

  ppd_file_t* ppd = ppdOpenFile(ppd_path.c_str());
  if (ppd == nullptr) return 0;

  cups_option_t* options = nullptr;
  int option_count_given = cupsParseOptions(option_string.c_str(), 0, &options);
  static printer_stream stream;  // the filter's own printer stream, on standard output
  init_printer_stream(&stream, STDOUT_FILENO);
  job_context job;
  init_job(&job, printer_stream_sink(&stream), log_sink{nullptr, [](void*, message_level, const char*) {}});
  job.ppd = ppd;
  int result = resolve_printer_options(&job, option_count_given, options, &job.options, &job.page_size);
  if (result == RESULT_OK) {
    check_table(job);
    job.settings = settings_from_options(job.options, job.page_size);
    result = setup_printer(&job, first_page);
    if (result != RESULT_OK && result != RESULT_EIO && result != RESULT_EINVAL && result != RESULT_ENOMEM)
      finding("an unknown set-up result");
    for (uint32_t dpi : {60u, 180u, 360u}) {
      const char* offsets[] = {find_choice_name("DMVShift", option_count, job.options),
                               find_choice_name("DMHShift", option_count, job.options)};
      for (const char* offset : offsets) {
        int32_t dots = 0;
        if (shift_in_dots(offset, dpi, &dots) == RESULT_OK && (dots > static_cast<int32_t>(dpi) || dots < -static_cast<int32_t>(dpi)))
          finding("a print offset of more than an inch");
      }
    }
    job.ppd = nullptr;  // closed below
    release_job(&job);
  } else if (job.options != nullptr) {
    finding("a failed resolution left its table in the job");
  }
  cupsFreeOptions(option_count_given, options);
  ppdClose(ppd);
  return 0;
}

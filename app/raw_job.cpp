/*
 * Sends a ready-made printer stream to the device, but only after the whole of it has been read
 * into memory and parsed without error. The checked bytes are then written in chunks through a
 * sink that also keeps a copy for the preview pages. A refusal comes before the device output is
 * begun, so a malformed stream prints nothing.
 */
#include "raw_job.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <vector>

#include "device_sinks.h"
#include "stream_keeper.h"
#include "dmpr-preview/stream_parser.h"

namespace {

constexpr off_t max_raw_bytes = off_t{256} << 20;  // a raw stream is checked whole, in memory

// The reason is passed through "%s" because it can carry the parser's text, where a percent sign
// would otherwise be read as a format.
void refuse(pappl_job_t* job, const char* reason) {
  papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "%s", reason);
  papplJobSetMessage(job, "%s", reason);
  papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
}

// Reads the whole file into bytes. Returns false when it cannot.
bool read_file(const char* path, std::vector<unsigned char>& bytes, pappl_job_t* job) {
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    refuse(job, "The job's file cannot be opened.");
    return false;
  }
  struct stat info;
  if (fstat(fd, &info) != 0 || info.st_size > max_raw_bytes) {
    close(fd);
    refuse(job, "The raw printer stream is larger than 256 MiB.");
    return false;
  }
  bytes.resize(static_cast<size_t>(info.st_size));
  size_t done = 0;
  // read may give fewer bytes than asked, so the loop goes on from done until the buffer is full
  // or read gives nothing more.
  while (done < bytes.size()) {
    const ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  close(fd);
  bytes.resize(done);
  return true;
}

}  // namespace

bool print_raw_file(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  std::vector<unsigned char> bytes;
  if (!read_file(papplJobGetFilename(job), bytes, job)) return false;

  parsed_stream stream;
  diagnostic_list diagnostics;
  // The empty test comes first, so the parser is not called on an empty buffer.
  if (bytes.empty() || parse_stream(bytes.data(), bytes.size(), stream, diagnostics) != 0) {
    char reason[256];
    const diagnostic* first = first_diagnostic(diagnostics, DIAGNOSTIC_ERROR);
    if (bytes.empty())
      snprintf(reason, sizeof reason, "The raw printer stream is empty; nothing was printed.");
    else
      snprintf(reason, sizeof reason, "The raw printer stream is not well formed at byte %zu (%s); nothing was printed.",
               first != nullptr ? first->offset : stream.parsed_bytes, first != nullptr ? first->text.c_str() : "");
    refuse(job, reason);
    return false;
  }

  device_output output;
  begin_device_output(&output, device);
  kept_stream kept;
  const kept_sheet sheet{options->media.size_width, options->media.left_margin};
  const printer_sink sink = begin_kept_stream(&kept, job, sheet, device_printer_sink(&output));
  constexpr size_t chunk = 64 * 1024;
  // Cancellation is looked at before each chunk, so at most the chunk in hand still goes out after
  // it. A stream of 150000 bytes goes as 65536, 65536 and 18928.
  for (size_t done = 0; done < bytes.size() && !papplJobIsCanceled(job); done += chunk) {
    const size_t count = std::min(chunk, bytes.size() - done);
    if (sink.write(sink.context, bytes.data() + done, count) != count) break;
  }
  // Ended before the result is looked at, so that both returns below leave the kept copy finished.
  end_kept_stream(&kept);
  if (!device_output_complete(&output)) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "The printer did not take the whole stream.");
    papplJobSetMessage(job, "The printer did not take the whole stream.");
    return false;
  }
  // PAPPL counts the raw job's impression as completed itself.
  papplJobSetImpressions(job, 1);
  return true;
}

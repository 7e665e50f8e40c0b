#include "document_filter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <cups/raster.h>

#include "raster_job.h"

namespace {

constexpr const char* ghostscript = "gs";  // found on the PATH
constexpr int points_per_inch = 72;
constexpr int hmm_per_inch = 2540;

// The document formats by their first bytes.
const char* detect_format(const unsigned char* header, size_t size, void*) {
  if (size >= 5 && memcmp(header, "%PDF-", 5) == 0) return "application/pdf";
  if (size >= 2 && memcmp(header, "%!", 2) == 0) return "application/postscript";
  return nullptr;
}

// Starts Ghostscript on the job's file: its PWG raster comes out of the
// returned descriptor. Every argument is a separate word (no shell), the
// file is named after -f, and -dSAFER keeps the document from the file
// system.
pid_t start_ghostscript(const char* file, const pappl_pr_options_t& options, int* raster_fd) {
  const int resolution_h = options.printer_resolution[0];
  const int resolution_v = options.printer_resolution[1];
  const double width_points = options.media.size_width * double{points_per_inch} / hmm_per_inch;
  const double length_points = options.media.size_length * double{points_per_inch} / hmm_per_inch;
  std::vector<std::string> words = {
      ghostscript, "-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dNOINTERPOLATE", "-sDEVICE=pwgraster",
      "-dcupsColorSpace=18", "-dcupsBitsPerColor=8",
      "-r" + std::to_string(resolution_h) + "x" + std::to_string(resolution_v),
      "-dDEVICEWIDTHPOINTS=" + std::to_string(width_points), "-dDEVICEHEIGHTPOINTS=" + std::to_string(length_points),
      "-dFIXEDMEDIA", "-dPDFFitPage", "-sOutputFile=%stdout", "-f", file};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipe_fds[1], STDOUT_FILENO);
    const int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) dup2(null_fd, STDIN_FILENO);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  close(pipe_fds[1]);
  if (child < 0) {
    close(pipe_fds[0]);
    return -1;
  }
  *raster_fd = pipe_fds[0];
  return child;
}

// Runs the raster callbacks over the pages Ghostscript writes. Returns
// false when a page or the job failed.
bool print_pages(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, int raster_fd) {
  cups_raster_t* raster = cupsRasterOpen(raster_fd, CUPS_RASTER_READ);
  if (raster == nullptr) return false;
  bool ok = true;
  unsigned page = 0;
  std::vector<unsigned char> line;
  while (ok && !papplJobIsCanceled(job) && cupsRasterReadHeader2(raster, &options->header)) {
    if (!start_raster_page(job, options, device, page)) {
      ok = false;
      break;
    }
    line.resize(options->header.cupsBytesPerLine);
    for (unsigned y = 0; y < options->header.cupsHeight && !papplJobIsCanceled(job); ++y) {
      if (cupsRasterReadPixels(raster, line.data(), options->header.cupsBytesPerLine) == 0) break;
      write_raster_line(job, options, device, y, line.data());
    }
    ok = end_raster_page(job, options, device, page);
    ++page;
  }
  cupsRasterClose(raster);
  return ok;
}

bool print_document(pappl_job_t* job, pappl_device_t* device, void*) {
  pappl_pr_options_t* options = papplJobCreatePrintOptions(job, INT_MAX, false);
  if (options == nullptr) return false;
  int raster_fd = -1;
  const pid_t child = start_ghostscript(papplJobGetFilename(job), *options, &raster_fd);
  if (child < 0) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Ghostscript cannot be started.");
    papplJobDeletePrintOptions(options);
    return false;
  }

  bool ok = start_raster_job(job, options, device);
  if (ok) ok = print_pages(job, options, device, raster_fd);
  close(raster_fd);  // Ghostscript stops at its next write if it has more
  if (papplJobIsCanceled(job)) kill(child, SIGTERM);
  int status = 0;
  waitpid(child, &status, 0);
  if (!papplJobIsCanceled(job) && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "Ghostscript could not render the document (status %d).", status);
    papplJobSetMessage(job, "The document could not be rendered.");
    papplJobSetReasons(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, PAPPL_JREASON_NONE);
    ok = false;
  }
  if (!end_raster_job(job, options, device)) ok = false;
  papplJobDeletePrintOptions(options);
  return ok;
}

// A PWG raster spooled as a file: the app's own test page (PAPPL 1.3.1
// prints raster only as it streams in, and has no filter for a spooled
// one). Its pages go through the same raster callbacks.
bool print_spooled_raster(pappl_job_t* job, pappl_device_t* device, void*) {
  pappl_pr_options_t* options = papplJobCreatePrintOptions(job, INT_MAX, false);
  if (options == nullptr) return false;
  const int raster_fd = open(papplJobGetFilename(job), O_RDONLY | O_CLOEXEC);
  if (raster_fd < 0) {
    papplLogJob(job, PAPPL_LOGLEVEL_ERROR, "The job's raster file cannot be opened.");
    papplJobDeletePrintOptions(options);
    return false;
  }
  bool ok = start_raster_job(job, options, device);
  if (ok) ok = print_pages(job, options, device, raster_fd);
  close(raster_fd);
  if (!end_raster_job(job, options, device)) ok = false;
  papplJobDeletePrintOptions(options);
  return ok;
}

}  // namespace

void add_document_filters(pappl_system_t* system) {
  papplSystemAddMIMEFilter(system, "application/pdf", "image/pwg-raster", print_document, nullptr);
  papplSystemAddMIMEFilter(system, "application/postscript", "image/pwg-raster", print_document, nullptr);
  papplSystemAddMIMEFilter(system, "image/pwg-raster", "image/pwg-raster", print_spooled_raster, nullptr);
  papplSystemSetMIMECallback(system, detect_format, nullptr);
}

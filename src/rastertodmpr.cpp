// rastertodmpr: the CUPS filter that turns raster pages into the command
// stream of a serial-impact dot-matrix printer. This file holds the program
// entry: the command line, the raster file, the exit status. The job itself
// runs in the job driver (job_driver.h) over the printer core.
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include <cups/cups.h>

#include "job_driver.h"

namespace {

// Opens /dev/null on any standard descriptor the filter was started
// without, so that no descriptor the filter opens itself (the raster file,
// the PPD, its wake-up pipe) takes the place of its input, its printer
// stream or its messages. Standard output is opened read-only: the printer
// stream then fails to write, as a closed one does.
void open_missing_standard_descriptors() {
  const int modes[] = {O_RDONLY, O_RDONLY, O_WRONLY};
  for (int descriptor = 0; descriptor < 3; ++descriptor) {
    if (fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF) continue;
    int opened = open("/dev/null", modes[descriptor]);
    if (opened >= 0 && opened != descriptor) {
      dup2(opened, descriptor);
      close(opened);
    }
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  open_missing_standard_descriptors();
  setbuf(stderr, nullptr);

  if (argc != 6 && argc != 7) {
    fprintf(stderr, "Usage: %s job-id user title copies options [file]\n", argv[0]);
    return RESULT_USAGE;
  }

  int input = 0;
  if (argc == 7) {
    input = open(argv[6], O_RDONLY);
    if (input < 0) {
      perror("ERROR: Unable to open raster file - ");
      sleep(1);
      return RESULT_USAGE;
    }
  }

  cups_option_t* options = nullptr;
  int option_count_given = cupsParseOptions(argv[5], 0, &options);

  int result = rastertodmpr(input, option_count_given, options);

  if (input != 0) close(input);
  // A cancelled job has written its tail: CUPS expects status 0.
  return result == RESULT_CANCELLED ? RESULT_OK : result;
}

// dmpr-drip: a CUPS filter for the scheduler test only (it is never
// installed). It passes its input through unchanged, but slowly, so that
// rastertodmpr, the next filter, spends seconds inside a page and a job can
// be cancelled while it prints.
//
// It ignores SIGTERM: when the job is cancelled the scheduler signals every
// filter at once, and a feeder that died first would hand rastertodmpr an
// end of input at the very moment of its own signal. Staying alive keeps the
// page open until rastertodmpr has acted on the cancellation; the feeder
// then ends on the first write into the closed pipe.
//
// Command line as for every CUPS filter: job-id user title copies options
// [file]; the input is the file, or standard input without one.
#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>

namespace {

// Bytes passed on in one step, and the pause after each: about 200 KB per
// second, a few seconds for one page at 360 x 180 dpi.
constexpr size_t chunk_bytes = 4096;
constexpr long pause_nanoseconds = 20L * 1000 * 1000;

// Writes all of the buffer; 0, or -1 when the reader has gone or the write
// fails.
int write_all(const char* data, size_t length) {
  while (length > 0) {
    ssize_t written = write(STDOUT_FILENO, data, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return -1;
    data += written;
    length -= static_cast<size_t>(written);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) {
    fputs("Usage: dmpr-drip job-id user title copies options [file]\n", stderr);
    return 1;
  }
  signal(SIGTERM, SIG_IGN);
  signal(SIGPIPE, SIG_IGN);  // a closed pipe shows as EPIPE from write

  int input = STDIN_FILENO;
  if (argc == 7 && (input = open(argv[6], O_RDONLY)) < 0) {
    perror("ERROR: Unable to open input file");
    return 1;
  }
  const struct timespec pause = {0, pause_nanoseconds};
  char chunk[chunk_bytes];
  for (;;) {
    ssize_t got = read(input, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      perror("ERROR: Unable to read input file");
      return 1;
    }
    if (got == 0) return 0;
    if (write_all(chunk, static_cast<size_t>(got)) != 0) return 0;
    nanosleep(&pause, nullptr);
  }
}

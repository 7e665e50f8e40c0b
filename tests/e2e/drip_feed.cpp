// dmpr-drip: a CUPS filter for the scheduler test only (it is never
// installed). It passes its input through unchanged but holds back the last
// quarter of it until its reader has gone, so that rastertodmpr, the next
// filter, stays inside the page until the job is cancelled: the cancel lands
// while the page prints, however slowly the machine runs.
//
// It ignores SIGTERM: when the job is cancelled the scheduler signals every
// filter at once, and a feeder that died first would hand rastertodmpr an
// end of input at the very moment of its own signal. Staying alive keeps the
// page open until rastertodmpr has acted on the cancellation and closed its
// input; the feeder sees that on its output and ends.
//
// Command line as for every CUPS filter: job-id user title copies options
// [file]; the input is the file, or standard input without one.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <string>

namespace {

// Writes all of the bytes; 0, or -1 when the reader has gone or the write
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

// Reads the whole input; false when a read fails.
bool read_all(int input, std::string& out) {
  char block[65536];
  for (;;) {
    ssize_t got = read(input, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    out.append(block, static_cast<size_t>(got));
  }
}

// Waits until the output pipe has no reader any more (poll reports an
// error on a pipe's write end once every reader has closed it).
void wait_for_reader_to_go() {
  for (;;) {
    pollfd output = {STDOUT_FILENO, 0, 0};
    int ready = poll(&output, 1, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (output.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return;
  }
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
  std::string document;
  if (!read_all(input, document)) {
    perror("ERROR: Unable to read input file");
    return 1;
  }
  const size_t passed_on = document.size() - document.size() / 4;
  if (write_all(document.data(), passed_on) != 0) return 0;
  wait_for_reader_to_go();
  return 0;
}

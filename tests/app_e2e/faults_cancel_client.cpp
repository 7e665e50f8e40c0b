// dmpr-faults-cancel: an IPP client of the app's fault tests (it is never
// installed). It sends a document slowly and cancels the job in the middle:
// Create-Job, then Send-Document with the file written in chunks on that
// request's connection; once a known part of the file is sent and the
// printer's output has begun (the server is inside the page), Cancel-Job
// over a second connection; then it goes on writing until the job has
// ended, and waits for that. Nothing waits on a clock: each wait is on
// what the server has done.
//
// usage: dmpr-faults-cancel PRINTER-URI FILE FORMAT JOB-NAME CANCEL-AFTER OUTPUT
//
// CANCEL-AFTER is the byte count sent before the cancel; OUTPUT the file the
// printer's device writes for the job, watched for its first bytes. The
// first CANCEL-AFTER bytes must bring more printer output than the device
// buffers (PAPPL's 8 KiB), or the client waits for ever. Prints
// "job-state=N", "job-state-message=TEXT" and "cancelled-after=BYTES".
// Exit status 0 when the job ended canceled, 1 when it ended otherwise or a
// request failed, 2 for a bad command line.
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "faults_ipp.h"

namespace {

constexpr int exit_canceled = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;
constexpr size_t chunk_bytes = 4096;  // written at a time

}  // namespace

int main(int argc, char** argv) {
  printer_address address;
  char* end = nullptr;
  const size_t cancel_after = argc == 7 ? strtoul(argv[5], &end, 10) : 0;
  if (argc != 7 || !parse_uri(argv[1], &address) || end == argv[5] || *end != '\0') {
    fputs("usage: dmpr-faults-cancel PRINTER-URI FILE FORMAT JOB-NAME CANCEL-AFTER OUTPUT\n", stderr);
    return exit_usage;
  }
  const char* format = argv[3];
  const char* output = argv[6];
  std::vector<char> document;
  if (!read_file(argv[2], document) || document.size() <= cancel_after) {
    fprintf(stderr, "dmpr-faults-cancel: %s has no more than %zu bytes\n", argv[2], cancel_after);
    return exit_usage;
  }
  signal(SIGPIPE, SIG_IGN);  // a server that closes the upload ends the writes, not the client

  http_t* sender = connect_to(address);
  http_t* canceller = connect_to(address);
  if (sender == nullptr || canceller == nullptr) return exit_failed;
  const int job_id = create_job(sender, address, argv[4]);
  if (job_id == 0) return exit_failed;

  if (!start_document(sender, address, job_id, format)) return exit_failed;

  // The first part of the document, then wait until the printer's output
  // has begun: the server is inside the page.
  size_t sent = 0;
  while (sent < cancel_after) {
    const size_t count = std::min(chunk_bytes, cancel_after - sent);
    if (cupsWriteRequestData(sender, document.data() + sent, count) != HTTP_STATUS_CONTINUE) break;
    sent += count;
  }
  while (sent == cancel_after && file_bytes(output) == 0 &&
         job_state(canceller, address, job_id, nullptr) < IPP_JSTATE_CANCELED)
    pause_a_little();
  const bool cancelled = cancel_job(canceller, address, job_id);

  // The server acts on the cancel when it reads on: write until the job has
  // ended or the server takes no more.
  while (sent < document.size() && job_state(canceller, address, job_id, nullptr) < IPP_JSTATE_CANCELED) {
    const size_t count = std::min(chunk_bytes, document.size() - sent);
    if (cupsWriteRequestData(sender, document.data() + sent, count) != HTTP_STATUS_CONTINUE) break;
    sent += count;
  }
  ippDelete(cupsGetResponse(sender, address.resource));

  std::string message;
  const int state = wait_for_job_end(canceller, address, job_id, &message);
  printf("job-state=%d\njob-state-message=%s\ncancelled-after=%zu\n", state, message.c_str(), cancel_after);
  httpClose(sender);
  httpClose(canceller);
  return cancelled && state == IPP_JSTATE_CANCELED ? exit_canceled : exit_failed;
}

// dmpr-faults-together: an IPP client of the app's fault tests (it is never
// installed). It makes two printers of one server print at the same time:
// a job on each, the first part of each document sent, then a wait until
// both printers' output has begun (both jobs are inside their pages at
// once), then the rest of both documents, a chunk of each in turn. No
// clock is involved: the overlap is made by what is sent, not by luck.
//
// usage: dmpr-faults-together FORMAT JOB URI FILE FIRST-PART OUTPUT URI FILE FIRST-PART OUTPUT
//
// Both jobs are named JOB. FIRST-PART is the byte count of a document sent
// before the wait: it must bring more printer output than the device
// buffers (PAPPL's 8 KiB). OUTPUT is the file the printer's device writes
// for the job. Prints "job-state=N" for each job; exit status 0 when both
// completed, 1 when not or a request failed, 2 for a bad command line.
#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "faults_ipp.h"

namespace {

constexpr int exit_completed = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;
constexpr size_t chunk_bytes = 4096;  // written at a time
constexpr int upload_count = 2;

// One job and its document on its own connection.
struct upload {
  printer_address address;
  std::vector<char> document;
  size_t first_part = 0;
  const char* output = nullptr;
  http_t* http = nullptr;
  int job_id = 0;
  size_t sent = 0;
  bool broken = false;  // the server took no more
};

// Reads one job's four arguments; false when they are wrong.
bool read_upload(char** arguments, upload* job) {
  char* end = nullptr;
  job->first_part = strtoul(arguments[2], &end, 10);
  job->output = arguments[3];
  return parse_uri(arguments[0], &job->address) && end != arguments[2] && *end == '\0' &&
         read_file(arguments[1], job->document) && job->first_part < job->document.size();
}

// Sends the document up to byte until; false when the server took no more.
bool send_until(upload* job, size_t until) {
  while (!job->broken && job->sent < until) {
    const size_t count = std::min(chunk_bytes, until - job->sent);
    if (cupsWriteRequestData(job->http, job->document.data() + job->sent, count) != HTTP_STATUS_CONTINUE)
      job->broken = true;
    else
      job->sent += count;
  }
  return !job->broken;
}

}  // namespace

int main(int argc, char** argv) {
  upload jobs[upload_count];
  if (argc != 3 + 4 * upload_count || !read_upload(argv + 3, &jobs[0]) || !read_upload(argv + 7, &jobs[1])) {
    fputs("usage: dmpr-faults-together FORMAT JOB URI FILE FIRST-PART OUTPUT URI FILE FIRST-PART OUTPUT\n", stderr);
    return exit_usage;
  }
  const char* format = argv[1];
  const char* name = argv[2];
  signal(SIGPIPE, SIG_IGN);

  for (upload& job : jobs) {
    job.http = connect_to(job.address);
    if (job.http == nullptr) return exit_failed;
    job.job_id = create_job(job.http, job.address, name);
    if (job.job_id == 0 || !start_document(job.http, job.address, job.job_id, format)) return exit_failed;
    send_until(&job, job.first_part);
  }
  // Both printers inside their pages.
  for (upload& job : jobs)
    while (file_bytes(job.output) == 0 && !job.broken) pause_a_little();
  // The rest, a chunk of each in turn.
  bool more = true;
  while (more) {
    more = false;
    for (upload& job : jobs) {
      send_until(&job, std::min(job.document.size(), job.sent + chunk_bytes));
      more = more || (!job.broken && job.sent < job.document.size());
    }
  }
  bool completed = true;
  for (upload& job : jobs) {
    ippDelete(cupsGetResponse(job.http, job.address.resource));
    http_t* asker = connect_to(job.address);
    const int state = asker != nullptr ? wait_for_job_end(asker, job.address, job.job_id, nullptr) : 0;
    printf("job-state=%d\n", state);
    completed = completed && !job.broken && state == IPP_JSTATE_COMPLETED;
    if (asker != nullptr) httpClose(asker);
    httpClose(job.http);
  }
  return completed ? exit_completed : exit_failed;
}

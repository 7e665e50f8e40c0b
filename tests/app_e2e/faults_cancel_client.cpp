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
#include <cups/cups.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int exit_canceled = 0;
constexpr int exit_failed = 1;
constexpr int exit_usage = 2;
constexpr size_t chunk_bytes = 4096;       // written at a time
constexpr useconds_t poll_pause_us = 20000;  // between two looks at the server's progress
constexpr const char* user = "dmpr-test";

struct printer_address {
  std::string uri;
  char host[256];
  int port;
  char resource[1024];
};

// Splits the printer URI; false when it is not an ipp: URI.
bool parse_uri(const char* uri, printer_address* address) {
  char scheme[32], userpass[256];
  address->uri = uri;
  return httpSeparateURI(HTTP_URI_CODING_ALL, uri, scheme, sizeof scheme, userpass, sizeof userpass, address->host,
                         sizeof address->host, &address->port, address->resource,
                         sizeof address->resource) >= HTTP_URI_STATUS_OK &&
         strcmp(scheme, "ipp") == 0;
}

// A connection to the server, or nullptr.
http_t* connect_to(const printer_address& address) {
  http_t* http = httpConnect2(address.host, address.port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1, 30000, nullptr);
  if (http == nullptr) fprintf(stderr, "dmpr-faults-cancel: cannot connect to %s\n", address.uri.c_str());
  return http;
}

// A request of the operation to the printer with the usual attributes.
ipp_t* printer_request(ipp_op_t operation, const printer_address& address) {
  ipp_t* request = ippNewRequest(operation);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, address.uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, user);
  return request;
}

// Creates the job; its id, or 0.
int create_job(http_t* http, const printer_address& address, const char* name) {
  ipp_t* request = printer_request(IPP_OP_CREATE_JOB, address);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, name);
  ipp_t* response = cupsDoRequest(http, request, address.resource);
  const int id = ippGetInteger(ippFindAttribute(response, "job-id", IPP_TAG_INTEGER), 0);
  if (id == 0) fprintf(stderr, "dmpr-faults-cancel: Create-Job failed: %s\n", cupsLastErrorString());
  ippDelete(response);
  return id;
}

// The job's state (3 pending .. 9 completed), or 0; its message into message.
int job_state(http_t* http, const printer_address& address, int job_id, std::string* message) {
  ipp_t* request = printer_request(IPP_OP_GET_JOB_ATTRIBUTES, address);
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job_id);
  ipp_t* response = cupsDoRequest(http, request, address.resource);
  const int state = ippGetInteger(ippFindAttribute(response, "job-state", IPP_TAG_ENUM), 0);
  if (message != nullptr) {
    const char* text = ippGetString(ippFindAttribute(response, "job-state-message", IPP_TAG_TEXT), 0, nullptr);
    *message = text != nullptr ? text : "";
  }
  ippDelete(response);
  return state;
}

// Cancels the job; false when the server refused.
bool cancel_job(http_t* http, const printer_address& address, int job_id) {
  ipp_t* request = printer_request(IPP_OP_CANCEL_JOB, address);
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job_id);
  ippDelete(cupsDoRequest(http, request, address.resource));
  if (cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
    fprintf(stderr, "dmpr-faults-cancel: Cancel-Job failed: %s\n", cupsLastErrorString());
    return false;
  }
  return true;
}

// Bytes in a file; 0 when it does not exist yet.
off_t file_bytes(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 ? info.st_size : 0;
}

// Reads a whole file; false when it cannot.
bool read_file(const char* path, std::vector<char>& bytes) {
  FILE* file = fopen(path, "rb");
  if (file == nullptr) {
    perror(path);
    return false;
  }
  char chunk[65536];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  fclose(file);
  return true;
}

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

  ipp_t* request = printer_request(IPP_OP_SEND_DOCUMENT, address);
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job_id);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, format);
  ippAddBoolean(request, IPP_TAG_OPERATION, "last-document", 1);
  if (cupsSendRequest(sender, request, address.resource, CUPS_LENGTH_VARIABLE) != HTTP_STATUS_CONTINUE) {
    fprintf(stderr, "dmpr-faults-cancel: Send-Document refused: %s\n", cupsLastErrorString());
    return exit_failed;
  }

  // The first part of the document, then wait until the printer's output
  // has begun: the server is inside the page.
  size_t sent = 0;
  while (sent < cancel_after) {
    const size_t count = std::min(chunk_bytes, cancel_after - sent);
    if (cupsWriteRequestData(sender, document.data() + sent, count) != HTTP_STATUS_CONTINUE) break;
    sent += count;
  }
  while (sent == cancel_after && file_bytes(output) == 0 && job_state(canceller, address, job_id, nullptr) < 7)
    usleep(poll_pause_us);
  const bool cancelled = cancel_job(canceller, address, job_id);

  // The server acts on the cancel when it reads on: write until the job has
  // ended or the server takes no more.
  while (sent < document.size() && job_state(canceller, address, job_id, nullptr) < 7) {
    const size_t count = std::min(chunk_bytes, document.size() - sent);
    if (cupsWriteRequestData(sender, document.data() + sent, count) != HTTP_STATUS_CONTINUE) break;
    sent += count;
  }
  ippDelete(cupsGetResponse(sender, address.resource));

  std::string message;
  int state = 0;
  while ((state = job_state(canceller, address, job_id, &message)) > 0 && state < 7) usleep(poll_pause_us);
  printf("job-state=%d\njob-state-message=%s\ncancelled-after=%zu\n", state, message.c_str(), cancel_after);
  httpClose(sender);
  httpClose(canceller);
  return cancelled && state == IPP_JSTATE_CANCELED ? exit_canceled : exit_failed;
}

/*
 * Builds and sends the IPP requests with which a test client drives one print job, and reads the
 * answers back as plain numbers and strings. A parsed printer address goes into every request: its
 * URI as an attribute, its resource as the HTTP path. The job id from Create-Job then links
 * sending, polling and cancelling. Send-Document stays open on its connection while the caller
 * writes data, so polling or cancelling meanwhile needs a second connection.
 */
#include "faults_ipp.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* user = "dmpr-test";
constexpr useconds_t pause_us = 20000;
// 30 seconds; the pause above is 20 ms, so about 50 looks a second at most.
constexpr int connect_timeout_ms = 30000;

// A request of the operation to the printer with the usual attributes.
ipp_t* printer_request(ipp_op_t operation, const printer_address& address) {
  ipp_t* request = ippNewRequest(operation);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, address.uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, user);
  return request;
}

}  // namespace

bool parse_uri(const char* uri, printer_address* address) {
  char scheme[32], userpass[256];
  address->uri = uri;
  // Statuses below OK are errors, those above it only warnings, so the scheme is compared as well:
  // "ipps" is turned down, which fits the unencrypted connection made below.
  return httpSeparateURI(HTTP_URI_CODING_ALL, uri, scheme, sizeof scheme, userpass, sizeof userpass, address->host,
                         sizeof address->host, &address->port, address->resource,
                         sizeof address->resource) >= HTTP_URI_STATUS_OK &&
         strcmp(scheme, "ipp") == 0;
}

http_t* connect_to(const printer_address& address) {
  http_t* http = httpConnect2(address.host, address.port, nullptr, AF_UNSPEC, HTTP_ENCRYPTION_NEVER, 1,
                              connect_timeout_ms, nullptr);
  if (http == nullptr) fprintf(stderr, "cannot connect to %s\n", address.uri.c_str());
  return http;
}

int create_job(http_t* http, const printer_address& address, const char* name) {
  ipp_t* request = printer_request(IPP_OP_CREATE_JOB, address);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, name);
  // cupsDoRequest frees the request, so only the response is deleted here. Without a response the
  // lookup finds nothing and the id becomes 0, the failure value.
  ipp_t* response = cupsDoRequest(http, request, address.resource);
  const int id = ippGetInteger(ippFindAttribute(response, "job-id", IPP_TAG_INTEGER), 0);
  if (id == 0) fprintf(stderr, "Create-Job failed: %s\n", cupsLastErrorString());
  ippDelete(response);
  return id;
}

bool start_document(http_t* http, const printer_address& address, int job_id, const char* format) {
  ipp_t* request = printer_request(IPP_OP_SEND_DOCUMENT, address);
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job_id);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr, format);
  // Marks the job as complete after this document; otherwise the server could go on waiting for
  // another one.
  ippAddBoolean(request, IPP_TAG_OPERATION, "last-document", 1);
  // The variable length sends the data chunked, so its size need not be known. Unlike
  // cupsDoRequest, this call leaves the request to be deleted here.
  const bool started = cupsSendRequest(http, request, address.resource, CUPS_LENGTH_VARIABLE) == HTTP_STATUS_CONTINUE;
  if (!started) fprintf(stderr, "Send-Document refused: %s\n", cupsLastErrorString());
  ippDelete(request);
  return started;
}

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

int wait_for_job_end(http_t* http, const printer_address& address, int job_id, std::string* message) {
  // States 3 to 6 keep the loop going; 7 (canceled), 8 and 9 end it, and so does 0, a failed
  // query.
  int state = 0;
  while ((state = job_state(http, address, job_id, message)) > 0 && state < IPP_JSTATE_CANCELED) pause_a_little();
  return state;
}

bool cancel_job(http_t* http, const printer_address& address, int job_id) {
  ipp_t* request = printer_request(IPP_OP_CANCEL_JOB, address);
  ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", job_id);
  ippDelete(cupsDoRequest(http, request, address.resource));
  // Successful statuses are numbered up to this one, so an OK with ignored attributes still counts
  // as cancelled.
  if (cupsLastError() > IPP_STATUS_OK_CONFLICTING) {
    fprintf(stderr, "Cancel-Job failed: %s\n", cupsLastErrorString());
    return false;
  }
  return true;
}

off_t file_bytes(const char* path) {
  struct stat info;
  return stat(path, &info) == 0 ? info.st_size : 0;
}

bool read_file(const char* path, std::vector<char>& bytes) {
  FILE* file = fopen(path, "rb");
  if (file == nullptr) {
    perror(path);
    return false;
  }
  char chunk[65536];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  // fread returns 0 at the end and on an error alike; ferror tells them apart and must be asked
  // before the file is closed.
  const bool ok = ferror(file) == 0;
  fclose(file);
  return ok;
}

void pause_a_little() { usleep(pause_us); }

// The IPP requests of the fault tests' clients (dmpr-faults-cancel,
// dmpr-faults-together), with libcups, and the files they read and watch.
#pragma once

#include <cups/cups.h>
#include <sys/types.h>

#include <string>
#include <vector>

// A printer of the server, from its ipp: URI.
struct printer_address {
  std::string uri;
  char host[256];
  int port;
  char resource[1024];
};

// Splits the printer URI; false when it is not an ipp: URI.
bool parse_uri(const char* uri, printer_address* address);

// A connection to the server, or nullptr (with a message).
http_t* connect_to(const printer_address& address);

// Creates a job named name; its id, or 0 (with a message).
int create_job(http_t* http, const printer_address& address, const char* name);

// Starts the job's one document in format, its data to follow with
// cupsWriteRequestData on http; false (with a message) when refused.
bool start_document(http_t* http, const printer_address& address, int job_id, const char* format);

// The job's state (3 pending .. 9 completed), or 0; its message into
// message unless nullptr.
int job_state(http_t* http, const printer_address& address, int job_id, std::string* message);

// Looks at the job's state until it has ended (canceled, aborted or
// completed) or cannot be asked; returns the last state.
int wait_for_job_end(http_t* http, const printer_address& address, int job_id, std::string* message);

// Cancels the job; false (with a message) when the server refused.
bool cancel_job(http_t* http, const printer_address& address, int job_id);

// Bytes in a file; 0 when it does not exist yet.
off_t file_bytes(const char* path);

// Reads a whole file; false (with a message) when it cannot.
bool read_file(const char* path, std::vector<char>& bytes);

// A pause between two looks at what the server has done (no deadline).
void pause_a_little();

// Whether a device is already driven by a queue of the local CUPS
// scheduler. A printer must have one driver: jobs from a CUPS queue and
// from the app on the same port interleave on the paper, or one of them
// finds the port busy. A CUPS queue that points at the app itself
// (ipp://localhost:PORT/ipp/print/NAME) is not a device of the app's and
// never counts. No PAPPL in here, so the tests take it alone.
#pragma once

#include <string>

// How long the scheduler may take to accept the connection, in
// milliseconds, and to answer, in seconds: the check runs while a printer is
// added, and a scheduler that does not answer in time is taken as none.
constexpr int cups_connect_timeout_ms = 1000;
constexpr double cups_answer_timeout_s = 5.0;

// A CUPS queue found on a device.
struct cups_queue_use {
  std::string queue;       // the queue's printer-name
  std::string device_uri;  // its device-uri
};

// Whether the app's device URI and a CUPS queue's device URI name the same
// printer: the same URI; the same device path for the app's file: URIs
// against CUPS's file:, parallel: and serial: URIs (options after '?'
// ignored, symbolic links followed); the same make, model and serial
// number for usb:; the same host and port for socket:. Other schemes
// only by the same URI (the app prints to none of them).
bool same_device(const char* app_uri, const char* cups_uri);

// Asks the local scheduler (the default server of libcups: CUPS_SERVER,
// client.conf or the local socket) for its queues. Returns true with the
// first queue on app_uri's device in use. Returns false when none is, when
// the default server is not on this machine, and quietly when no scheduler
// answers.
bool find_cups_queue(const char* app_uri, cups_queue_use* use);

// The reason a printer on uri is refused, in one sentence for people.
std::string device_taken_reason(const char* uri, const cups_queue_use& use);

// For the add sub-command, before the request goes to the server: when its
// "-v URI" names a device a CUPS queue uses, says so on standard error and
// returns false (the command then fails); true otherwise.
bool check_add_command(int argc, char* argv[]);

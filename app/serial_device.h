// The serial: device scheme: printers on a serial port, with the line
// settings and flow control of their device URI (serial_settings.h).
#pragma once

#include <string>

// Registers the scheme with PAPPL; once per process, before printers are
// loaded or added.
void add_serial_scheme();

// What is wrong with a serial: device URI (a whole sentence), or "" for a
// good one or a URI of another scheme: a printer is not added on a URI its
// port would refuse at the first job.
std::string serial_uri_problem(const char* uri);

// The serial: device scheme: printers on a serial port, with the line
// settings and flow control of their device URI (serial_settings.h).
#pragma once

// Registers the scheme with PAPPL; once per process, before printers are
// loaded or added.
void add_serial_scheme();

// A serial port as the printer's line: opened with its settings, written
// whole with the printer's flow control, drained before it is closed, and
// found among the ports present. POSIX only, no PAPPL in here.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

#include "serial_settings.h"

// Opens the port of settings for printing: the path must be a character
// device that is a terminal (no shell, no controlling terminal), set to the
// settings and checked that it holds them. Returns the descriptor (blocking
// writes), or -1 with the reason (a whole sentence) in reason.
int open_serial_port(const serial_settings& settings, char* reason, size_t reason_size);

// Writes every byte, waiting as long as the printer holds the line (XOFF,
// CTS low, a full buffer). Returns 0; or the errno of the failure when the
// port is gone (EIO, ENXIO, ENODEV: unplugged, hung up, the other end closed).
int write_serial_port(int fd, const unsigned char* bytes, size_t count);

// Reads what the printer has sent, waiting for it at most wait_ms
// milliseconds. Returns the byte count (0 when nothing came), or -1.
ssize_t read_serial_port(int fd, void* buffer, size_t size, int wait_ms);

// Waits until the port has sent everything written to it, then closes it:
// the last bytes of a job are not dropped.
void close_serial_port(int fd);

// Whether path is a serial port that is there: it opens as a terminal, and
// a port whose driver reports its UART type reports a known one (the
// kernel makes ttyS nodes for ports that have no UART behind them).
bool serial_port_present(const char* path);

// The serial ports present: on-board ports (ttyS), USB adapters (ttyUSB)
// and USB modem-class ports (ttyACM) that serial_port_present finds.
std::vector<std::string> present_serial_ports();

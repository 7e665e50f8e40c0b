// A serial printer's line settings, read from its device URI
//   serial:/dev/ttyS0?baud=9600&bits=8&parity=none&stop=1&flow=xonxoff
// and put into the port's termios. No PAPPL in here: the tests take it alone.
#pragma once

#include <termios.h>

#include <cstddef>
#include <cstdint>
#include <string>

enum serial_parity : uint8_t { PARITY_NONE, PARITY_EVEN, PARITY_ODD };

// How the printer holds the computer back when its buffer fills.
enum serial_flow : uint8_t {
  FLOW_XONXOFF,  // the printer sends XOFF (0x13) and XON (0x11); the bytes to it stay binary
  FLOW_RTSCTS,   // the printer drops CTS
  FLOW_NONE,     // it keeps up, or loses bytes
};

struct serial_settings {
  std::string path;    // the port's device file, an absolute path
  uint32_t baud;       // bits per second
  uint8_t data_bits;   // 7 or 8
  serial_parity parity;
  uint8_t stop_bits;   // 1 or 2
  serial_flow flow;
};

// The URI scheme, and the settings of a URI that names none: 9600 baud,
// 8 data bits, no parity, 1 stop bit, XON/XOFF, as serial dot-matrix
// printers leave the factory.
constexpr const char* serial_scheme = "serial";
constexpr uint32_t default_baud = 9600;
constexpr uint8_t default_data_bits = 8;
constexpr serial_parity default_parity = PARITY_NONE;
constexpr uint8_t default_stop_bits = 1;
constexpr serial_flow default_flow = FLOW_XONXOFF;

// Reads a serial: URI. Every key and value is checked: an unknown key, a
// key given twice, an empty pair or an unknown value is refused. Returns 0;
// or 22 with the reason (a whole sentence) in reason.
int parse_serial_uri(const char* uri, serial_settings* settings, char* reason, size_t reason_size);

// The URI of a port with the default settings, as the device list offers it.
std::string default_serial_uri(const char* path);

// Puts the settings into t (read from the port first): raw bytes both
// ways, the receiver on, modem lines ignored, and the settings' speed,
// frame and flow control.
void apply_serial_settings(const serial_settings& settings, termios* t);

// The first of the settings that t does not hold (a port reports what it
// took, which may be less than it was asked for: a pseudo-terminal keeps
// 8 data bits and no parity), as a phrase such as "the parity"; nullptr
// when t holds them all.
const char* serial_setting_not_held(const serial_settings& settings, const termios& t);

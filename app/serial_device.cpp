#include "serial_device.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include <pappl/pappl.h>

#include "serial_port.h"
#include "serial_settings.h"

namespace {

// What an open serial device keeps.
struct serial_connection {
  int fd;
  std::string path;  // for messages
};

// How long a read waits for the printer to say something, in milliseconds.
constexpr int read_wait_ms = 10000;

// The scheme's list: the serial ports present, with the default settings.
bool list_serial(pappl_device_cb_t found, void* data, pappl_deverror_cb_t, void*) {
  for (const std::string& port : present_serial_ports()) {
    const std::string info = "Serial port " + port;
    if (found(info.c_str(), default_serial_uri(port.c_str()).c_str(), "", data)) return true;
  }
  return false;
}

// Opens the port of a serial: URI; a URI or port that is refused gives the
// reason to the device's error callback (the printer's log).
bool open_serial(pappl_device_t* device, const char* uri, const char*) {
  serial_settings settings;
  char reason[512];
  if (parse_serial_uri(uri, &settings, reason, sizeof reason) != 0) {
    papplDeviceError(device, "%s", reason);
    return false;
  }
  const int fd = open_serial_port(settings, reason, sizeof reason);
  if (fd < 0) {
    papplDeviceError(device, "%s", reason);
    return false;
  }
  auto* connection = new (std::nothrow) serial_connection{fd, settings.path};
  if (connection == nullptr) {
    close_serial_port(fd);
    papplDeviceError(device, "Serial port %s: out of memory.", settings.path.c_str());
    return false;
  }
  papplDeviceSetData(device, connection);
  return true;
}

// Drains and closes the port.
void close_serial(pappl_device_t* device) {
  auto* connection = static_cast<serial_connection*>(papplDeviceGetData(device));
  if (connection == nullptr) return;
  close_serial_port(connection->fd);
  delete connection;
  papplDeviceSetData(device, nullptr);
}

// What the printer has sent, waiting for it a while.
ssize_t read_serial(pappl_device_t* device, void* buffer, size_t bytes) {
  auto* connection = static_cast<serial_connection*>(papplDeviceGetData(device));
  return read_serial_port(connection->fd, buffer, bytes, read_wait_ms);
}

// Writes all of it, or fails: PAPPL counts what a write callback returns,
// so a short count would be bytes lost without a word.
ssize_t write_serial(pappl_device_t* device, const void* buffer, size_t bytes) {
  auto* connection = static_cast<serial_connection*>(papplDeviceGetData(device));
  const int error = write_serial_port(connection->fd, static_cast<const unsigned char*>(buffer), bytes);
  if (error != 0) {
    papplDeviceError(device, "Serial port %s: the printer is gone (%s); the job stops.", connection->path.c_str(),
                     strerror(error));
    return -1;
  }
  return static_cast<ssize_t>(bytes);
}

}  // namespace

void add_serial_scheme() {
  // PAPPL 1.3.1 makes its own schemes (file, usb, socket ...) when a device
  // is first looked up, unless a scheme was added before: then it never
  // makes them. A look-up first keeps them (not of a file: URI, which it
  // answers without the scheme list).
  papplDeviceIsSupported("socket://localhost");
  // No status callback: a serial printer reports nothing the line shows
  // (CTS low is a full buffer as often as a printer off line). No device ID
  // either: these printers have none.
  papplDeviceAddScheme(serial_scheme, PAPPL_DEVTYPE_CUSTOM_LOCAL, list_serial, open_serial, close_serial, read_serial,
                       write_serial, nullptr, nullptr);
}

std::string serial_uri_problem(const char* uri) {
  if (uri == nullptr || strncmp(uri, "serial:", 7) != 0) return "";
  serial_settings settings;
  char reason[256];
  return parse_serial_uri(uri, &settings, reason, sizeof reason) == 0 ? "" : reason;
}

/*
 * Collects USB printers from PAPPL, then port nodes matched by glob, then serial ports into one
 * vector, which the devices command prints in that order.
 */
#include "device_list.h"

#include <glob.h>

#include <cstdio>

#include <pappl/pappl.h>

#include "serial_port.h"
#include "serial_settings.h"

namespace {

// The port patterns scanned for file: devices: parallel ports and USB
// printer-class nodes. Serial ports are serial: devices.
const char* const port_patterns[] = {"/dev/lp[0-9]*", "/dev/usb/lp[0-9]*"};

bool add_found(const char* info, const char* uri, const char*, void* context) {
  static_cast<std::vector<found_device>*>(context)->push_back({info, uri});
  return false;  // go on listing
}

// A USB listing error is dropped, so the list goes on with the ports.
void ignore_error(const char*, void*) {}

}  // namespace

std::vector<found_device> list_local_devices() {
  std::vector<found_device> devices;
  papplDeviceList(PAPPL_DEVTYPE_USB, add_found, &devices, ignore_error, nullptr);
  for (const char* pattern : port_patterns) {
    glob_t found;
    // A pattern without matches makes glob return nonzero, so it adds no entry.
    if (glob(pattern, 0, nullptr, &found) == 0) {
      for (size_t i = 0; i < found.gl_pathc; ++i)
        devices.push_back({std::string("Port ") + found.gl_pathv[i], std::string("file://") + found.gl_pathv[i]});
    }
    globfree(&found);
  }
  for (const std::string& port : present_serial_ports())
    devices.push_back({"Serial port " + port, default_serial_uri(port.c_str())});
  return devices;
}

int devices_command() {
  for (const found_device& device : list_local_devices()) printf("%s (%s)\n", device.uri.c_str(), device.info.c_str());
  return 0;
}

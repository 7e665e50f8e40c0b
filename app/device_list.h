// The devices the app can print to, found without DNS-SD (PAPPL 1.3.1's own
// device list aborts the program where no Avahi daemon runs): USB printers
// and the parallel ports present as file: URIs, the serial ports present as
// serial: URIs with the default line settings.
#pragma once

#include <string>
#include <vector>

struct found_device {
  std::string info;  // what it is, for people
  std::string uri;   // the device URI to add a printer with
};

// The devices present now.
std::vector<found_device> list_local_devices();

// The devices sub-command: prints one "URI (info)" line per device.
int devices_command();

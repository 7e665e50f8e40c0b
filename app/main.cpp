// dmpr-app: a printer application for serial-impact dot-matrix printers.
// An IPP Everywhere printer on PAPPL that prints through the same printer
// core as the CUPS filter. PAPPL's main loop gives the sub-commands
// (server, add, submit, jobs, cancel, status, shutdown, drivers ...); the
// device list is the app's own.
#include <cstdio>
#include <cstring>
#include <string>

#include <pappl/pappl.h>

#include "app_system.h"
#include "cups_device_check.h"
#include "device_list.h"
#include "driver.h"
#include "serial_device.h"

#ifndef DMPR_VERSION
#define DMPR_VERSION "0.0.0"
#endif

namespace {

// The add sub-command's -v URI, when it is a serial: URI with a fault:
// refused with the reason. Returns false when refused.
bool check_add_serial(int argc, char* argv[]) {
  if (argc < 2 || strcmp(argv[1], "add") != 0) return true;
  for (int i = 2; i + 1 < argc; ++i) {
    if (strcmp(argv[i], "-v") != 0) continue;
    const std::string problem = serial_uri_problem(argv[i + 1]);
    if (problem.empty()) return true;
    fprintf(stderr, "%s: %s\n", argv[0], problem.c_str());
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc >= 2 && strcmp(argv[1], "devices") == 0) return devices_command();
  // add: a device a CUPS queue drives, or a serial: URI its port would
  // refuse, is refused here with the reason (the server refuses them too,
  // but PAPPL's answer names no reason).
  if (!check_add_command(argc, argv) || !check_add_serial(argc, argv)) return 1;
  return papplMainloop(argc, argv, DMPR_VERSION, nullptr, app_driver_count, app_drivers, nullptr, fill_driver,
                       nullptr, nullptr, create_app_system, nullptr, nullptr);
}

// dmpr-app: a printer application for serial-impact dot-matrix printers.
// An IPP Everywhere printer on PAPPL that prints through the same printer
// core as the CUPS filter. PAPPL's main loop gives the sub-commands
// (server, add, submit, jobs, cancel, status, shutdown, drivers ...); the
// device list is the app's own.
#include <cstring>

#include <pappl/pappl.h>

#include "app_system.h"
#include "cups_device_check.h"
#include "device_list.h"
#include "driver.h"

#ifndef DMPR_VERSION
#define DMPR_VERSION "0.0.0"
#endif

int main(int argc, char* argv[]) {
  if (argc >= 2 && strcmp(argv[1], "devices") == 0) return devices_command();
  // add: a device a CUPS queue drives is refused here, with the reason
  // (the server refuses it too, but PAPPL's answer names no reason).
  if (!check_add_command(argc, argv)) return 1;
  return papplMainloop(argc, argv, DMPR_VERSION, nullptr, app_driver_count, app_drivers, nullptr, fill_driver,
                       nullptr, nullptr, create_app_system, nullptr, nullptr);
}

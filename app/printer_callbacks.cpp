#include "printer_callbacks.h"

#include <cstring>

#include "output/printer_commands.h"

bool update_printer_status(pappl_printer_t* printer) {
  // A file: device has no status to report, and opening a folder would make
  // an empty output file. A device busy with a job is not opened; the
  // job's own writes report then.
  const char* uri = papplPrinterGetDeviceURI(printer);
  if (uri == nullptr || strncmp(uri, "file:", 5) == 0) return true;
  pappl_device_t* device = papplPrinterOpenDevice(printer);
  if (device == nullptr) return true;
  const pappl_preason_t reasons = papplDeviceGetStatus(device);
  papplPrinterCloseDevice(printer);
  papplPrinterSetReasons(printer, reasons & PAPPL_PREASON_DEVICE_STATUS,
                         ~reasons & PAPPL_PREASON_DEVICE_STATUS);
  return true;
}

void identify_printer(pappl_printer_t* printer, pappl_identify_actions_t actions, const char*) {
  if ((actions & PAPPL_IDENTIFY_ACTIONS_SOUND) == 0) return;
  pappl_device_t* device = papplPrinterOpenDevice(printer);
  if (device == nullptr) return;
  const unsigned char bell[] = {BEL};
  papplDeviceWrite(device, bell, sizeof bell);
  papplDeviceFlush(device);
  papplPrinterCloseDevice(printer);
}

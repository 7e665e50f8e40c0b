// The app's system: created from the server sub-command's options, with its
// own state file, footer, strings, drivers and Add Printer page.
#pragma once

#include <pappl/pappl.h>

// The papplMainloop system callback.
pappl_system_t* create_app_system(int option_count, cups_option_t* options, void* context);

// Checks a printer as created or loaded: its resolution default must not
// be 0 (PAPPL 1.3.1 creates a printer even from driver data it refused),
// and a stored default of the app's own attributes that is not a supported
// value is dropped. Returns false when the printer is unusable.
bool check_printer(pappl_printer_t* printer);

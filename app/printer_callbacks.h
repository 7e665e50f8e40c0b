// The printer's own callbacks: its status from the device, and
// Identify-Printer, which sounds the printer's bell.
#pragma once

#include <pappl/pappl.h>

bool update_printer_status(pappl_printer_t* printer);
void identify_printer(pappl_printer_t* printer, pappl_identify_actions_t actions, const char* message);

// The app's own Add Printer page, in place of PAPPL's (whose device lookup
// aborts the program where no Avahi daemon runs). It lists the devices the
// app finds itself and checks every field before a printer is made.
#pragma once

#include <pappl/pappl.h>

void add_printer_page(pappl_system_t* system);

// Whether a printer name is one the app takes: 1 to 127 printable
// characters, no '/', '\\', '?', '\'', '"' or '#'.
bool valid_printer_name(const char* name);

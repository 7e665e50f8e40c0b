// The alignment page as the printer would print it now, without printing
// it: drawn for the printer's default media with the offsets in force, and
// run through the printer core into memory, so that the Preview page can
// show it before a form is used.
#pragma once

#include <vector>

#include <pappl/pappl.h>

// The printer stream of the alignment page a test page would print now.
// Returns 0; or an error (22: no page for the defaults, 12: no memory, or
// the core's result) with the reason in the printer's log.
int alignment_stream(pappl_printer_t* printer, std::vector<unsigned char>* stream);

// The printer's test page: the alignment page for pre-printed forms, on the
// printer's default media at the resolution a job without attributes gets,
// with the print offset such a job gets written on it.
#pragma once

#include <cstddef>

#include <pappl/pappl.h>

#include "alignment_page.h"
#include "job_settings.h"

// The alignment page a job on the printer's default media gets now, and
// that job's settings (the printer's defaults and media-col-default
// apply: it names no attributes of its own). Returns 0; or 22 with the
// reason in reason.
int printer_alignment_page(pappl_printer_t* printer, alignment_page* page, job_settings* settings, char* reason,
                           size_t reason_size);

// PAPPL's testpage_cb: writes the page as a PWG raster into the spool
// directory and returns its file name in buffer, for PAPPL to print as a
// job. Returns nullptr (no job) when the page cannot be made; the reason
// is in the printer's log.
const char* make_test_page(pappl_printer_t* printer, char* buffer, size_t buffer_size);

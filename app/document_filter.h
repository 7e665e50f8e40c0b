// PDF and PostScript documents sent straight to the app (PAPPL 1.3.1 reads
// only raster, JPEG and PNG): Ghostscript renders them into 8-bit gray PWG
// raster at the job's resolution and media, and the pages go through the
// same raster callbacks as a client's raster. So does a PWG raster spooled
// as a file (the test page), which PAPPL 1.3.1 does not print itself.
#pragma once

#include <pappl/pappl.h>

// Registers the filters and recognises the formats in octet-stream jobs.
void add_document_filters(pappl_system_t* system);

// Writes a page bitmap as a PNG file: white paper, black dots, light blue
// margins, with the bitmap's resolution recorded so viewers scale it true.
#pragma once

#include "dmpr-preview/page_render.h"

// Writes bitmap to path. Returns 0, or -1 when the file cannot be created or
// written (errno then tells why, when the system said).
int write_page_png(const char* path, const page_bitmap& bitmap);

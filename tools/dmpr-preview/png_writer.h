// Writes a page bitmap as a PNG file: white paper, black dots, light blue
// margins, red guides, with the bitmap's resolution recorded so viewers scale it true.
#pragma once

#include <cstdio>

#include "dmpr-preview/page_render.h"

// Writes bitmap to path. Returns 0, or -1 when the file cannot be created or
// written (errno then tells why, when the system said).
int write_page_png(const char* path, const page_bitmap& bitmap);

// Writes bitmap to an open file (a memory stream, say); the file is left
// open. Returns 0, or -1 when it cannot be written.
int write_page_png_to(FILE* file, const page_bitmap& bitmap);

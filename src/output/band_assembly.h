// Band assembly: a page's raster lines gathered into print bands, with
// blank stretches turned into paper feed.
#pragma once

#include <cstdint>

#include "job_context.h"

// True when all count bytes are zero (or count is 0).
bool is_blank(const unsigned char* bytes, uint32_t count);

// Reads and prints the lines of one page. Returns 0 when the page's lines are
// done (a failed read ends the page early), else the first failure of its
// feeds and bands.
int print_page(job_context* job, const page_header& header);

// Band assembly: a page's raster lines gathered into print bands, with
// blank stretches turned into paper feed.
#pragma once

#include <cstdint>

#include "job_context.h"

// True when all count bytes are zero (or count is 0).
bool is_blank(const unsigned char* bytes, uint32_t count);

// Reads and prints the lines of one page: blank lines before a band become
// paper feed, the other lines fill bands of cupsRowCount rows, and the last
// band ends on the page's last line. Returns 0 when the page's lines are
// done (a failed read ends the page early); 22 when the page does not fit
// the line and band buffers; else the first failure of its feeds and bands,
// at once.
int print_page(job_context* job, const page_header& header);

// The format check of every page: whether the printer can print the page's
// raster as it stands, decided from its header before anything of the page
// is allocated or sent.
#pragma once

#include "job_context.h"

// The widest band the encoder and the band state take, in rows.
constexpr uint32_t max_row_count = 65535;

// The header's colour space as the 32-bit number the stream holds.
uint32_t color_space_number(const page_header& header);

// Checks the page of this header against the printer and the job's paper,
// and reports a refusal in one ERROR line. Returns 0 for a page the printer
// prints; -1 for a raster it cannot take (not black at one bit per pixel,
// lines that are not (width + 7) / 8 bytes, no band height, wider than a
// bit image carries, or longer than the job's paper by more than one band);
// 22 for a resolution pair and band height that no bit-image mode prints.
int check_page_format(const job_context* job, const page_header& header);

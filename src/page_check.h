// The format check of every page: whether the printer can print the page as
// it stands, decided before anything of the page is allocated or sent.
#pragma once

#include "job_context.h"
#include "output/printer_commands.h"

// The widest band the encoder and the band state take, in rows.
constexpr uint32_t max_row_count = 65535;

// The header's colour space as the 32-bit number the stream holds.
uint32_t color_space_number(const page_header& header);

// The bit-image mode that prints a page of this geometry with the job's
// settings (its resolution pair, among the allowed modes), or nullptr.
const bit_image_mode* page_mode(const job_context* job, const page_geometry& page);

// Checks a pushed page against the printer and the job's paper, and reports
// a refusal in one ERROR line. Returns 0 for a page the printer prints; -1
// for one wider than a bit image carries, with a band height beyond
// max_row_count, or longer than the job's paper by more than one band; 22
// for a resolution pair and band height (0: the mode's) that no allowed
// bit-image mode prints.
int check_page_geometry(const job_context* job, const page_geometry& page);

// Checks a raster page's header: black at one bit per pixel, lines of
// (width + 7) / 8 bytes, a band height, then its geometry as above. Returns
// 0, -1 or 22 as check_page_geometry, -1 for a raster of another format.
int check_page_format(const job_context* job, const page_header& header);

// Hostile raster streams and what the filter must make of each: the table of
// the hostile-raster tests, also written out as fuzz seeds (fuzz/make_seeds)
// so that the fuzz targets replay every one of them under their sanitizers.
#pragma once

#include <cups/raster.h>

#include <functional>
#include <string>
#include <vector>

#include "support/ppd_writer.h"
#include "support/raster_writer.h"

// What a whole filter run on the stream gives, on hostile_printer() with the
// case's job options.
struct hostile_outcome {
  int exit_status;
  std::vector<std::string> messages;  // standard error without DEBUG and progress lines
  std::string out;                    // the whole printer stream
  std::string debug_field;            // text the page's DEBUG header line must show ("" = not checked)
};

// One case. Stream and outcome are made only when asked for, so listing the
// cases costs nothing.
struct hostile_raster {
  std::string name;  // what the case proves
  std::function<std::string()> raster;
  std::function<hostile_outcome()> outcome;
  bool fuzz_seed = true;  // false: too slow a page for the fuzzer to mutate
  std::string options = "";  // the job's options
};

std::vector<hostile_raster> hostile_rasters();

// The standard test printer with print offsets on offer (DMVShift and
// DMHShift, 0 by default), so a case can ask for one; with no job options it
// prints exactly as the standard printer.
test_ppd hostile_printer();

// The header raster_writer writes for a page, for streams whose header
// claims more lines than are worth writing.
cups_page_header2_t header_of(const test_page& page);

// A raster stream of one header and the given lines, written with libcups;
// the lines may be fewer than the header claims (the stream then ends
// inside the page).
std::string raster_of_header(const cups_page_header2_t& header, const std::vector<std::string>& lines,
                             raster_encoding encoding = raster_encoding::plain);

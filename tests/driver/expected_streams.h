// Printer bytes and message lines the job-control tests expect, written out
// by hand (not taken from the filter's tables), and the helpers that run the
// filter on the standard test printer.
#pragma once

#include <string>
#include <vector>

#include "support/byte_compare.h"
#include "support/filter_runner.h"
#include "support/job_runs.h"
#include "support/ppd_writer.h"
#include "support/raster_writer.h"

// FF: the form feed that ends every page.
inline std::string form_feed() { return bytes({0x0C}); }

// CR: the carriage return that starts every page after the first.
inline std::string carriage_return() { return bytes({0x0D}); }

// ESC @, CR: the printer reset that ends every job.
inline std::string job_end() { return bytes({0x1B, 0x40, 0x0D}); }

// What a cancelled job sends after its last whole command: 16 zero bytes,
// the form feed and the printer reset.
inline std::string cancel_tail() { return zeros(16) + form_feed() + job_end(); }

// The exit-packet-mode command: three zero bytes, ESC 01, "@QVR 1284.4" LF,
// "@QVR" and five blanks, LF (27 bytes).
inline std::string exit_packet() { return bytes({0x00, 0x00, 0x00, 0x1B, 0x01}) + "@QVR 1284.4\n@QVR     \n"; }

// The first page's set-up for the standard printer (Letter, 792 pt long,
// imageable from 36 pt to 756 pt above the bottom edge; quality Default,
// top margin by the driver).
inline std::string letter_setup() {
  return bytes({0x1B, 0x40}) +                          // ESC @: reset
         bytes({0x0D}) +                                // CR
         bytes({0x1B, 0x50}) +                          // ESC P: 10 cpi
         bytes({0x1B, 0x28, 0x55, 0x01, 0x00, 0x0A}) +  // ESC ( U: unit 10/3600 inch
         bytes({0x1B, 0x28, 0x43, 0x02, 0x00}) + le16(3960) +  // ESC ( C: 11 inch page
         bytes({0x1B, 0x28, 0x63, 0x04, 0x00}) + le16(180) + le16(3780);  // ESC ( c: 0.5 in, 10.5 in
}

// A blank page of width x height dots at 180 dpi, 24 lines per band. Blank
// pages print nothing between their start and their form feed, so the
// expected streams below hold only the job-control bytes.
inline test_page small_page(unsigned height = 30) { return blank_page(64, height); }


// The messages of job control: stderr without the per-page header report
// ("DEBUG: Page ...") and without band assembly's progress messages
// ("INFO: Printing page ..."), which other tests check.
inline std::vector<std::string> job_messages(const filter_run& run) {
  std::vector<std::string> kept;
  for (const std::string& line : run.err_lines)
    if (line.rfind("DEBUG: Page ", 0) != 0 && line.rfind("INFO: Printing page ", 0) != 0) kept.push_back(line);
  return kept;
}

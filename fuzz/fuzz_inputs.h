// What the fuzz targets' inputs mean, shared by the targets and the seed
// generator so that the seeds are laid out exactly as the targets read them.
//
// Whole job (fuzz_job):  byte 0 picks the printer (job_printers() % count),
//                        byte 1 the job options (job_option_strings % count),
//                        the rest is the raster stream.
// Options (fuzz_options): the bytes up to the first '\n' are the job's option
//                        string, the rest is the PPD text.
// Preview (fuzz_preview): the whole input is a printer command stream.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "support/ppd_writer.h"

// Bytes in front of the raster stream of a whole-job input.
constexpr size_t job_header_bytes = 2;

// The printers a whole job may run on: the standard test printer and
// variants that switch on the optional paths (exit-packet mode, high speed,
// print offsets, a custom page size, missing optional keywords).
std::vector<test_ppd> job_printers();

// The one of job_printers() that offers every print offset.
constexpr unsigned offset_printer = 3;

// The job option strings a whole job may get, from none to ones that
// override every keyword, and one the PPDs refuse.
extern const char* const job_option_strings[];
extern const size_t job_option_string_count;

// A whole-job input: the two selector bytes, then the raster stream.
std::string job_input(unsigned printer, unsigned options, const std::string& raster);

// An option-resolution input: the option string, '\n', the PPD text.
std::string options_input(const std::string& option_string, const std::string& ppd);

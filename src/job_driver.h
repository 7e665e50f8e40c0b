// The filter's job driver: one print job from a CUPS raster stream and a
// PPD, through the printer core, as CUPS runs it.
#pragma once

#include <cups/cups.h>

#include "job_context.h"

// Job start: the printer model must be ours, the options and the page size
// must resolve (then stored in the job with its settings), the raster input
// (job->input.descriptor) is opened and must be a raster or empty, and the
// exit-packet-mode command goes out when asked for. Returns 0, or the
// failure (the job then holds no table).
int start_job(job_context* job, int option_count_given, cups_option_t* options);

// Prints one page of the job's raster: begins it, reads its lines with
// libcups and pushes them, finishes it. A failed read ends the page early.
// Returns 0 or the first failure; 125 when cancelled.
int print_page(job_context* job, const page_header& header);

// Runs one whole job on an initialised job record: opens the PPD at
// ppd_path and the raster from input, starts the job, prints every page and
// ends the job, or on a cancellation writes its tail. The record is left
// with nothing held. Returns the job's result: 125 when cancelled.
int run_filter_job(job_context* job, int input, int option_count_given, cups_option_t* options,
                   const char* ppd_path);

// The filter's job: run_filter_job with the PPD of the environment's PPD,
// printer bytes to standard output, messages to standard error, and SIGTERM
// as the cancel request while a page prints. Returns the job's result.
int rastertodmpr(int input, int option_count_given, cups_option_t* options);

// A job's settings in the app: the core's job_settings from the head, the
// loaded form (media-col) and the app's own attributes, the job's values
// first, then the printer's defaults. Every value is checked: a job with a
// bad value is refused with a reason; a bad default is dropped (reported,
// and the option's own default used in its place).
#pragma once

#include <cstddef>
#include <cstdint>

#include <cups/cups.h>

#include "heads.h"
#include "job_settings.h"

// The form a job prints on, as PAPPL's media-col gives it, in hundredths of
// a millimetre.
struct form_media {
  int length;         // media-size y-dimension
  int top_margin;     // media-top-margin
  int bottom_margin;  // media-bottom-margin
  int top_offset;     // media-top-offset: the print moves down
  int left_offset;    // media-left-offset: the print moves right
};

// Where the app's own attributes are looked up: the job's values, then the
// printer's defaults (both as name=value strings).
struct vendor_values {
  int job_count;
  cups_option_t* job;
  int default_count;
  cups_option_t* defaults;
};

// IPP print-quality values.
constexpr int print_quality_draft = 3;
constexpr int print_quality_normal = 4;
constexpr int print_quality_high = 5;

// The settings of a job. Returns 0; or 22 with the reason in reason (a
// whole sentence) when a job value or the form is out of range. Sets bit i of
// *dropped_defaults for each option i whose printer default was bad.
int app_job_settings(const head_description& head, const vendor_values& values, const form_media& form,
                     int print_quality, job_settings* settings, uint32_t* dropped_defaults, char* reason,
                     size_t reason_size);

// The value of option i for a job: the job's, else a good default, else the
// option's own. Sets *bad_job when the job's value is bad, *bad_default when
// the printer's is.
const char* vendor_value(const vendor_values& values, int option, bool* bad_job, bool* bad_default);

// Hundredths of a millimetre into 1/3600 inch, rounded.
uint32_t hmm_to_page_units(int hundredths_mm);

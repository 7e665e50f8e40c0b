// The app's own job and printer attributes ("vendor" attributes to PAPPL):
// their names, kinds, values and defaults, and the check of a value. One
// table: the driver advertises it, the web pages label it, jobs are
// checked against it.
#pragma once

#include <cstddef>

#include "heads.h"

enum vendor_kind {
  VENDOR_KEYWORD,  // one of a list of keywords
  VENDOR_BOOLEAN,  // "true" or "false"
  VENDOR_RANGE,    // an integer from min to max
};

struct vendor_option {
  const char* name;             // the attribute: "dmpr-print-direction"
  const char* label;            // for the web pages
  vendor_kind kind;
  const char* const* keywords;  // VENDOR_KEYWORD: the values, nullptr-terminated
  const char* const* keyword_labels;
  int min, max;                 // VENDOR_RANGE
  const char* default_value;    // as the attribute's string
  bool needs_quality_command;   // offered only by heads with FS x
  bool needs_high_speed;        // offered only by heads with the high-speed modes
};

enum vendor_option_index {
  OPTION_QUALITY,
  OPTION_DIRECTION,
  OPTION_HIGH_SPEED_GRAPHICS,
  OPTION_PAGE_FORMAT,
  OPTION_EXIT_PACKET,
  OPTION_VERTICAL_OFFSET,
  OPTION_HORIZONTAL_OFFSET,
  vendor_option_count
};

extern const vendor_option vendor_options[vendor_option_count];

// Whether the head offers the option.
bool head_offers(const head_description& head, const vendor_option& option);

// Whether value is a value of the option (a whole keyword, "true"/"false",
// or a decimal integer in range with nothing after it).
bool valid_vendor_value(const vendor_option& option, const char* value);

// The integer of a VENDOR_RANGE value already checked, or of "true" (1).
int vendor_integer(const vendor_option& option, const char* value);

// The strings table for the web pages: "name" = "label" for every option
// and every keyword, in the format papplSystemAddStringsData reads.
// Returns a static string.
const char* vendor_strings();

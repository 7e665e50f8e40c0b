/*
 * Holds the constant tables that describe the printer heads and their media, with two lookups over
 * them: a head by its driver name, and the mask of bit-image modes a head can print.
 */
#include "heads.h"

#include <cstring>

#include "output/printer_commands.h"

const head_description heads[] = {
    {"dmpr9", "9-pin dot-matrix printer (8-dot bit images)", "Generic 9-pin Dot Matrix", 8,
     {{60, 60}, {60, 60}, {120, 60}}, false, false, 2},
    {"dmpr24", "24-pin dot-matrix printer (8- and 24-dot bit images)", "Generic 24-pin Dot Matrix", 24,
     {{180, 180}, {180, 180}, {360, 180}}, true, true, 2},
    {"dmpr48", "48-dot dot-matrix printer (8-, 24- and 48-dot bit images)", "Generic 48-dot Dot Matrix", 48,
     {{180, 180}, {180, 180}, {360, 360}}, true, true, 1},
};
const int head_count = sizeof heads / sizeof heads[0];

const head_description* find_head(const char* driver) {
  if (driver == nullptr) return nullptr;
  // A linear search with an exact, case-sensitive match.
  for (const head_description& head : heads)
    if (strcmp(head.driver, driver) == 0) return &head;
  return nullptr;
}

// A mode is included when its columns are no taller than the head's: a 24-dot head gets the 8- and
// 24-dot modes but not the 48-dot ones. Bit positions follow the order of bit_image_modes.
uint32_t head_modes(const head_description& head) {
  uint32_t modes = 0;
  for (size_t i = 0; i < bit_image_mode_count; ++i)
    if (bit_image_modes[i].dots_per_column <= head.dots_per_column) modes |= mode_bit(i);
  return modes;
}

const char* const media_names[] = {
    "na_letter_8.5x11in",
    "na_legal_8.5x14in",
    "iso_a4_210x297mm",
    "custom_fanfold-us_14.875x11in",
    "na_fanfold-eur_8.5x12in",
    "na_foolscap_8.5x13in",
    "custom_min_3x3in",
    "custom_max_14.875x100in",
};
const int media_name_count = sizeof media_names / sizeof media_names[0];

// default_media_type should remain one of these.
const char* const media_types[] = {"continuous", "multi-part-form", "labels", "stationery"};
const int media_type_count = sizeof media_types / sizeof media_types[0];

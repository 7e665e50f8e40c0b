// The printer heads the app drives: one driver for each, with the bit-image
// modes it prints, the resolutions it advertises, the media it takes and the
// options it offers. Plain data, shared by the PAPPL driver callback, the
// job settings and the tests.
#pragma once

#include <cstdint>

constexpr int advertised_resolutions = 3;  // {A, A, B}: PAPPL's draft/normal/high entries and CUPS's URF pair agree

struct head_description {
  const char* driver;             // driver name: "dmpr24"
  const char* description;        // shown when a printer is added
  const char* make_and_model;     // printer-make-and-model
  uint32_t dots_per_column;       // the most dots the head prints in one column: 8, 24 or 48
  int resolutions[advertised_resolutions][2];  // horizontal x vertical dpi; entry 1 is the default
  bool quality_command;           // takes FS x (standard or high-speed print quality)
  bool high_speed_graphics;       // has the high-speed 24-dot bit-image modes
  int pages_per_minute;           // pages-per-minute, a text page in the normal mode
};

extern const head_description heads[];
extern const int head_count;

// The head of a driver name, or nullptr.
const head_description* find_head(const char* driver);

// The bit-image modes the head prints, as a job_settings mask.
uint32_t head_modes(const head_description& head);

// The media the drivers list: named sizes as PWG self-describing names, then
// the custom range. The fanfold sizes are those of the printer descriptions
// (a 14 7/8 in wide by 11 in long form; 8 1/2 by 12 and by 13 in).
extern const char* const media_names[];
extern const int media_name_count;
constexpr const char* default_media = "na_letter_8.5x11in";

// Media types: cut sheets and the continuous stocks.
extern const char* const media_types[];
extern const int media_type_count;
constexpr const char* default_media_type = "continuous";

// The margins of continuous forms, for every size, in hundredths of a
// millimetre: 1/4 in left and right, 1/6 in top and bottom.
constexpr int margin_left_right_hmm = 635;
constexpr int margin_top_bottom_hmm = 423;

// The print offsets a form may take, each way, in hundredths of a millimetre.
constexpr int max_form_offset_hmm = 500;

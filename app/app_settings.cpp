/*
 * Works out one job's settings from its options, the printer's defaults and the form.
 * app_job_settings first gets a value for every option through vendor_value, then translates them,
 * and last adds the offsets and the page measures. Lengths come in as hundredths of a millimetre
 * and leave as micrometres for offsets or page units for the paper.
 */
#include "app_settings.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "output/printer_commands.h"
#include "vendor_options.h"

namespace {

constexpr int hmm_per_inch = 2540;  // hundredths of a millimetre in an inch
constexpr int um_per_hmm = 10;

bool is(const char* value, const char* keyword) { return strcmp(value, keyword) == 0; }

}  // namespace

// Zero and negative lengths give 0, as a negative one would wrap in the unsigned cast. Adding half
// the divisor rounds to nearest: 29700 (297 mm) is 42094.49 units and gives 42094. The product is
// 64-bit because lengths above 1193046 would overflow 32 bits.
uint32_t hmm_to_page_units(int hundredths_mm) {
  if (hundredths_mm <= 0) return 0;
  return static_cast<uint32_t>((uint64_t{static_cast<uint32_t>(hundredths_mm)} * page_size_unit_per_inch +
                                hmm_per_inch / 2) /
                               hmm_per_inch);
}

// The result points into the option lists or the option table, so it must not outlive them. It is
// nullptr only with *bad_job set, which the caller has to test before using it.
const char* vendor_value(const vendor_values& values, int index, bool* bad_job, bool* bad_default) {
  const vendor_option& option = vendor_options[index];
  *bad_job = false;
  *bad_default = false;
  if (const char* value = cupsGetOption(option.name, values.job_count, values.job)) {
    if (valid_vendor_value(option, value)) return value;
    *bad_job = true;
    // No fallback to the default here: the job is to be refused, not printed with a value it did
    // not ask for.
    return nullptr;
  }
  const std::string default_name = std::string(option.name) + "-default";
  if (const char* value = cupsGetOption(default_name.c_str(), values.default_count, values.defaults)) {
    if (valid_vendor_value(option, value)) return value;
    *bad_default = true;
  }
  return option.default_value;
}

// On 22 *settings is only partly filled and must not be used.
int app_job_settings(const head_description& head, const vendor_values& values, const form_media& form,
                     int print_quality, job_settings* settings, uint32_t* dropped_defaults, char* reason,
                     size_t reason_size) {
  *settings = default_settings();
  settings->allowed_modes = head_modes(head);
  *dropped_defaults = 0;

  const char* value[vendor_option_count];
  for (int i = 0; i < vendor_option_count; ++i) {
    const vendor_option& option = vendor_options[i];
    bool bad_job = false;
    bool bad_default = false;
    // An option the head does not offer takes the table's value without a lookup, so even a bad
    // job value for it does not refuse the job.
    value[i] = head_offers(head, option) ? vendor_value(values, i, &bad_job, &bad_default) : option.default_value;
    if (bad_job) {
      snprintf(reason, reason_size, "The job's %s is not one of its supported values.", option.name);
      return 22;
    }
    // A bad default for option 2 sets bit 2, the value 4.
    if (bad_default) *dropped_defaults |= uint32_t{1} << i;
  }

  // The quality command: the app's own attribute, else what the job's
  // print-quality asks for (draft prints in high speed, high in standard).
  const char* quality = value[OPTION_QUALITY];
  // An explicit keyword wins over print-quality. Normal quality, or a head without the quality
  // command, leaves what default_settings chose.
  if (is(quality, "standard"))
    settings->quality = 0;
  else if (is(quality, "high-speed"))
    settings->quality = 1;
  else if (head.quality_command && print_quality == print_quality_draft)
    settings->quality = 1;
  else if (head.quality_command && print_quality == print_quality_high)
    settings->quality = 0;
  const char* direction = value[OPTION_DIRECTION];
  if (is(direction, "bidirectional")) settings->direction = 0;
  if (is(direction, "unidirectional")) settings->direction = 1;
  settings->high_speed_graphics = is(value[OPTION_HIGH_SPEED_GRAPHICS], "true");
  settings->page_format = is(value[OPTION_PAGE_FORMAT], "true");
  settings->exit_packet = is(value[OPTION_EXIT_PACKET], "true");

  // The print offset: the loaded form's, moved by the job's (or the
  // printer's) own offset attributes; each and their sum within the range.
  const int down = form.top_offset + vendor_integer(vendor_options[OPTION_VERTICAL_OFFSET], value[OPTION_VERTICAL_OFFSET]);
  const int right =
      form.left_offset + vendor_integer(vendor_options[OPTION_HORIZONTAL_OFFSET], value[OPTION_HORIZONTAL_OFFSET]);
  // The form's offsets are tested on their own too, so an attribute that brings the sum back into
  // range does not rescue a form beyond it.
  if (form.top_offset < -max_form_offset_hmm || form.top_offset > max_form_offset_hmm ||
      form.left_offset < -max_form_offset_hmm || form.left_offset > max_form_offset_hmm ||
      down < -max_form_offset_hmm || down > max_form_offset_hmm || right < -max_form_offset_hmm ||
      right > max_form_offset_hmm) {
    snprintf(reason, reason_size,
             "The print offset (%.2f mm down, %.2f mm right) is beyond %d mm either way.", down / 100.0,
             right / 100.0, max_form_offset_hmm / 100);
    return 22;
  }
  // A form offset of 150 with an attribute of -50 makes down 100, stored as 1000 micrometres.
  settings->v_offset_um = down * um_per_hmm;
  settings->h_offset_um = right * um_per_hmm;

  // The paper and its printable area, from the paper's top edge.
  if (form.length <= 0 || form.top_margin < 0 || form.bottom_margin < 0) {
    snprintf(reason, reason_size, "The job's media has no length.");
    return 22;
  }
  settings->page_length = hmm_to_page_units(form.length);
  settings->top_margin = hmm_to_page_units(form.top_margin);
  // This is the position of the printable area's end, not the width of the margin: a length of
  // 27940 with a margin of 635 leaves 27305, which is 38700 units.
  settings->bottom_margin = hmm_to_page_units(form.length - form.bottom_margin);
  // Margins that cross would put the top below the bottom: for length 1000 and margins of 600
  // each, the bottom lies at 400, so the top becomes 0.
  if (settings->bottom_margin < settings->top_margin) settings->top_margin = 0;
  return 0;
}

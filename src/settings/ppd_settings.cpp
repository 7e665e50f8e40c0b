#include "settings/ppd_settings.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "output/setup.h"
#include "settings/option_table.h"

namespace {

constexpr double max_offset_millimetres = 25.4;  // a print offset of at most one inch either way

// The choice name of keyword, or nullptr.
const char* choice_of(const option_table* table, const char* keyword) {
  return find_choice_name(keyword, option_count, table);
}

// Quality and direction from the DMQuality choice name: "HS" anywhere picks
// high speed, else "Std" standard, else no quality command; "UniOn"
// anywhere prints unidirectionally. "Default" (or no choice) leaves the
// printer's own, sending neither.
void set_quality_and_direction(const char* quality, job_settings& settings) {
  settings.quality = command_not_sent;
  settings.direction = command_not_sent;
  if (quality == nullptr || strcmp(quality, "Default") == 0) return;
  if (strstr(quality, "HS") != nullptr)
    settings.quality = 1;
  else if (strstr(quality, "Std") != nullptr)
    settings.quality = 0;
  settings.direction = strstr(quality, "UniOn") != nullptr ? 1 : 0;
}

// Whether keyword's choice is exactly name.
bool chosen(const option_table* table, const char* keyword, const char* name) {
  const char* choice = choice_of(table, keyword);
  return choice != nullptr && strcmp(choice, name) == 0;
}

}  // namespace

uint32_t points_to_page_position(double points) {
  double units = points * points_to_page_units;
  if (std::isnan(units)) return 0;
  if (units >= 9.2e18) return static_cast<uint32_t>(INT64_MAX);
  if (units <= -9.2e18) return static_cast<uint32_t>(INT64_MIN);
  return static_cast<uint32_t>(static_cast<int64_t>(units));
}

uint32_t page_length_position(const ppd_size_t* size) { return points_to_page_position(double{size->length}); }

int32_t offset_from_choice(const char* millimetres) {
  if (millimetres == nullptr) return 0;
  double offset = strtod(millimetres, nullptr);  // no number at the start reads as 0
  if (std::isnan(offset) || offset > max_offset_millimetres) return INT32_MAX;
  if (offset < -max_offset_millimetres) return INT32_MIN;
  return static_cast<int32_t>(std::lround(offset * 1000.0));
}

int shift_in_dots(const char* millimetres, uint32_t dots_per_inch, int32_t* dots) {
  return offset_in_dots(offset_from_choice(millimetres), dots_per_inch, dots);
}

job_settings settings_from_options(const option_table* table, const ppd_size_t* size) {
  job_settings settings = default_settings();
  set_quality_and_direction(choice_of(table, "DMQuality"), settings);
  settings.page_format = chosen(table, "DMTopMP", "Driver");
  settings.exit_packet = chosen(table, "DMPackMode", "Auto");
  settings.high_speed_graphics = chosen(table, "DMSpeed", "DmspdHigh");
  settings.v_offset_um = offset_from_choice(choice_of(table, "DMVShift"));
  settings.h_offset_um = offset_from_choice(choice_of(table, "DMHShift"));

  // Margins from the paper's top edge; a bottom above the top leaves the
  // top margin at the paper's edge.
  settings.page_length = page_length_position(size);
  settings.top_margin = points_to_page_position(double{size->length} - double{size->top});
  settings.bottom_margin = points_to_page_position(double{size->length} - double{size->bottom});
  if (settings.bottom_margin < settings.top_margin) settings.top_margin = 0;
  return settings;
}

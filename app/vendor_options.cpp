/*
 * Holds the constant table of the app's own print options and answers questions from it: whether a
 * head offers an option, whether a text is a legal value, and which integer it stands for. Values
 * pass through valid_vendor_value first, because vendor_integer converts without checking. The
 * label strings are built from the same table, so a new row reaches them with no further code.
 */
#include "vendor_options.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Keywords and labels pair up by index, and only the keyword list is tested for its end, so both
// lists need the same length and order.
const char* const quality_keywords[] = {"printer-default", "standard", "high-speed", nullptr};
const char* const quality_labels[] = {"Printer's own setting", "Standard", "High speed", nullptr};
const char* const direction_keywords[] = {"printer-default", "bidirectional", "unidirectional", nullptr};
const char* const direction_labels[] = {"Printer's own setting", "Both directions", "One direction", nullptr};

}  // namespace

// Rows follow the order of vendor_option_index. A missing row would leave a zeroed entry whose
// null name vendor_strings would read.
const vendor_option vendor_options[vendor_option_count] = {
    {"dmpr-print-quality", "Print Quality Command", VENDOR_KEYWORD, quality_keywords, quality_labels, 0, 0,
     "printer-default", true, false},
    {"dmpr-print-direction", "Print Direction", VENDOR_KEYWORD, direction_keywords, direction_labels, 0, 0,
     "printer-default", false, false},
    {"dmpr-high-speed-graphics", "High-Speed Graphics", VENDOR_BOOLEAN, nullptr, nullptr, 0, 0, "false", false,
     true},
    {"dmpr-page-format", "Send Top and Bottom Margins", VENDOR_BOOLEAN, nullptr, nullptr, 0, 0, "true", false,
     false},
    {"dmpr-exit-packet-mode", "Leave Packet Mode First", VENDOR_BOOLEAN, nullptr, nullptr, 0, 0, "false", false,
     false},
    {"dmpr-vertical-offset", "Vertical Offset (1/100 mm, down)", VENDOR_RANGE, nullptr, nullptr,
     -max_form_offset_hmm, max_form_offset_hmm, "0", false, false},
    {"dmpr-horizontal-offset", "Horizontal Offset (1/100 mm, right)", VENDOR_RANGE, nullptr, nullptr,
     -max_form_offset_hmm, max_form_offset_hmm, "0", false, false},
};

bool head_offers(const head_description& head, const vendor_option& option) {
  // A need that is not set passes for every head; an option with both set would require both
  // abilities.
  return (!option.needs_quality_command || head.quality_command) &&
         (!option.needs_high_speed || head.high_speed_graphics);
}

bool valid_vendor_value(const vendor_option& option, const char* value) {
  if (value == nullptr) return false;
  switch (option.kind) {
    case VENDOR_KEYWORD:
      for (const char* const* keyword = option.keywords; *keyword != nullptr; ++keyword)
        if (strcmp(*keyword, value) == 0) return true;
      return false;
    case VENDOR_BOOLEAN: return strcmp(value, "true") == 0 || strcmp(value, "false") == 0;
    case VENDOR_RANGE: {
      // strtol would leave end at the terminator of an empty text, which would then pass as 0.
      if (*value == '\0') return false;
      char* end = nullptr;
      // strtol reports overflow through errno but does not clear it on success, so an old error
      // would reject a good number.
      errno = 0;
      const long number = strtol(value, &end, 10);
      return errno == 0 && *end == '\0' && number >= option.min && number <= option.max;
    }
  }
  return false;
}

int vendor_integer(const vendor_option& option, const char* value) {
  if (option.kind == VENDOR_BOOLEAN) return strcmp(value, "true") == 0 ? 1 : 0;
  return static_cast<int>(strtol(value, nullptr, 10));
}

const char* vendor_strings() {
  // Built once and never destroyed: PAPPL reads it from its threads for as
  // long as the process runs, even while it exits.
  static const std::string* const table = new std::string([] {
    std::string text;
    for (const vendor_option& option : vendor_options) {
      text += "\"" + std::string(option.name) + "\" = \"" + option.label + "\";\n";
      // Keyword options add a line per value, such as "dmpr-print-direction.bidirectional" = "Both
      // directions";
      if (option.kind != VENDOR_KEYWORD) continue;
      for (int i = 0; option.keywords[i] != nullptr; ++i)
        text += "\"" + std::string(option.name) + "." + option.keywords[i] + "\" = \"" + option.keyword_labels[i] +
                "\";\n";
    }
    return text;
  }());
  return table->c_str();
}

#include "settings/option_table.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "job_context.h"
#include "output/channel.h"
#include "output/printer_commands.h"
#include "settings/ppd_settings.h"

const char option_keywords[option_count][PPD_MAX_NAME] = {
    "PageSize",    // paper length and imageable area
    "Resolution",  // checked only: the raster header carries the resolution
    "DMQuality",   // print quality and direction
    "DMTopMP",     // "Driver": the filter sends the page format
    "DMPackMode",  // optional; "Auto": send the exit-packet-mode command
    "DMSpeed",     // optional; "DmspdHigh": high-speed bit-image modes
    "DMVShift",    // optional; print offset down, in millimetres
    "DMHShift",    // optional; print offset to the right, in millimetres
};

namespace {

// Keywords a PPD may lack; their entries then stay without a choice.
bool is_optional(const char* keyword) {
  for (int index : {OPTION_PACK_MODE, OPTION_SPEED, OPTION_VERTICAL_SHIFT, OPTION_HORIZONTAL_SHIFT})
    if (strcmp(keyword, option_keywords[index]) == 0) return true;
  return false;
}

// The first job option named keyword, or nullptr.
const cups_option_t* find_job_option(const char* keyword, int count, const cups_option_t* options) {
  for (int i = 0; i < count; ++i)
    if (options[i].name != nullptr && strcmp(options[i].name, keyword) == 0) return &options[i];
  return nullptr;
}

// A text from the job or the PPD as it may be echoed in a message: a copy
// with every control character (below 0x20, and 0x7F) replaced by '?', so
// that a line break cannot end the message and start a line the scheduler
// reads as one of its own (PPD:, ATTR:, STATE:). nullptr when memory is
// exhausted; the caller releases the copy.
char* printable_copy(const char* text) {
  if (text == nullptr) text = "";
  size_t length = strlen(text);
  char* copy = static_cast<char*>(allocate(length + 1));
  if (copy == nullptr) return nullptr;
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    copy[i] = c < 0x20 || c == 0x7F ? '?' : text[i];
  }
  copy[length] = '\0';
  return copy;
}

// What a message shows for a printable copy: the copy, or "?" without one.
const char* shown(const char* copy) { return copy != nullptr ? copy : "?"; }

// The choice libcups matches every "Custom.WxH[unit]" text to.
constexpr char custom_choice[] = "Custom";
constexpr char custom_size_prefix[] = "Custom.";  // then "WxH" and a unit: pt (or none), in, ft, cm, mm, m

// The text the PageSize choice "Custom" was chosen with, at the level that
// chose it: the job option's value; else the marked choice's name, whose
// size record libcups filled in when it marked the size; else the PPD's
// default ("*DefaultPageSize: Custom.612x1008"), which libcups matches to
// "Custom". The option's defchoice keeps only its first 40 characters (a
// long "Custom.612.0x1008.0in" would lose its unit and be read in points),
// so the whole text comes from the DefaultPageSize attribute.
const char* custom_size_text(ppd_file_t* ppd, int option_count_given, const cups_option_t* options) {
  const char* keyword = option_keywords[OPTION_PAGE_SIZE];
  const cups_option_t* job_option =
      options != nullptr ? find_job_option(keyword, option_count_given, options) : nullptr;
  if (job_option != nullptr && job_option->value != nullptr) return job_option->value;
  const ppd_choice_t* marked = ppdFindMarkedChoice(ppd, keyword);
  if (marked != nullptr) return marked->choice;
  const ppd_attr_t* default_size = ppdFindAttr(ppd, "DefaultPageSize", nullptr);
  if (default_size != nullptr && default_size->value != nullptr) return default_size->value;
  const ppd_option_t* option = ppdFindOption(ppd, keyword);
  return option != nullptr ? option->defchoice : custom_choice;
}

// Whether a custom size lies within the PPD's *ParamCustomPageSize width
// and height ranges (points, ends included). libcups does not hold a
// requested size to them; a size that is not a number lies outside.
bool within_custom_range(const ppd_file_t* ppd, const ppd_size_t& size) {
  return size.width >= ppd->custom_min[0] && size.width <= ppd->custom_max[0] &&
         size.length >= ppd->custom_min[1] && size.length <= ppd->custom_max[1];
}

// The page length the set-up announces for size, in printer units (1/360
// inch), converted exactly as the set-up converts it; UINT32_MAX for a
// length whose 1/3600 inch the set-up's 32 bits cannot hold.
uint32_t page_length_units(const ppd_size_t& size) {
  if (double{size.length} * points_to_page_units > UINT32_MAX) return UINT32_MAX;
  return convert_units(page_length_position(&size), page_size_unit_per_inch, printer_unit_per_inch);
}

}  // namespace

int get_ppd_choice(const job_context* job, ppd_file_t* ppd, option_table* table) {
  for (option_entry& entry : table->entries) {
    ppd_choice_t* marked = ppdFindMarkedChoice(ppd, entry.keyword);
    if (marked != nullptr) {
      entry.choice = marked;
      continue;
    }
    ppd_option_t* option = ppdFindOption(ppd, entry.keyword);
    if (option != nullptr) {
      entry.choice = ppdFindChoice(option, option->defchoice);
      if (entry.choice == nullptr) {
        char* value = printable_copy(option->defchoice);
        LOG_MESSAGE(job, "get_ppd_choice", MESSAGE_ERROR, "PPD file option value (%s) error.\n", shown(value));
        release(value);
        return RESULT_REFUSED;
      }
    } else if (!is_optional(entry.keyword)) {
      char* key = printable_copy(entry.keyword);
      LOG_MESSAGE(job, "get_ppd_choice", MESSAGE_ERROR, "PPD file option key (%s) error.\n", shown(key));
      release(key);
      return RESULT_REFUSED;
    }
  }
  return RESULT_OK;
}

int overwrite_option_by_commandline_choice(const job_context* job, ppd_file_t* ppd, option_table* table,
                                           int option_count_given, cups_option_t* options) {
  if (option_count_given == 0) return RESULT_OK;
  if (options == nullptr) return RESULT_EINVAL;
  for (option_entry& entry : table->entries) {
    const cups_option_t* job_option = find_job_option(entry.keyword, option_count_given, options);
    if (job_option == nullptr || job_option->value == nullptr) continue;
    ppd_option_t* option = ppdFindOption(ppd, entry.keyword);
    if (option == nullptr) {
      char* key = printable_copy(entry.keyword);
      LOG_MESSAGE(job, "overwrite_option_by_commandline_choice", MESSAGE_ERROR, "option key (%s) error.\n", shown(key));
      release(key);
      return RESULT_REFUSED;
    }
    ppd_choice_t* choice = ppdFindChoice(option, job_option->value);
    if (choice == nullptr) {
      char* key = printable_copy(entry.keyword);
      char* value = printable_copy(job_option->value);
      LOG_MESSAGE(job, "overwrite_option_by_commandline_choice", MESSAGE_ERROR,
                  "option key (%s) value (%s) error.\n", shown(key), shown(value));
      release(value);
      release(key);
      return RESULT_REFUSED;
    }
    entry.choice = choice;
  }
  return RESULT_OK;
}

const char* find_choice_name(const char* keyword, int count, const option_table* table) {
  if (keyword == nullptr || table == nullptr || count < 1) return nullptr;
  if (count > option_count) count = option_count;
  for (int i = 0; i < count; ++i) {
    const option_entry& entry = table->entries[i];
    if (entry.keyword != nullptr && strcmp(entry.keyword, keyword) == 0)
      return entry.choice != nullptr ? entry.choice->choice : nullptr;
  }
  return nullptr;
}

ppd_size_t* find_page_size(ppd_file_t* ppd, const option_table* table, int option_count_given,
                           cups_option_t* options) {
  const char* name = table->entries[OPTION_PAGE_SIZE].choice->choice;
  // libcups matches "Custom.WxH" to the choice "Custom", whose size record
  // has no dimensions until it is asked for with the requested ones.
  bool custom = strcmp(name, custom_choice) == 0;
  if (custom) {
    const char* text = custom_size_text(ppd, option_count_given, options);
    if (strncmp(text, custom_size_prefix, sizeof custom_size_prefix - 1) == 0) name = text;
  }
  // libcups gives every PageSize choice a size record, one without any
  // dimensions when the PPD has no paper dimension for it (and for "Custom"
  // without a requested size): such a page has no length to announce.
  ppd_size_t* size = ppdPageSize(ppd, name);
  if (size == nullptr || !(size->length > 0)) return nullptr;
  // A requested size must be one the PPD says the printer takes.
  if (custom && ppd->variable_sizes && !within_custom_range(ppd, *size)) return nullptr;
  // ESC ( C holds the page length in two bytes; a longer page would be
  // announced with its low 16 bits, as a much shorter one.
  if (page_length_units(*size) > max_page_length) return nullptr;
  return size;
}

void release_option_table(option_table* table) { release(table); }

int resolve_printer_options(const job_context* job, int option_count_given, cups_option_t* options,
                            option_table** table_out, ppd_size_t** size_out) {
  option_table* table = static_cast<option_table*>(allocate(sizeof(option_table)));
  if (table == nullptr) {
    int error = errno;
    LOG_MESSAGE(job, "start_job", MESSAGE_ERROR, ": %s\n", strerror(error));
    return error;
  }
  for (int i = 0; i < option_count; ++i) table->entries[i] = option_entry{option_keywords[i], nullptr};

  int result = get_ppd_choice(job, job->ppd, table);
  if (result == RESULT_OK)
    result = overwrite_option_by_commandline_choice(job, job->ppd, table, option_count_given, options);
  ppd_size_t* size = nullptr;
  if (result == RESULT_OK) {
    size = find_page_size(job->ppd, table, option_count_given, options);
    if (size == nullptr) {
      LOG_MESSAGE(job, "start_job", MESSAGE_ERROR, "PAGESIZE ERROR.\n");
      result = RESULT_REFUSED;
    }
  }
  if (result != RESULT_OK) {
    release_option_table(table);
    return result;
  }
  *table_out = table;
  *size_out = size;
  return RESULT_OK;
}

// The printer options: the settings the filter takes from the PPD, each of
// which a job option of the same name may override.
#pragma once

#include <cups/cups.h>
#include <cups/ppd.h>

struct job_context;

// Number of entries in the option table; every lookup passes it.
constexpr int option_count = 8;

// The keywords, in the order of resolution and of error reporting.
extern const char option_keywords[option_count][PPD_MAX_NAME];

// Index of each keyword in the table.
enum option_index { OPTION_PAGE_SIZE, OPTION_RESOLUTION, OPTION_QUALITY, OPTION_TOP_MARGIN,
                    OPTION_PACK_MODE, OPTION_SPEED, OPTION_VERTICAL_SHIFT, OPTION_HORIZONTAL_SHIFT };

// One setting: its keyword and the chosen choice of the open PPD (nullptr
// only for an optional keyword the PPD does not have).
struct option_entry {
  const char* keyword;
  ppd_choice_t* choice;
};

struct option_table {
  option_entry entries[option_count];
};

// Builds and resolves the option table and page size of the job's PPD (at
// job start, after the model check) and hands them to *table and *size; the
// job itself is only read (its PPD, and its log for the messages). Returns
// 0; 12 when the table cannot be allocated; -1 or 22 when an option or the
// page size cannot be resolved, the table then already released.
int resolve_printer_options(const job_context* job, int option_count_given, cups_option_t* options,
                            option_table** table, ppd_size_t** size);

// Gives each entry the PPD's marked choice, else its default choice. Returns
// 0, or -1 at the first keyword that cannot be resolved (reported in the
// job's log; the echoed text with its control characters as '?', as in
// every message here).
int get_ppd_choice(const job_context* job, ppd_file_t* ppd, option_table* table);

// Lets the job's options replace the entries' choices. Returns 0; -1 for a
// job option the PPD cannot satisfy (reported in the job's log); 22 when
// options are counted but none are given.
int overwrite_option_by_commandline_choice(const job_context* job, ppd_file_t* ppd, option_table* table,
                                           int option_count_given, cups_option_t* options);

// The chosen choice's name for keyword among the first count entries, or
// nullptr (keyword not there, entry without a choice, no table).
const char* find_choice_name(const char* keyword, int count, const option_table* table);

// The page size of the chosen PageSize choice. For the choice "Custom" the
// size is the one asked for ("Custom.WxH[unit]") by the level that chose it:
// the job option, the marked choice or the PPD's default. nullptr when the
// PPD has no size for it or only one without a length, for a custom size
// outside the PPD's custom width and height ranges, and for a page longer
// than the page length command holds (65535/360 inch, about 182 inches).
ppd_size_t* find_page_size(ppd_file_t* ppd, const option_table* table, int option_count_given,
                           cups_option_t* options);

// Gives the table back.
void release_option_table(option_table* table);

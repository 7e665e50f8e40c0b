// The option table's own steps on real PPD files opened with libcups: what
// libcups has marked when a PPD is just opened, the marked level of the
// choice precedence (for the page size too), the override step's argument
// check, and the lookup later stages read the table through.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include <cups/cups.h>
#include <cups/ppd.h>

#include "support/filter_runner.h"
#include "support/ppd_writer.h"
#include "support/stderr_capture.h"
#include "settings/option_table.h"
#include "support/test_job.h"

namespace {

// The job whose log the option table's messages go to: standard error.
const job_context log_job = test_job();

// A PPD written from the description and opened the way the filter opens it.
ppd_file_t* open_ppd(const test_ppd& description) {
  return ppdOpenFile(write_ppd_file(description).c_str());
}

// A table with every keyword set and no choice, as the build starts it.
option_table empty_table() {
  option_table table{};
  for (int i = 0; i < option_count; ++i) table.entries[i] = option_entry{option_keywords[i], nullptr};
  return table;
}

// The choice name of table entry index, or "(none)".
std::string chosen(const option_table& table, option_index index) {
  const ppd_choice_t* choice = table.entries[index].choice;
  return choice != nullptr ? choice->choice : "(none)";
}


// libcups marks nothing when it opens a PPD: ppdFindMarkedChoice finds no
// choice for any keyword until something marks one (here ppdMarkDefaults,
// which the filter never calls), so the filter's choices come from job
// options and defaults only.
TEST(libcups_at_open, marks_no_choice) {
  test_ppd description = standard_ppd();
  description.custom_size.enabled = true;
  ppd_file_t* ppd = open_ppd(description);
  ASSERT_NE(nullptr, ppd);
  EXPECT_EQ(0, cupsArrayCount(ppd->marked));
  for (const char* keyword : option_keywords) {
    const ppd_choice_t* marked = ppdFindMarkedChoice(ppd, keyword);
    EXPECT_EQ(nullptr, marked) << keyword << " is marked as " << marked->choice;
  }

  ppdMarkDefaults(ppd);  // the lookup does find marks once there are some
  const ppd_choice_t* quality = ppdFindMarkedChoice(ppd, "DMQuality");
  ASSERT_NE(nullptr, quality);
  EXPECT_STREQ("Default", quality->choice);
  ppdClose(ppd);
}

// The precedence job option > marked choice > default choice, level by
// level on one opened PPD (DMQuality default "Default").
TEST(option_precedence, marked_choice_wins_over_default_and_job_option_over_both) {
  ppd_file_t* ppd = open_ppd(standard_ppd());
  ASSERT_NE(nullptr, ppd);

  option_table table = empty_table();
  ASSERT_EQ(0, get_ppd_choice(&log_job, ppd, &table));
  EXPECT_EQ("Default", chosen(table, OPTION_QUALITY)) << "nothing marked: the default";

  ASSERT_EQ(0, ppdMarkOption(ppd, "DMQuality", "Std"));
  table = empty_table();
  ASSERT_EQ(0, get_ppd_choice(&log_job, ppd, &table));
  EXPECT_EQ("Std", chosen(table, OPTION_QUALITY)) << "the marked choice over the default";

  cups_option_t* options = nullptr;
  int count = cupsParseOptions("DMQuality=HSUniOn", 0, &options);
  ASSERT_EQ(0, overwrite_option_by_commandline_choice(&log_job, ppd, &table, count, options));
  EXPECT_EQ("HSUniOn", chosen(table, OPTION_QUALITY)) << "the job option over the marked choice";
  EXPECT_EQ("Driver", chosen(table, OPTION_TOP_MARGIN)) << "entries without a job option keep theirs";
  cupsFreeOptions(count, options);
  ppdClose(ppd);
}

// A marked choice is taken before the default is looked at, so a default
// that names no choice does not matter then.
TEST(option_precedence, marked_choice_stands_in_for_a_broken_default) {
  test_ppd description = standard_ppd();
  set_default(description, "DMTopMP", "Nowhere");
  ppd_file_t* ppd = open_ppd(description);
  ASSERT_NE(nullptr, ppd);
  ASSERT_EQ(0, ppdMarkOption(ppd, "DMTopMP", "Printer"));
  option_table table = empty_table();
  EXPECT_EQ(0, get_ppd_choice(&log_job, ppd, &table));
  EXPECT_EQ("Printer", chosen(table, OPTION_TOP_MARGIN));
  ppdClose(ppd);
}

// Job options counted but not given: 22 and no message; counted 0: nothing
// to do, whatever the array.
TEST(option_override, count_without_array_is_an_invalid_argument) {
  ppd_file_t* ppd = open_ppd(standard_ppd());
  ASSERT_NE(nullptr, ppd);
  option_table table = empty_table();
  ASSERT_EQ(0, get_ppd_choice(&log_job, ppd, &table));

  stderr_capture messages;
  EXPECT_EQ(22, overwrite_option_by_commandline_choice(&log_job, ppd, &table, 2, nullptr));
  EXPECT_EQ(0, overwrite_option_by_commandline_choice(&log_job, ppd, &table, 0, nullptr));
  EXPECT_EQ("", messages.text());
  EXPECT_EQ("Default", chosen(table, OPTION_QUALITY));
  ppdClose(ppd);
}

// The keyword messages echo the table's keyword the same way as values:
// control characters as '?', one line each.
TEST(option_messages, keywords_are_echoed_without_control_characters) {
  ppd_file_t* ppd = open_ppd(standard_ppd());
  ASSERT_NE(nullptr, ppd);
  const char* keyword = "DMTopMP\nSTATE: +x";
  option_table table = empty_table();
  table.entries[OPTION_TOP_MARGIN].keyword = keyword;
  {
    stderr_capture messages;
    EXPECT_EQ(-1, get_ppd_choice(&log_job, ppd, &table));
    EXPECT_EQ("ERROR: PPD file option key (DMTopMP?STATE: +x) error.\n", messages.text());
  }
  cups_option_t option{const_cast<char*>(keyword), const_cast<char*>("Driver")};
  stderr_capture messages;
  EXPECT_EQ(-1, overwrite_option_by_commandline_choice(&log_job, ppd, &table, 1, &option));
  EXPECT_EQ("ERROR: option key (DMTopMP?STATE: +x) error.\n", messages.text());
  ppdClose(ppd);
}

struct marked_size_case {
  const char* marked;  // the size ppdMarkOption marks
  double length_pt;    // the page length find_page_size must give; 0: refused
};

// A custom size marked in the PPD is the page size, in every unit libcups
// reads: the choice is "Custom" and its size record holds the marked size,
// over the PPD's default custom size. Marked sizes beyond the PPD's custom
// range or the page length command are refused like any other.
TEST(find_page_size, a_marked_custom_size_is_the_page_size) {
  test_ppd description = standard_ppd();
  description.custom_size.enabled = true;
  description.custom_size.max_length_pt = 13104;
  set_default(description, "PageSize", "Custom.612x864");
  const marked_size_case cases[] = {
      {"Custom.612x1008", 1008},     {"Custom.612x1008pt", 1008},        {"Custom.8.5x14in", 1008},
      {"Custom.21.59x35.56cm", 1008}, {"Custom.215.9x355.6mm", 1008},      {"Custom.1080x13104", 13104},
      {"Custom.1x1", 0},             {"Custom.612x13105", 0},            {"Custom.1081x792", 0},
  };
  for (const marked_size_case& c : cases) {
    SCOPED_TRACE(c.marked);
    ppd_file_t* ppd = open_ppd(description);
    ASSERT_NE(nullptr, ppd);
    ASSERT_EQ(0, ppdMarkOption(ppd, "PageSize", c.marked));
    option_table table = empty_table();
    ASSERT_EQ(0, get_ppd_choice(&log_job, ppd, &table));
    EXPECT_EQ("Custom", chosen(table, OPTION_PAGE_SIZE));
    const ppd_size_t* size = find_page_size(ppd, &table, 0, nullptr);
    if (c.length_pt == 0) {
      EXPECT_EQ(nullptr, size) << size->width << " x " << size->length;
    } else if (size == nullptr) {
      ADD_FAILURE() << "no page size";
    } else {
      EXPECT_NEAR(c.length_pt, size->length, 0.01);
    }
    ppdClose(ppd);
  }
}

// A job option's custom size replaces a marked one.
TEST(find_page_size, job_option_custom_size_wins_over_the_marked_one) {
  test_ppd description = standard_ppd();
  description.custom_size.enabled = true;
  ppd_file_t* ppd = open_ppd(description);
  ASSERT_NE(nullptr, ppd);
  ASSERT_EQ(0, ppdMarkOption(ppd, "PageSize", "Custom.612x1008"));
  option_table table = empty_table();
  ASSERT_EQ(0, get_ppd_choice(&log_job, ppd, &table));
  cups_option_t* options = nullptr;
  int count = cupsParseOptions("PageSize=Custom.8.5x12in", 0, &options);
  ASSERT_EQ(0, overwrite_option_by_commandline_choice(&log_job, ppd, &table, count, options));
  const ppd_size_t* size = find_page_size(ppd, &table, count, options);
  ASSERT_NE(nullptr, size);
  EXPECT_EQ(864, size->length);
  cupsFreeOptions(count, options);
  ppdClose(ppd);
}

struct lookup_case {
  const char* name;
  const char* keyword;
  int count;
  bool with_table;
  const char* expected;  // nullptr: nothing
};

// find_choice_name on a table resolved from a PPD without DMSpeed.
TEST(find_choice_name, gives_the_chosen_name_or_nothing) {
  test_ppd description = standard_ppd();
  remove_option(description, "DMSpeed");
  ppd_file_t* ppd = open_ppd(description);
  ASSERT_NE(nullptr, ppd);
  option_table table = empty_table();
  ASSERT_EQ(0, get_ppd_choice(&log_job, ppd, &table));

  const lookup_case cases[] = {
      {"a keyword of the table", "DMQuality", option_count, true, "Default"},
      {"a keyword outside the table", "DMVShift", option_count, true, nullptr},
      {"a keyword in another case", "dmquality", option_count, true, nullptr},
      {"count 0", "DMQuality", 0, true, nullptr},
      {"count below the keyword's entry", "DMQuality", OPTION_QUALITY, true, nullptr},
      {"absent table", "DMQuality", option_count, false, nullptr},
      {"absent keyword", nullptr, option_count, true, nullptr},
      {"entry without a choice", "DMSpeed", option_count, true, nullptr},
  };
  for (const lookup_case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* name = find_choice_name(c.keyword, c.count, c.with_table ? &table : nullptr);
    if (c.expected == nullptr)
      EXPECT_EQ(nullptr, name) << name;
    else
      EXPECT_STREQ(c.expected, name);
  }
  ppdClose(ppd);
}

// The first entry with the keyword decides, also when it has no choice.
TEST(find_choice_name, first_matching_entry_decides) {
  ppd_choice_t high{};
  std::snprintf(high.choice, sizeof high.choice, "%s", "DmspdHigh");
  option_table table = empty_table();
  table.entries[OPTION_PACK_MODE] = option_entry{"DMSpeed", nullptr};
  table.entries[OPTION_SPEED] = option_entry{"DMSpeed", &high};
  EXPECT_EQ(nullptr, find_choice_name("DMSpeed", option_count, &table));
}

}  // namespace

// The printer options as the whole filter resolves them at job start: which
// PPDs and job options start a job, which refuse it and with what messages,
// which choice wins, and the page size the set-up then announces.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/byte_compare.h"
#include "support/filter_runner.h"
#include "support/job_runs.h"
#include "support/ppd_writer.h"
#include "support/printer_bytes.h"
#include "support/raster_writer.h"

namespace {

// One blank first page at the PPD's default 180 dpi: the set-up goes out and
// nothing is printed on the page itself.
std::vector<test_page> one_blank_page() { return {blank_page(64, 24)}; }

// The quality and direction commands of the set-up: the bytes between the
// pitch command (the stream starts ESC @, CR, ESC P) and the unit command.
std::string quality_segment(const std::string& out) {
  const std::string start = setup_start();
  const std::string unit = unit_1_360_inch();
  if (out.compare(0, start.size(), start) != 0) return "<no set-up at the start: " + hex(out) + ">";
  std::size_t end = out.find(unit, start.size());
  if (end == std::string::npos) return "<no unit command: " + hex(out) + ">";
  return out.substr(start.size(), end - start.size());
}

// A PageSize choice that has no paper dimension or imageable area.
void add_size_without_record(test_ppd& ppd) {
  set_option(ppd, {"PageSize", ppd.page_size_default, {{"Odd", ""}}});
}

struct refusal_case {
  const char* name;
  ppd_edit edit;
  const char* options;
  std::vector<std::string> messages;  // every stderr line, in order
};

// Starts that fail: the option or page size message, then the start-failure
// message, exit status 255 (result -1), and nothing for the printer.
TEST(job_start, refuses_unusable_options_with_their_messages) {
  const std::string start_failed = "DEBUG: Can not start job. [-1]";
  const refusal_case cases[] = {
      {"PageSize missing", [](test_ppd& p) { remove_option(p, "PageSize"); }, "",
       {"ERROR: PPD file option key (PageSize) error."}},
      {"Resolution missing", [](test_ppd& p) { remove_option(p, "Resolution"); }, "",
       {"ERROR: PPD file option key (Resolution) error."}},
      {"DMQuality missing", [](test_ppd& p) { remove_option(p, "DMQuality"); }, "",
       {"ERROR: PPD file option key (DMQuality) error."}},
      {"DMTopMP missing", [](test_ppd& p) { remove_option(p, "DMTopMP"); }, "",
       {"ERROR: PPD file option key (DMTopMP) error."}},
      {"two missing: only the first in table order is reported",
       [](test_ppd& p) {
         remove_option(p, "DMTopMP");
         remove_option(p, "Resolution");
       },
       "", {"ERROR: PPD file option key (Resolution) error."}},
      {"a job option cannot stand in for a missing keyword",
       [](test_ppd& p) { remove_option(p, "DMQuality"); }, "DMQuality=Std",
       {"ERROR: PPD file option key (DMQuality) error."}},
      {"DMTopMP default names no choice", [](test_ppd& p) { set_default(p, "DMTopMP", "Nowhere"); }, "",
       {"ERROR: PPD file option value (Nowhere) error."}},
      {"an optional keyword's default must name a choice too",
       [](test_ppd& p) { set_default(p, "DMSpeed", "Turbo"); }, "",
       {"ERROR: PPD file option value (Turbo) error."}},
      {"a broken default fails before job options are looked at",
       [](test_ppd& p) { set_default(p, "DMTopMP", "Nowhere"); }, "DMTopMP=Printer",
       {"ERROR: PPD file option value (Nowhere) error."}},
      {"job option for an optional keyword the PPD lacks",
       [](test_ppd& p) { remove_option(p, "DMSpeed"); }, "DMSpeed=DmspdHigh",
       {"ERROR: option key (DMSpeed) error."}},
      {"job option value that is no choice", no_edit, "DMQuality=Fancy",
       {"ERROR: option key (DMQuality) value (Fancy) error."}},
      {"custom size asked of a PPD without custom sizes", no_edit, "PageSize=Custom.612x864",
       {"ERROR: option key (PageSize) value (Custom.612x864) error."}},
      {"custom size whose dimensions do not read", [](test_ppd& p) { p.custom_size.enabled = true; },
       "PageSize=Custom.abc", {"ERROR: PAGESIZE ERROR."}},
      {"the custom choice without a requested size", [](test_ppd& p) { p.custom_size.enabled = true; },
       "PageSize=Custom", {"ERROR: PAGESIZE ERROR."}},
      {"custom size spelled custom. (libcups gives it no size)",
       [](test_ppd& p) { p.custom_size.enabled = true; }, "PageSize=custom.612x864",
       {"ERROR: PAGESIZE ERROR."}},
      {"PageSize choice without paper dimension or imageable area", add_size_without_record, "PageSize=Odd",
       {"ERROR: PAGESIZE ERROR."}},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.name);
    filter_run run = run_job(c.edit, c.options, {});
    std::vector<std::string> expected = c.messages;
    expected.push_back(start_failed);
    EXPECT_EQ(255, run.exit_status) << describe(run);
    EXPECT_EQ(expected, run.err_lines);
    EXPECT_EQ("", hex(run.out));
  }
}

struct echo_case {
  const char* name;
  ppd_edit edit;
  std::string options;
  std::string message;  // the one ERROR line
};

// A value the filter echoes comes from the job or the PPD: each control
// character in it shows as '?', so a line break cannot end the message and
// start a line the scheduler would read as its own (STATE:, PPD:, ATTR:).
// The job is refused as before, with exactly two lines.
TEST(job_start, echoed_values_keep_their_message_on_one_line) {
  const echo_case cases[] = {
      {"job option value with a line break", no_edit, "DMQuality='Fancy\nSTATE: +x'",
       "ERROR: option key (DMQuality) value (Fancy?STATE: +x) error."},
      {"job option value with CR LF and a scheduler keyword", no_edit,
       "DMQuality='Fancy\r\nPPD: DefaultDMSpeed=DmspdHigh'",
       "ERROR: option key (DMQuality) value (Fancy??PPD: DefaultDMSpeed=DmspdHigh) error."},
      {"job option value with tab, ESC and DEL", no_edit, "PageSize='A\t4\x1b[2J\x7f'",
       "ERROR: option key (PageSize) value (A?4?[2J?) error."},
      {"PPD default with control bytes", [](test_ppd& p) { set_default(p, "DMTopMP", "No\x1b" "wh\x01" "ere"); }, "",
       "ERROR: PPD file option value (No?wh?ere) error."},
  };
  for (const echo_case& c : cases) {
    SCOPED_TRACE(c.name);
    filter_run run = run_job(c.edit, c.options, {});
    EXPECT_EQ(255, run.exit_status) << describe(run);
    EXPECT_EQ((std::vector<std::string>{c.message, "DEBUG: Can not start job. [-1]"}), run.err_lines);
    EXPECT_EQ("", hex(run.out));
  }
}

struct accepted_case {
  const char* name;
  ppd_edit edit;
  const char* options;
};

// Starts that succeed: a page-less job then ends with the printer reset and
// "No pages found!".
TEST(job_start, accepts_what_it_can_use_and_ignores_the_rest) {
  const accepted_case cases[] = {
      {"standard PPD, no job options", no_edit, ""},
      {"optional DMPackMode and DMSpeed missing",
       [](test_ppd& p) {
         remove_option(p, "DMPackMode");
         remove_option(p, "DMSpeed");
       },
       ""},
      {"job option names differing only in case, and unrelated options, are not looked at", no_edit,
       "pagesize=Bogus dmquality=Fancy DMspeed=Turbo media=Plain Foo=Bar"},
      {"a job option value differing from a choice only in case is taken (libcups matches choices ignoring case)",
       no_edit, "DMQuality=hsunion PageSize=a4"},
  };
  for (const accepted_case& c : cases) {
    SCOPED_TRACE(c.name);
    filter_run run = run_job(c.edit, c.options, {});
    EXPECT_EQ(0, run.exit_status) << describe(run);
    EXPECT_EQ(std::vector<std::string>{"ERROR: No pages found!"}, run.err_lines);
    EXPECT_TRUE(same_bytes(job_end(), run.out));
  }
}

struct precedence_case {
  const char* name;
  const char* quality_default;
  const char* options;
  std::string quality_commands;  // FS x n and ESC U n as the set-up sends them
};

// The DMQuality choice the first page's set-up acts on: the PPD's default
// unless a job option names another. (The filter marks nothing in the PPD
// and libcups marks nothing when it opens one, so the marked level cannot
// be reached through the filter; option_table_tests shows it.)
TEST(job_start, job_option_wins_over_the_default_choice) {
  const std::string std_both_ways = quality(0) + direction(0);
  const std::string high_speed_one_way = quality(1) + direction(1);
  const precedence_case cases[] = {
      {"the default decides without a job option", "Std", "", std_both_ways},
      {"a job option wins over the default", "Std", "DMQuality=HSUniOn", high_speed_one_way},
      {"a job option in another case picks the PPD's own choice and name", "Std", "DMQuality=hsunion",
       high_speed_one_way},
      {"the default decides against an unrelated job option", "HSUniOn", "DMTopMP=Driver", high_speed_one_way},
  };
  for (const precedence_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string quality_default = c.quality_default;
    filter_run run = run_job([&](test_ppd& p) { set_default(p, "DMQuality", quality_default); }, c.options,
                             one_blank_page());
    EXPECT_EQ(0, run.exit_status) << describe(run);
    EXPECT_EQ(hex(c.quality_commands), hex(quality_segment(run.out)));
  }
}

struct page_size_case {
  const char* name;
  const char* options;
  std::string length_and_format;  // ESC ( C and ESC ( c with their parameters
};

// The page size the set-up announces for the chosen size, custom sizes
// included: the requested length, with the PPD's custom margins (top and
// bottom 36 points) as the page format.
TEST(job_start, page_size_reaches_the_set_up) {
  const page_size_case cases[] = {
      {"default Letter: 792 points", "", page_length(3960) + page_format(180, 3780)},
      {"PageSize=FanFoldGerman: 864 points", "PageSize=FanFoldGerman", page_length(4320) + page_format(180, 4140)},
      {"custom size in points", "PageSize=Custom.612x864", page_length(4320) + page_format(180, 4140)},
      {"custom size in inches", "PageSize=Custom.8.5x12in", page_length(4320) + page_format(180, 4140)},
      // 297 mm is 841.8898 points: 42094 in 1/3600 inch, sent as 4209;
      // the bottom margin lies 805.8898 points from the top: 4029.
      {"custom size in millimetres", "PageSize=Custom.210x297mm", page_length(4209) + page_format(180, 4029)},
  };
  for (const page_size_case& c : cases) {
    SCOPED_TRACE(c.name);
    filter_run run = run_job([](test_ppd& p) { p.custom_size.enabled = true; }, c.options, one_blank_page());
    EXPECT_EQ(0, run.exit_status) << describe(run);
    EXPECT_NE(std::string::npos, run.out.find(c.length_and_format))
        << "expected " << hex(c.length_and_format) << "\nin " << hex(run.out);
  }
}

}  // namespace

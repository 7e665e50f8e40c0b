// The page size through the whole filter: a custom size chosen by the
// queue's default as by a job option, in every unit libcups reads, and the
// sizes the printer cannot take (outside the PPD's custom ranges, longer
// than the page length command holds), which refuse the job at its start.
#include <gtest/gtest.h>

#include <optional>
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

// The page-length and page-format commands of a stream (the 16 bytes from
// ESC ( C on), or a note saying there are none.
std::string page_commands(const std::string& out) {
  std::size_t start = out.find(page_length_command());
  if (start == std::string::npos) return "<no page length command>";
  return out.substr(start, 16);
}

// The standard PPD with custom sizes (width 72 to 1080 points, length 72 to
// 86400 points, top and bottom margins 36 points).
void with_custom_sizes(test_ppd& p) { p.custom_size.enabled = true; }

// The same with the page size's default set to text.
ppd_edit custom_sizes_by_default(const std::string& text) {
  return [text](test_ppd& p) {
    with_custom_sizes(p);
    set_default(p, "PageSize", text);
  };
}

// What a refused job leaves: the page size message, the start failure, exit
// status 255 and nothing for the printer.
void expect_page_size_refused(const filter_run& run) {
  EXPECT_EQ(255, run.exit_status) << describe(run);
  EXPECT_EQ((std::vector<std::string>{"ERROR: PAGESIZE ERROR.", "DEBUG: Can not start job. [-1]"}), run.err_lines);
  EXPECT_EQ("", hex(run.out));
}

struct unit_case {
  const char* text;  // the custom size, "Custom.WxH[unit]"
  std::string length_and_format;
};

// A custom size as the queue's default (lpadmin -o PageSize=Custom.WxH
// writes "*DefaultPageSize: Custom.WxH") prints a job without a PageSize of
// its own exactly as the job option would: the same stream, the size's own
// length and the custom margins.
TEST(custom_page_size, as_the_default_prints_like_the_same_job_option_in_every_unit) {
  // 612 x 1008 points (8.5 x 14 in): length 5040, bottom margin 972 points
  // from the top: 4860.
  const std::string legal = page_length(5040) + page_format(180, 4860);
  const unit_case cases[] = {
      {"Custom.612x1008", legal},     {"Custom.612x1008pt", legal},     {"Custom.8.5x14in", legal},
      {"Custom.21.59x35.56cm", legal}, {"Custom.215.9x355.6mm", legal},
      // 297 mm is 841.8898 points: 42094 in 1/3600 inch, sent as 4209; the
      // bottom margin lies 805.8898 points from the top: 4029.
      {"Custom.210x297mm", page_length(4209) + page_format(180, 4029)},
      // Longer than the 40 characters a choice name holds: the unit is
      // still read.
      {"Custom.612.00000000000000000x1008.0000000000000000pt", legal},
      {"Custom.8.50000000000000000000x14.0000000000000000000in", legal},
  };
  for (const unit_case& c : cases) {
    SCOPED_TRACE(c.text);
    filter_run by_default = run_job(custom_sizes_by_default(c.text), "", one_blank_page());
    filter_run by_option = run_job(with_custom_sizes, std::string("PageSize=") + c.text, one_blank_page());
    EXPECT_EQ(0, by_default.exit_status) << describe(by_default);
    EXPECT_EQ(0, by_option.exit_status) << describe(by_option);
    EXPECT_EQ(hex(c.length_and_format), hex(page_commands(by_default.out)));
    EXPECT_TRUE(same_bytes(by_option.out, by_default.out));
  }
}

struct precedence_case {
  const char* name;
  const char* page_size_default;
  const char* options;
  std::optional<std::string> length_and_format;  // none: the job is refused
};

// Against a custom default the job option still decides, and its own text
// is the one the size is looked up with.
TEST(custom_page_size, job_option_wins_over_a_custom_default) {
  const precedence_case cases[] = {
      {"a named size over a custom default", "Custom.612x1008", "PageSize=Letter",
       page_length(3960) + page_format(180, 3780)},
      {"another custom size over a custom default", "Custom.612x1008", "PageSize=Custom.612x864",
       page_length(4320) + page_format(180, 4140)},
      {"a custom size over a named default", "Letter", "PageSize=Custom.8.5x14in",
       page_length(5040) + page_format(180, 4860)},
      {"the bare custom choice asks for no size, whatever the default", "Custom.612x1008", "PageSize=Custom",
       std::nullopt},
      {"the default's own choice name", "Custom", "", std::nullopt},
  };
  for (const precedence_case& c : cases) {
    SCOPED_TRACE(c.name);
    filter_run run = run_job(custom_sizes_by_default(c.page_size_default), c.options, one_blank_page());
    if (!c.length_and_format) {
      expect_page_size_refused(run);
      continue;
    }
    EXPECT_EQ(0, run.exit_status) << describe(run);
    EXPECT_EQ(hex(*c.length_and_format), hex(page_commands(run.out)));
  }
}

struct limit_case {
  const char* name;
  ppd_edit edit;
  const char* size;  // a PageSize choice or a custom size text
  std::optional<std::string> length_and_format;  // none: the job is refused
};

// Custom sizes of a printer that takes 72 to 1080 points across and 72 to
// 13104 points (182 in) down.
void narrow_custom_range(test_ppd& p) {
  with_custom_sizes(p);
  p.custom_size.max_length_pt = 13104;
}

// Adds a named page size of width x length points with half-inch top and
// bottom margins.
ppd_edit named_size(const std::string& name, double width_pt, double length_pt) {
  return [=](test_ppd& p) { p.page_sizes.push_back({name, width_pt, length_pt, 18, 36, width_pt - 18, length_pt - 36}); };
}

// The sizes the printer cannot take, and their neighbours it can, each
// asked for by a job option and by the PPD's default. libcups holds a
// requested custom size to no range, and ESC ( C holds at most 65535/360
// inch: a longer page would go out with the low 16 bits of its length.
TEST(page_size_limits, sizes_beyond_the_ranges_or_the_page_length_command_are_refused) {
  const limit_case cases[] = {
      {"custom: smallest in range", narrow_custom_range, "Custom.72x72", page_length(360) + page_format(180, 180)},
      {"custom: largest in range", narrow_custom_range, "Custom.1080x13104",
       page_length(65520) + page_format(180, 65340)},
      {"custom: width one point below the range", narrow_custom_range, "Custom.71x792", std::nullopt},
      {"custom: width one point above the range", narrow_custom_range, "Custom.1081x792", std::nullopt},
      {"custom: length one point below the range (1x1 wrapped its bottom margin)", narrow_custom_range,
       "Custom.612x71", std::nullopt},
      {"custom: length one point above the range", narrow_custom_range, "Custom.612x13105", std::nullopt},
      {"custom: the smallest size of all", narrow_custom_range, "Custom.1x1", std::nullopt},
      {"custom: a negative width", narrow_custom_range, "Custom.-612x792", std::nullopt},
      {"custom: a width that is not a number", narrow_custom_range, "Custom.nanx792", std::nullopt},
      {"custom: 13107 points, 65535 units, the longest page", with_custom_sizes, "Custom.612x13107",
       page_length(65535) + page_format(180, 65355)},
      {"custom: 13108 points, 65540 units, in range but too long", with_custom_sizes, "Custom.612x13108",
       std::nullopt},
      {"custom: 183 in in range, 65880 units (went out as 344)", with_custom_sizes, "Custom.612x13176",
       std::nullopt},
      {"custom: 182 in in inches", with_custom_sizes, "Custom.8.5x182in",
       page_length(65520) + page_format(180, 65340)},
      {"custom: 183 in in inches", with_custom_sizes, "Custom.8.5x183in", std::nullopt},
      {"named: 182 in", named_size("Roll182", 612, 13104), "Roll182", page_length(65520) + page_format(180, 65340)},
      {"named: 183 in", named_size("Roll183", 612, 13176), "Roll183", std::nullopt},
      {"named: 1200 in", named_size("Roll1200", 612, 86400), "Roll1200", std::nullopt},
      {"named: 85899400 points, whose 1/3600 inch pass 32 bits (sent as 270)", named_size("Wrap", 612, 85899400),
       "Wrap", std::nullopt},
  };
  for (const limit_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string size = c.size;
    const ppd_edit edit = c.edit;
    filter_run by_option = run_job(edit, "PageSize=" + size, one_blank_page());
    filter_run by_default = run_job(
        [&](test_ppd& p) {
          edit(p);
          set_default(p, "PageSize", size);
        },
        "", one_blank_page());
    for (const filter_run* run : {&by_option, &by_default}) {
      SCOPED_TRACE(run == &by_option ? "job option" : "default");
      if (!c.length_and_format) {
        expect_page_size_refused(*run);
        continue;
      }
      EXPECT_EQ(0, run->exit_status) << describe(*run);
      EXPECT_EQ(hex(*c.length_and_format), hex(page_commands(run->out)));
    }
  }
}

}  // namespace

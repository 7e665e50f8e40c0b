// The printer set-up: the exit-packet-mode command at job start and the
// first page's set-up sequence, byte for byte through the whole filter, and
// setup_printer's results (speed setting, failed writes, no buffers) on a
// job resolved from a real PPD.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <cups/cups.h>
#include <cups/ppd.h>

#include "job_context.h"
#include "output/setup.h"
#include "settings/option_table.h"
#include "settings/ppd_settings.h"
#include "support/byte_compare.h"
#include "support/fake_printer.h"
#include "support/filter_runner.h"
#include "support/job_runs.h"
#include "support/ppd_writer.h"
#include "support/printer_bytes.h"
#include "support/raster_writer.h"
#include "support/stderr_capture.h"
#include "support/test_job.h"

namespace {

// --- running the filter ----------------------------------------------------


// A blank page at the standard PPD's 180 dpi: nothing is printed on it, so
// a one-page job's stream is the set-up, the form feed and the job end.
test_page blank() { return blank_page(64, 24); }

// Adds a page size (points) to the PPD.
ppd_edit add_size(ppd_page_size_spec size) {
  return [size](test_ppd& p) { p.page_sizes.push_back(size); };
}

// Gives the PPD a one-choice option whose default is that choice.
ppd_edit only_choice(const std::string& keyword, const std::string& name) {
  return [keyword, name](test_ppd& p) { set_option(p, {keyword, name, {{name, ""}}}); };
}

struct stream_case {
  const char* name;
  ppd_edit edit;
  const char* options;
  std::string setup;  // the set-up sequence the first page must get
};

// The margins, page length and page format of the first page's set-up. The
// first two rows are spelled out byte for byte, so the command builders are
// held against the bytes too.
TEST(setup_sequence, first_page_bytes) {
  const stream_case cases[] = {
      {"worked example: Letter, HS and UniOn, Driver, no DMSpeed",
       [](test_ppd& p) { remove_option(p, "DMSpeed"); }, "DMQuality=HSUniOn",
       bytes({0x1B, 0x40, 0x0D, 0x1B, 0x50, 0x1C, 0x78, 0x01, 0x1B, 0x55, 0x01,
              0x1B, 0x28, 0x55, 0x01, 0x00, 0x0A, 0x1B, 0x28, 0x43, 0x02, 0x00, 0x78, 0x0F,
              0x1B, 0x28, 0x63, 0x04, 0x00, 0xB4, 0x00, 0xC4, 0x0E})},
      {"842 x 827.4 / 14.2 in single precision: top 729 (not 730), t 73, b 4139", no_edit, "PageSize=A4",
       bytes({0x1B, 0x40, 0x0D, 0x1B, 0x50, 0x1B, 0x28, 0x55, 0x01, 0x00, 0x0A,
              0x1B, 0x28, 0x43, 0x02, 0x00, 0x72, 0x10,
              0x1B, 0x28, 0x63, 0x04, 0x00, 0x49, 0x00, 0x2B, 0x10})},
      {"bottom above top: top 0, bottom kept", add_size({"Upside", 612, 792, 18, 756, 594, 36}),
       "PageSize=Upside", setup_start() + unit_1_360_inch() + page_length(3960) + page_format(0, 180)},
      {"imageable top above the paper: negative top distance becomes 0",
       add_size({"TallTop", 612, 792, 18, 36, 594, 800}), "PageSize=TallTop",
       setup_start() + unit_1_360_inch() + page_length(3960) + page_format(0, 3780)},
      {"182-inch page, near the longest ESC ( C holds: length 65520, bottom 65340",
       add_size({"Banner", 612, 13104, 18, 36, 594, 13068}), "PageSize=Banner",
       setup_start() + unit_1_360_inch() + page_length(65520) + page_format(180, 65340)},
      {"DMTopMP Printer: no page format", no_edit, "DMTopMP=Printer",
       setup_start() + unit_1_360_inch() + page_length(3960)},
      {"DMTopMP driver (other case): no page format", only_choice("DMTopMP", "driver"), "",
       setup_start() + unit_1_360_inch() + page_length(3960)},
      {"DMTopMP DriverTop (longer name): no page format", only_choice("DMTopMP", "DriverTop"), "",
       setup_start() + unit_1_360_inch() + page_length(3960)},
  };
  for (const stream_case& c : cases) {
    SCOPED_TRACE(c.name);
    filter_run run = run_job(c.edit, c.options, {blank()});
    EXPECT_EQ(0, run.exit_status) << describe(run);
    EXPECT_TRUE(same_bytes(c.setup + form_feed() + job_end(), run.out));
  }
}

struct quality_case {
  const char* name;   // also the DMQuality choice name
  std::string commands;  // what the set-up sends between ESC P and ESC ( U
};

// How the DMQuality choice name selects the quality and direction commands.
TEST(setup_sequence, quality_name_rules) {
  const quality_case cases[] = {
      {"Default", ""},  // the printer's own settings: neither command
      {"default", direction(0)},
      {"DEFAULT", direction(0)},
      {"Default2", direction(0)},
      {"DefaultHS", quality(1) + direction(0)},
      {"HS", quality(1) + direction(0)},
      {"Std", quality(0) + direction(0)},
      {"StdHS", quality(1) + direction(0)},  // HS wins over Std
      {"HSStd", quality(1) + direction(0)},
      {"Draft", direction(0)},             // neither: direction only
      {"hsstd", direction(0)},             // lower case does not count
      {"UniOn", direction(1)},
      {"Union", direction(0)},
      {"UNION", direction(0)},
      {"uniOn", direction(0)},
      {"HSUniOn", quality(1) + direction(1)},
      {"StdUniOn", quality(0) + direction(1)},
  };
  for (const quality_case& c : cases) {
    SCOPED_TRACE(c.name);
    filter_run run = run_job(only_choice("DMQuality", c.name), "", {blank()});
    EXPECT_EQ(0, run.exit_status) << describe(run);
    EXPECT_TRUE(same_bytes(setup_start() + c.commands + unit_1_360_inch() + page_length(3960) +
                               page_format(180, 3780) + form_feed() + job_end(),
                           run.out));
  }
}

struct pack_mode_case {
  const char* name;
  ppd_edit edit;
  const char* options;
  bool sends_command;
};

// The exit-packet-mode command goes out at job start, before any page
// header is read, only for a DMPackMode choice named exactly "Auto".
TEST(exit_packet_mode, sent_at_job_start_for_auto_only) {
  const pack_mode_case cases[] = {
      {"PPD default Auto", [](test_ppd& p) { set_default(p, "DMPackMode", "Auto"); }, "", true},
      {"job option Auto", no_edit, "DMPackMode=Auto", true},
      {"job option auto picks the PPD's Auto (libcups matches choices ignoring case)", no_edit,
       "DMPackMode=auto", true},
      {"PPD default Off", no_edit, "", false},
      {"a choice named auto", only_choice("DMPackMode", "auto"), "", false},
      {"a choice named AutoOn", only_choice("DMPackMode", "AutoOn"), "", false},
      {"no DMPackMode option", [](test_ppd& p) { remove_option(p, "DMPackMode"); }, "", false},
  };
  for (const pack_mode_case& c : cases) {
    SCOPED_TRACE(c.name);
    filter_run run = run_job(c.edit, c.options, {});
    EXPECT_EQ(0, run.exit_status) << describe(run);
    EXPECT_EQ(std::vector<std::string>{"ERROR: No pages found!"}, run.err_lines);
    EXPECT_TRUE(same_bytes((c.sends_command ? exit_packet() : "") + job_end(), run.out));
  }
}

// The exit-packet-mode command comes before the first page's set-up.
TEST(exit_packet_mode, precedes_the_set_up) {
  filter_run run = run_job(no_edit, "DMPackMode=Auto", {blank()});
  EXPECT_EQ(0, run.exit_status) << describe(run);
  EXPECT_TRUE(same_bytes(exit_packet() + letter_setup() + form_feed() + job_end(), run.out));
}

// Only the first page is set up; the second starts with a carriage return.
TEST(setup_sequence, second_page_gets_only_a_carriage_return) {
  filter_run run = run_job(no_edit, "DMQuality=HSUniOn", {blank(), blank()});
  EXPECT_EQ(0, run.exit_status) << describe(run);
  const std::string setup = setup_start() + quality(1) + direction(1) + unit_1_360_inch() + page_length(3960) +
                            page_format(180, 3780);
  EXPECT_TRUE(same_bytes(setup + form_feed() + carriage_return() + form_feed() + job_end(), run.out));
}

// --- setup_printer on its own ----------------------------------------------

// A job context resolved from a real PPD as the job start leaves it, and the
// first page's header; given back by close_job.
struct opened_job {
  job_context job{};
  page_geometry header{};
};

int open_job(opened_job& opened, const test_ppd& description, const char* options_text) {
  init_test_job(&opened.job);
  opened.job.ppd = ppdOpenFile(write_ppd_file(description).c_str());
  if (opened.job.ppd == nullptr) return -1;
  cups_option_t* options = nullptr;
  int count = cupsParseOptions(options_text, 0, &options);
  int result = resolve_printer_options(&opened.job, count, options, &opened.job.options, &opened.job.page_size);
  cupsFreeOptions(count, options);
  if (result == 0) opened.job.settings = settings_from_options(opened.job.options, opened.job.page_size);
  opened.header = page_geometry{64, 24, 180, 180, 24};
  return result;
}

void close_job(opened_job& opened) {
  release_job(&opened.job);
  init_test_job(&opened.job);
}

struct speed_case {
  const char* name;
  bool with_speed_option;
  const char* options;
  bool high_speed;
};

// The speed setting: high-speed graphics for the DMSpeed choice
// "DmspdHigh" only; without a DMSpeed option the normal modes.
TEST(setup_printer, speed_setting_from_the_speed_choice) {
  const speed_case cases[] = {
      {"PPD default", true, "", false},
      {"job option", true, "DMSpeed=DmspdHigh", true},
      {"no DMSpeed option", false, "", false},
  };
  for (const speed_case& c : cases) {
    SCOPED_TRACE(c.name);
    test_ppd description = standard_ppd();
    if (!c.with_speed_option) remove_option(description, "DMSpeed");
    opened_job opened;
    ASSERT_EQ(0, open_job(opened, description, c.options));
    fake_printer printer;
    int result;
    {
      printer_stream_swap swap(printer);
      result = setup_printer(&opened.job, opened.header);
    }
    EXPECT_EQ(0, result);
    EXPECT_EQ(c.high_speed, opened.job.settings.high_speed_graphics);
    EXPECT_TRUE(same_bytes(letter_setup(), printer.taken));
    close_job(opened);
  }
}

// A stream that stops taking bytes part way: every command is still
// offered, the result is 5 and the settings stay as they were.
TEST(setup_printer, failed_write_still_attempts_every_command) {
  const std::string full = setup_start() + quality(1) + direction(1) + unit_1_360_inch() + page_length(3960) +
                           page_format(180, 3780);
  struct limit_case {
    const char* name;
    std::size_t accept_limit;
    int expected_result;
  };
  const limit_case cases[] = {
      {"refused from the first byte", 0, 5},
      {"refused from the quality command", setup_start().size(), 5},
      {"refused at the unit command's parameters", full.find(unit_1_360_inch()) + 3 + 1, 5},
      {"refused at the page format", full.size() - page_format(0, 0).size(), 5},
      {"refused inside the page format's parameters", full.size() - 2, 5},
      {"everything taken", full.size(), 0},
  };
  for (const limit_case& c : cases) {
    SCOPED_TRACE(c.name);
    opened_job opened;
    ASSERT_EQ(0, open_job(opened, standard_ppd(), "DMQuality=HSUniOn DMSpeed=DmspdHigh"));
    fake_printer printer;
    printer.byte_budget = c.accept_limit;
    int result;
    {
      printer_stream_swap swap(printer);
      result = setup_printer(&opened.job, opened.header);
    }
    EXPECT_EQ(c.expected_result, result);
    EXPECT_EQ(hex(full), hex(offered_once(printer)));
    EXPECT_EQ(hex(full.substr(0, printer.taken.size())), hex(printer.taken));
    EXPECT_LE(printer.taken.size(), c.accept_limit);
    EXPECT_TRUE(opened.job.settings.high_speed_graphics);
    close_job(opened);
  }
}

// No line and band buffers (a header with no bytes per line): 12, the
// system's error text after "ERROR", and nothing sent.
TEST(setup_printer, no_buffers_fails_before_any_command) {
  opened_job opened;
  ASSERT_EQ(0, open_job(opened, standard_ppd(), ""));
  opened.header.width = 0;  // no bytes per line
  fake_printer printer;
  stderr_capture messages;
  int result;
  {
    printer_stream_swap swap(printer);
    result = setup_printer(&opened.job, opened.header);
  }
  EXPECT_EQ(12, result);
  EXPECT_EQ(std::string("ERROR: ") + std::strerror(ENOMEM) + "\n", messages.text());
  EXPECT_EQ(0u, printer.write_calls);
  EXPECT_EQ(nullptr, opened.job.line_buffer);
  close_job(opened);
}

// A refused exit-packet-mode command is reported; the job goes on.
TEST(exit_packet_mode, failed_write_is_reported) {
  opened_job opened;
  ASSERT_EQ(0, open_job(opened, standard_ppd(), "DMPackMode=Auto"));
  fake_printer printer;
  printer.byte_budget = 0;
  stderr_capture messages;
  {
    printer_stream_swap swap(printer);
    exit_packet_mode(&opened.job);
  }
  EXPECT_EQ("ERROR: Can not send cmd. PacketMode...\n", messages.text());
  EXPECT_EQ(hex(exit_packet()), hex(offered_once(printer)));
  close_job(opened);
}

}  // namespace

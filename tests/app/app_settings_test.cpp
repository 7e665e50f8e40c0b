// A job's settings in the app: the app's own attributes (the job's value,
// else the printer's default, else the option's own), the loaded form, and
// what is refused or dropped.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app_settings.h"
#include "heads.h"
#include "vendor_options.h"

namespace {

// name=value pairs as PAPPL hands them over.
struct option_list {
  int count = 0;
  cups_option_t* options = nullptr;
  option_list(std::initializer_list<std::pair<const char*, const char*>> pairs) {
    for (const auto& pair : pairs) count = cupsAddOption(pair.first, pair.second, count, &options);
  }
  ~option_list() { cupsFreeOptions(count, options); }
  option_list(const option_list&) = delete;
  option_list& operator=(const option_list&) = delete;
};

// Letter with the continuous-form margins and no offsets.
form_media letter() { return {27940, margin_top_bottom_hmm, margin_top_bottom_hmm, 0, 0}; }

struct outcome {
  int result;
  job_settings settings;
  uint32_t dropped;
  std::string reason;
};

outcome settings_for(const char* driver, const option_list& job, const option_list& defaults,
                     const form_media& form = letter(), int quality = print_quality_normal) {
  outcome out{};
  char reason[256] = "";
  out.result = app_job_settings(*find_head(driver), {job.count, job.options, defaults.count, defaults.options}, form,
                                quality, &out.settings, &out.dropped, reason, sizeof reason);
  out.reason = reason;
  return out;
}

TEST(AppSettings, OptionsIntoCommands) {
  struct command_case {
    const char* driver;
    const char* quality;    // dmpr-print-quality, or nullptr
    const char* direction;  // dmpr-print-direction, or nullptr
    int print_quality;
    int8_t want_quality, want_direction;
  } cases[] = {
      {"dmpr24", nullptr, nullptr, print_quality_normal, command_not_sent, command_not_sent},
      {"dmpr24", "standard", "unidirectional", print_quality_normal, 0, 1},
      {"dmpr24", "high-speed", "bidirectional", print_quality_high, 1, 0},
      {"dmpr24", nullptr, nullptr, print_quality_draft, 1, command_not_sent},  // draft prints in high speed
      {"dmpr24", nullptr, nullptr, print_quality_high, 0, command_not_sent},
      {"dmpr48", "printer-default", "unidirectional", print_quality_normal, command_not_sent, 1},
      // The 9-pin head has no quality command: draft changes nothing.
      {"dmpr9", nullptr, "unidirectional", print_quality_draft, command_not_sent, 1},
  };
  for (const command_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.driver << " " << (c.quality ? c.quality : "-") << " "
                                    << (c.direction ? c.direction : "-") << " " << c.print_quality);
    option_list job{};
    if (c.quality) job.count = cupsAddOption("dmpr-print-quality", c.quality, job.count, &job.options);
    if (c.direction) job.count = cupsAddOption("dmpr-print-direction", c.direction, job.count, &job.options);
    const outcome out = settings_for(c.driver, job, {}, letter(), c.print_quality);
    ASSERT_EQ(out.result, 0) << out.reason;
    EXPECT_EQ(out.settings.quality, c.want_quality);
    EXPECT_EQ(out.settings.direction, c.want_direction);
    EXPECT_EQ(out.settings.allowed_modes, head_modes(*find_head(c.driver)));
  }
}

TEST(AppSettings, BooleansFromJobThenDefaults) {
  const option_list job{{"dmpr-high-speed-graphics", "true"}, {"dmpr-page-format", "false"}};
  const option_list defaults{{"dmpr-exit-packet-mode-default", "true"}, {"dmpr-page-format-default", "true"}};
  const outcome out = settings_for("dmpr24", job, defaults);
  ASSERT_EQ(out.result, 0);
  EXPECT_TRUE(out.settings.high_speed_graphics);
  EXPECT_FALSE(out.settings.page_format);  // the job's value wins over the default
  EXPECT_TRUE(out.settings.exit_packet);

  const outcome plain = settings_for("dmpr24", {}, {});
  EXPECT_FALSE(plain.settings.high_speed_graphics);
  EXPECT_TRUE(plain.settings.page_format);
  EXPECT_FALSE(plain.settings.exit_packet);
}

// A bad job value refuses the job and names the attribute; a bad default
// is dropped and reported, and the option's own default is used.
TEST(AppSettings, BadValuesRefusedBadDefaultsDropped) {
  const char* const bad_values[][2] = {
      {"dmpr-print-direction", "bogus"},       {"dmpr-print-direction", ""},
      {"dmpr-vertical-offset", "501"},         {"dmpr-vertical-offset", "-501"},
      {"dmpr-horizontal-offset", "12abc"},     {"dmpr-horizontal-offset", "99999999999999999999"},
      {"dmpr-page-format", "yes"},             {"dmpr-print-quality", "standard "},
  };
  for (const auto& bad : bad_values) {
    SCOPED_TRACE(testing::Message() << bad[0] << "=" << bad[1]);
    const option_list job{{bad[0], bad[1]}};
    const outcome out = settings_for("dmpr24", job, {});
    EXPECT_EQ(out.result, 22);
    EXPECT_NE(out.reason.find(bad[0]), std::string::npos) << out.reason;

    const std::string default_name = std::string(bad[0]) + "-default";
    const option_list defaults{{default_name.c_str(), bad[1]}};
    const outcome dropped = settings_for("dmpr24", {}, defaults);
    ASSERT_EQ(dropped.result, 0) << dropped.reason;
    EXPECT_NE(dropped.dropped, 0u);
    EXPECT_EQ(dropped.settings.v_offset_um, 0);
    EXPECT_EQ(dropped.settings.h_offset_um, 0);
    EXPECT_EQ(dropped.settings.direction, command_not_sent);
    EXPECT_TRUE(dropped.settings.page_format);
  }
}

// The print offset is the form's plus the app's own attribute, each and
// the sum within 5 mm, in micrometres for the core.
TEST(AppSettings, OffsetsAddUpWithinFiveMillimetres) {
  struct offset_case {
    int form_top, form_left;
    const char* vertical;
    const char* horizontal;
    int result;
    int32_t v_um, h_um;
  } cases[] = {
      {0, 0, "150", "-50", 0, 1500, -500},   {150, -50, nullptr, nullptr, 0, 1500, -500},
      {100, 100, "25", "-125", 0, 1250, -250}, {500, -500, nullptr, nullptr, 0, 5000, -5000},
      {300, 0, "300", nullptr, 22, 0, 0},      {0, 501, nullptr, nullptr, 22, 0, 0},
      {-400, 0, "-101", nullptr, 22, 0, 0},
  };
  for (const offset_case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.form_top << "/" << c.form_left << " + " << (c.vertical ? c.vertical : "-")
                                    << "/" << (c.horizontal ? c.horizontal : "-"));
    option_list job{};
    if (c.vertical) job.count = cupsAddOption("dmpr-vertical-offset", c.vertical, job.count, &job.options);
    if (c.horizontal) job.count = cupsAddOption("dmpr-horizontal-offset", c.horizontal, job.count, &job.options);
    form_media form = letter();
    form.top_offset = c.form_top;
    form.left_offset = c.form_left;
    const outcome out = settings_for("dmpr24", job, {}, form);
    ASSERT_EQ(out.result, c.result) << out.reason;
    if (c.result != 0) continue;
    EXPECT_EQ(out.settings.v_offset_um, c.v_um);
    EXPECT_EQ(out.settings.h_offset_um, c.h_um);
  }
}

// A form's length and margins in 1/3600 inch: sizes in whole points give
// exactly the filter's values (points x 50).
TEST(AppSettings, PaperFromTheForm) {
  struct paper_case {
    int length_hmm;
    uint32_t page_length, top, bottom;
  } cases[] = {
      {15240, 21600, 600, 21000},    // 8.5 x 6 in (432 pt)
      {27940, 39600, 600, 39000},    // Letter (792 pt)
      {254000, 360000, 600, 359400}, // 100 in, the longest custom form
      {29700, 42094, 600, 41495},    // A4, 297 mm
  };
  for (const paper_case& c : cases) {
    SCOPED_TRACE(c.length_hmm);
    form_media form = letter();
    form.length = c.length_hmm;
    const outcome out = settings_for("dmpr9", {}, {}, form);
    ASSERT_EQ(out.result, 0) << out.reason;
    EXPECT_EQ(out.settings.page_length, c.page_length);
    EXPECT_EQ(out.settings.top_margin, c.top);
    EXPECT_EQ(out.settings.bottom_margin, c.bottom);
  }
  form_media none = letter();
  none.length = 0;
  EXPECT_EQ(settings_for("dmpr9", {}, {}, none).result, 22);
}

// Every option's own default is one of its values, and the strings table
// labels every option and keyword.
TEST(AppSettings, TableIsConsistent) {
  const std::string strings = vendor_strings();
  for (const vendor_option& option : vendor_options) {
    SCOPED_TRACE(option.name);
    EXPECT_TRUE(valid_vendor_value(option, option.default_value));
    EXPECT_NE(strings.find(std::string("\"") + option.name + "\" = "), std::string::npos);
    if (option.kind != VENDOR_KEYWORD) continue;
    for (int i = 0; option.keywords[i] != nullptr; ++i) {
      EXPECT_NE(strings.find(std::string("\"") + option.name + "." + option.keywords[i] + "\""), std::string::npos);
    }
  }
}

}  // namespace

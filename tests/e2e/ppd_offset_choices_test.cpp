// The print offset settings of the shipped printer descriptions, as libcups
// reads them: every description offers DMVShift and DMHShift from -5 to
// +5 mm in steps of 0.5 mm with "0" the default, each choice name reads as
// its millimetres the way the filter reads it (strtod), and each label says
// which way the print moves.
#include <cups/ppd.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct offset_setting {
  const char* keyword;
  const char* positive;  // which way a positive offset moves the print
  const char* negative;
};

const offset_setting offset_settings[] = {
    {"DMVShift", "down", "up"},
    {"DMHShift", "right", "left"},
};

constexpr int steps_per_millimetre = 2;  // choices every 0.5 mm
constexpr int max_offset_steps = 10;     // up to 5 mm either way

std::vector<std::string> shipped_ppds() {
  std::vector<std::string> paths;
  std::stringstream list(DMPR_SHIPPED_PPDS);
  for (std::string path; std::getline(list, path, ',');) paths.push_back(path);
  return paths;
}

// The choice name for an offset: the millimetres as the shortest decimal.
std::string offset_name(double millimetres) {
  char text[16];
  snprintf(text, sizeof text, "%g", millimetres);
  return text;
}

// The label people see: "1.5 mm down", "0.5 mm left", "No offset".
std::string offset_label(const offset_setting& setting, double millimetres) {
  if (millimetres == 0) return "No offset";
  return offset_name(millimetres < 0 ? -millimetres : millimetres) + " mm " +
         (millimetres > 0 ? setting.positive : setting.negative);
}

class offset_choices : public ::testing::TestWithParam<std::string> {};

TEST_P(offset_choices, every_step_from_minus_to_plus_five_millimetres_reads_as_its_offset) {
  ppd_file_t* ppd = ppdOpenFile(GetParam().c_str());
  ASSERT_NE(ppd, nullptr) << ppdErrorString(ppdLastError(nullptr));
  for (const offset_setting& setting : offset_settings) {
    SCOPED_TRACE(setting.keyword);
    ppd_option_t* option = ppdFindOption(ppd, setting.keyword);
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(option->ui, PPD_UI_PICKONE);
    EXPECT_STREQ(option->defchoice, "0");
    EXPECT_EQ(option->num_choices, 2 * max_offset_steps + 1);
    for (int step = -max_offset_steps; step <= max_offset_steps; ++step) {
      double millimetres = static_cast<double>(step) / steps_per_millimetre;
      std::string name = offset_name(millimetres);
      ppd_choice_t* choice = ppdFindChoice(option, name.c_str());
      ASSERT_NE(choice, nullptr) << "no choice " << name;
      char* end = nullptr;
      EXPECT_EQ(strtod(choice->choice, &end), millimetres) << name;
      EXPECT_EQ(*end, '\0') << name;
      EXPECT_EQ(choice->text, offset_label(setting, millimetres)) << name;
    }
  }
  ppdClose(ppd);
}

INSTANTIATE_TEST_SUITE_P(shipped, offset_choices, ::testing::ValuesIn(shipped_ppds()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param.substr(info.param.find_last_of('/') + 1);
                           return name.substr(0, name.find('.'));
                         });

}  // namespace

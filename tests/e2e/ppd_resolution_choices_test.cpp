// The resolution choices of the shipped printer descriptions, as the CUPS
// rasterizers turn them into page headers: each choice is marked with
// libcups and the PPD interpreted into a raster header, the way a filter
// before this one does. The header's resolution pair must name one of the
// filter's bit-image modes and its cupsRowCount must be that mode's band
// height, or the filter refuses every page printed with the choice. The
// choice name must say the same resolution, since the scheduler matches
// the job's printer-resolution against the names.
#include <cups/ppd.h>
#include <cups/raster.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "output/printer_commands.h"

namespace {

std::vector<std::string> shipped_ppds() {
  std::vector<std::string> paths;
  std::stringstream list(DMPR_SHIPPED_PPDS);
  for (std::string path; std::getline(list, path, ',');) paths.push_back(path);
  return paths;
}

// The horizontal and vertical dpi a choice name says: "120x60dpi" or
// "180dpi" (both directions). False when the name says neither.
bool name_resolution(const char* name, int& horizontal_dpi, int& vertical_dpi) {
  char rest[8] = "";
  if (sscanf(name, "%dx%d%7s", &horizontal_dpi, &vertical_dpi, rest) == 3) return strcmp(rest, "dpi") == 0;
  if (sscanf(name, "%d%7s", &horizontal_dpi, rest) == 2 && strcmp(rest, "dpi") == 0) {
    vertical_dpi = horizontal_dpi;
    return true;
  }
  return false;
}

class resolution_choices : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    ppd = ppdOpenFile(GetParam().c_str());
    ASSERT_NE(ppd, nullptr) << ppdErrorString(ppdLastError(nullptr));
    ppdMarkDefaults(ppd);
    resolution = ppdFindOption(ppd, "Resolution");
    ASSERT_NE(resolution, nullptr) << "no Resolution option";
  }
  void TearDown() override {
    if (ppd != nullptr) ppdClose(ppd);
  }

  ppd_file_t* ppd = nullptr;
  ppd_option_t* resolution = nullptr;
};

TEST_P(resolution_choices, there_is_at_least_one_and_the_default_is_one_of_them) {
  EXPECT_EQ(resolution->ui, PPD_UI_PICKONE);
  ASSERT_GT(resolution->num_choices, 0);
  EXPECT_NE(ppdFindChoice(resolution, resolution->defchoice), nullptr)
      << "the default " << resolution->defchoice << " is not a choice";
  ppd_choice_t* marked = ppdFindMarkedChoice(ppd, "Resolution");
  ASSERT_NE(marked, nullptr) << "the defaults mark no resolution";
  EXPECT_STREQ(marked->choice, resolution->defchoice);
}

// Marks the choice, interprets the PPD as the rasterizers do, and checks the
// header against the mode table and the choice name. A failed check ends
// this choice only, so one run reports every choice that is wrong.
void check_choice(ppd_file_t* ppd, const char* name) {
  SCOPED_TRACE(name);
  ASSERT_EQ(ppdMarkOption(ppd, "Resolution", name), 0) << "marking the choice makes a conflict";
  cups_page_header2_t header;
  memset(&header, 0, sizeof header);
  ASSERT_EQ(cupsRasterInterpretPPD(&header, ppd, 0, nullptr, nullptr), 0) << cupsRasterErrorString();

  const bit_image_mode* mode = find_mode_by_resolution(header.HWResolution[1], header.HWResolution[0]);
  EXPECT_NE(mode, nullptr) << "no bit-image mode prints " << header.HWResolution[0] << " x "
                           << header.HWResolution[1] << " dpi";
  if (mode != nullptr) {
    EXPECT_EQ(header.cupsRowCount, mode->dots_per_column) << "band height of mode " << int{mode->mode};
  }

  int horizontal_dpi = 0;
  int vertical_dpi = 0;
  ASSERT_TRUE(name_resolution(name, horizontal_dpi, vertical_dpi)) << "the name says no resolution";
  EXPECT_EQ(header.HWResolution[0], static_cast<unsigned>(horizontal_dpi)) << "horizontal dpi";
  EXPECT_EQ(header.HWResolution[1], static_cast<unsigned>(vertical_dpi)) << "vertical dpi";
}

TEST_P(resolution_choices, each_choice_gives_a_header_with_a_bit_image_mode_and_its_band_height) {
  for (int i = 0; i < resolution->num_choices; ++i) check_choice(ppd, resolution->choices[i].choice);
}

INSTANTIATE_TEST_SUITE_P(shipped, resolution_choices, ::testing::ValuesIn(shipped_ppds()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param.substr(info.param.find_last_of('/') + 1);
                           return name.substr(0, name.find('.'));
                         });

}  // namespace

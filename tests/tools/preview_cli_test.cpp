// The program itself: --check's exit status on a cancelled job's stream,
// and the page image it writes.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <string>
#include <vector>

#include "preview_fixtures.h"
#include "support/filter_runner.h"

namespace {

void write_file(const std::string& path, const std::string& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  fwrite(bytes.data(), 1, bytes.size(), file);
  fclose(file);
}

// Runs dmpr-preview with these arguments as a child process.
filter_run run_preview(const std::vector<std::string>& arguments) {
  run_request request;
  request.program = DMPR_PREVIEW_PATH;
  request.args = arguments;
  return run_filter(request);
}

const std::string band = hex_stream("1B 2A 27 01 00 80 00 01 0D");

struct check_case {
  const char* name;
  std::string stream;
  int exit_status;
  const char* output;  // expected within what the program writes
};

// Cases show by name in test output.
void PrintTo(const check_case& c, std::ostream* out) { *out << c.name; }

const check_case check_cases[] = {
    {"cancelled_job_tail", band + zero_bytes(16) + hex_stream("0C 1B 40 0D"), 0, ""},
    {"tail_short_of_16_zeros", band + zero_bytes(15) + hex_stream("0C 1B 40 0D"), 1,
     "offset 9: error: cancellation padding of 15 zero bytes"},
};

class check_exit_status : public ::testing::TestWithParam<check_case> {};

TEST_P(check_exit_status, exit_status_says_whether_the_stream_is_well_formed) {
  const check_case& c = GetParam();
  std::string path = scratch_dir() + "/job.prn";
  write_file(path, c.stream);
  filter_run run = run_preview({"--check", path});
  EXPECT_EQ(run.exit_status, c.exit_status) << describe(run);
  EXPECT_EQ(run.out, "");
  if (c.output[0] == '\0')
    EXPECT_EQ(run.err, "");
  else
    EXPECT_NE(run.err.find(c.output), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(preview, check_exit_status, ::testing::ValuesIn(check_cases),
                         [](const ::testing::TestParamInfo<check_case>& info) { return std::string(info.param.name); });

// One page at 180 x 180 dpi on a one-inch-wide sheet: the image is 180
// pixels wide, as deep as the pass, black exactly where the dots are.
TEST(preview_images, page_png_shows_the_dots) {
  std::string dir = scratch_dir();
  write_file(dir + "/job.prn",
             job(hex_stream("1B 24 06 00 1B 2A 27 08 00 80 40 00") + zero_bytes(18) + hex_stream("00 00 01 0D")));
  filter_run run = run_preview({"--quiet", "--width=1in", "-o", dir + "/out", dir + "/job.prn"});
  ASSERT_EQ(run.exit_status, 0) << describe(run);
  EXPECT_EQ(run.out + run.err, "");

  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&image, (dir + "/out-1.png").c_str()), 0) << image.message;
  image.format = PNG_FORMAT_GRAY;
  std::string pixels(PNG_IMAGE_SIZE(image), '\0');
  ASSERT_NE(png_image_finish_read(&image, nullptr, &pixels[0], 0, nullptr), 0) << image.message;
  ASSERT_EQ(image.width, 180u);
  ASSERT_EQ(image.height, 24u);
  size_t black = 0;
  for (char pixel : pixels) black += static_cast<unsigned char>(pixel) == 0;
  EXPECT_EQ(black, 3u);
  auto at = [&](uint32_t x, uint32_t y) { return static_cast<unsigned char>(pixels[y * image.width + x]); };
  EXPECT_EQ(at(3, 0), 0);
  EXPECT_EQ(at(3, 9), 0);
  EXPECT_EQ(at(10, 23), 0);
  EXPECT_EQ(at(4, 0), 255);
}

}  // namespace

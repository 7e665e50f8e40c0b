// The program itself: --check's exit status on a cancelled job's stream,
// the page image it writes, and where the filter's raster lands in it.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "preview_fixtures.h"
#include "support/byte_compare.h"
#include "support/filter_runner.h"
#include "support/raster_writer.h"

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

// A page image as read back: 8-bit grey, row after row.
struct gray_image {
  uint32_t width = 0;
  uint32_t height = 0;
  std::string pixels;
};

// Reads the PNG at path; a file that is no PNG fails the current test.
void read_png(const std::string& path, gray_image& out) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  ASSERT_NE(png_image_begin_read_from_file(&image, path.c_str()), 0) << path << ": " << image.message;
  image.format = PNG_FORMAT_GRAY;
  out.pixels.assign(PNG_IMAGE_SIZE(image), '\0');
  ASSERT_NE(png_image_finish_read(&image, nullptr, &out.pixels[0], 0, nullptr), 0) << path << ": " << image.message;
  out.width = image.width;
  out.height = image.height;
}

using pixel = std::pair<uint32_t, uint32_t>;  // (x, y)

// The black pixels of an image: the dots.
std::set<pixel> black_pixels(const gray_image& image) {
  std::set<pixel> black;
  for (uint32_t y = 0; y < image.height; ++y)
    for (uint32_t x = 0; x < image.width; ++x)
      if (image.pixels[static_cast<size_t>(y) * image.width + x] == '\0') black.insert({x, y});
  return black;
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
    {"cancelled_job_tail", band + zeros(16) + hex_stream("0C 1B 40 0D"), 0, ""},
    {"tail_short_of_16_zeros", band + zeros(15) + hex_stream("0C 1B 40 0D"), 1,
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

struct margin_case {
  const char* name;
  std::vector<std::string> margin;  // the left-margin arguments
  uint32_t left;                    // pixels at 180 dpi
};

// Cases show by name in test output.
void PrintTo(const margin_case& c, std::ostream* out) { *out << c.name; }

const margin_case margin_cases[] = {
    {"at_the_paper_edge", {"--left-margin=0"}, 0},
    {"default_quarter_inch", {}, 45},
    {"in_points", {"--left-margin=18pt"}, 45},
    {"in_millimetres", {"-l", "6.35mm"}, 45},
    {"half_an_inch_of_wide_fanfold", {"--left-margin=0.5in"}, 90},
};

class preview_images : public ::testing::TestWithParam<margin_case> {};

// One page at 180 x 180 dpi on a one-inch-wide sheet: the image is 180
// pixels wide, as deep as the pass, black exactly where the dots are, to
// the right of the left margin, where the head's position 0 is.
TEST_P(preview_images, page_png_shows_the_dots) {
  const margin_case& c = GetParam();
  std::string dir = scratch_dir();
  write_file(dir + "/job.prn",
             job(hex_stream("1B 24 06 00 1B 2A 27 08 00 80 40 00") + zeros(18) + hex_stream("00 00 01 0D")));
  std::vector<std::string> arguments = {"--quiet", "--width=1in"};
  arguments.insert(arguments.end(), c.margin.begin(), c.margin.end());
  arguments.insert(arguments.end(), {"-o", dir + "/out", dir + "/job.prn"});
  filter_run run = run_preview(arguments);
  ASSERT_EQ(run.exit_status, 0) << describe(run);
  EXPECT_EQ(run.out + run.err, "");

  gray_image image;
  ASSERT_NO_FATAL_FAILURE(read_png(dir + "/out-1.png", image));
  ASSERT_EQ(image.width, 180u);
  ASSERT_EQ(image.height, 24u);
  std::set<pixel> expected = {{c.left + 3, 0}, {c.left + 3, 9}, {c.left + 10, 23}};
  EXPECT_EQ(black_pixels(image), expected);
}

INSTANTIATE_TEST_SUITE_P(preview, preview_images, ::testing::ValuesIn(margin_cases),
                         [](const ::testing::TestParamInfo<margin_case>& info) { return std::string(info.param.name); });

// Lengths the program refuses, before it reads anything.
TEST(preview_command_line, refuses_margins_that_are_no_length_or_leave_no_page) {
  const std::vector<std::string> refused[] = {
      {"--left-margin=-1mm"}, {"--left-margin=1cm"}, {"--left-margin="}, {"--left-margin=101in"},
      {"--width=1in", "--left-margin=1in"}, {"--left-margin=8.5in"},
  };
  for (const std::vector<std::string>& arguments : refused) {
    SCOPED_TRACE(arguments.back());
    std::vector<std::string> with_input = arguments;
    with_input.push_back("/nonexistent/job.prn");
    filter_run run = run_preview(with_input);
    EXPECT_EQ(run.exit_status, 2) << describe(run);
    EXPECT_NE(run.err.find("margin"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("/nonexistent"), std::string::npos) << run.err;
  }
}

// Where the real filter's printing lands: a ruler raster (marks at its
// corners and inside it) for the shipped 24-pin description, as large as
// Letter's imageable area, printed by the filter and drawn by the program
// with its defaults. Each mark's dot is at the left margin plus its column
// and the top margin (the page format's 1/6 inch, or the top of form with
// the printer's own margins) plus its line, moved by the print offset;
// nothing falls outside the printable area, so the program says nothing.
struct ruler_case {
  const char* name;
  const char* options;  // the job's options
  std::vector<std::string> preview_options;
  unsigned h_dpi, v_dpi, row_count;
  unsigned width, height;  // the raster, in dots
  uint32_t left, top;      // where line 0, column 0 lands, in pixels at the raster's resolution
  int shift_x, shift_y;    // the print offset in dots
  uint32_t image_width, image_height;
};

void PrintTo(const ruler_case& c, std::ostream* out) { *out << c.name; }

// Letter is 8 x 10 1/3 in inside its margins of 1/4 inch at the sides,
// 1/6 inch at the top and 1/2 inch at the bottom; 8.5 x 11 in in all.
const ruler_case ruler_cases[] = {
    {"letter_180dpi", "PageSize=Letter Resolution=180dpi", {}, 180, 180, 24, 1440, 1860, 45, 30, 0, 0, 1530, 1980},
    {"letter_60dpi_draft", "PageSize=Letter Resolution=60dpi", {}, 60, 60, 8, 480, 620, 15, 10, 0, 0, 510, 660},
    {"letter_360x180dpi", "PageSize=Letter Resolution=360x180dpi", {}, 360, 180, 24, 2880, 1860, 90, 30, 0, 0, 3060,
     1980},
    // 1.5 mm up is 11 lines, 2.5 mm right 18 columns at 180 dpi (and the
    // other way round).
    {"offset_up_and_right", "PageSize=Letter Resolution=180dpi DMVShift=-1.5 DMHShift=2.5", {}, 180, 180, 24, 1440,
     1860, 45, 30, 18, -11, 1530, 1980},
    {"offset_down_and_left", "PageSize=Letter Resolution=180dpi DMVShift=1.5 DMHShift=-2.5", {}, 180, 180, 24, 1440,
     1860, 45, 30, -18, 11, 1530, 1980},
    // No page format: the printing starts at the top of form.
    {"printers_own_top_margin", "PageSize=Letter Resolution=180dpi DMTopMP=Printer", {}, 180, 180, 24, 1440, 1860,
     45, 0, 0, 0, 1530, 1980},
    // Wide fanfold: 14 7/8 in wide with half an inch on the left; 1/6 inch
    // above and below.
    {"wide_fanfold_half_inch_left", "PageSize=FanFoldUS Resolution=180dpi", {"--width=1071pt", "--left-margin=36pt"},
     180, 180, 24, 2447, 1920, 90, 30, 0, 0, 2678, 1980},
};

class preview_ruler : public ::testing::TestWithParam<ruler_case> {};

TEST_P(preview_ruler, raster_marks_land_at_the_margins_plus_their_position) {
  const ruler_case& c = GetParam();
  test_page page = blank_page(c.width, c.height, c.h_dpi, c.v_dpi, c.row_count);
  const unsigned w = c.width, h = c.height;
  const std::vector<std::pair<unsigned, unsigned>> marks = {
      {0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {w / 2, h / 2}, {37, 101}, {w - 20, 15}, {25, h - 9}};
  page = with_dots(page, marks);

  run_request request;
  request.ppd_path = DMPR_SHIPPED_PPD_24;
  request.options = c.options;
  request.stdin_bytes = raster_stream({page});
  filter_run filter = run_filter(request);
  ASSERT_EQ(filter.exit_status, 0) << describe(filter);

  std::string dir = scratch_dir();
  write_file(dir + "/job.prn", filter.out);
  std::vector<std::string> arguments = {"--quiet", "-o", dir + "/out"};
  arguments.insert(arguments.end(), c.preview_options.begin(), c.preview_options.end());
  arguments.push_back(dir + "/job.prn");
  filter_run preview = run_preview(arguments);
  ASSERT_EQ(preview.exit_status, 0) << describe(preview);
  EXPECT_EQ(preview.out + preview.err, "");  // no warning: every dot is on the printable area

  gray_image image;
  ASSERT_NO_FATAL_FAILURE(read_png(dir + "/out-1.png", image));
  EXPECT_EQ(image.width, c.image_width);
  EXPECT_EQ(image.height, c.image_height);
  std::set<pixel> expected;
  for (const auto& [x, y] : marks) {
    int64_t column = int64_t{x} + c.shift_x, line = int64_t{y} + c.shift_y;
    if (column >= 0 && column < w && line >= 0 && line < h)  // what the offset moves off the page is not printed
      expected.insert({static_cast<uint32_t>(c.left + column), static_cast<uint32_t>(c.top + line)});
  }
  EXPECT_EQ(black_pixels(image), expected);
}

INSTANTIATE_TEST_SUITE_P(preview, preview_ruler, ::testing::ValuesIn(ruler_cases),
                         [](const ::testing::TestParamInfo<ruler_case>& info) { return std::string(info.param.name); });

}  // namespace

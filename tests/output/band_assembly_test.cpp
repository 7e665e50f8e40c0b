// The band assembly (pages pushed in a line at a time) and is_blank in the
// process, where a failing stream and the lines left unread must be seen. What pages turn into on the printer
// stream is shown by whole filter runs in page_printing_test.cpp.
#include <gtest/gtest.h>

#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "output/band_assembly.h"
#include "output/setup.h"
#include "page_streams.h"
#include "support/byte_compare.h"
#include "support/fake_printer.h"
#include "support/filter_runner.h"
#include "support/raster_writer.h"
#include "support/test_job.h"

// Lengths up to past two of its 128-byte chunks, whose last one is read
// over the one before; the bytes around the stretch all hold dots, so a
// read outside it shows.
TEST(is_blank, finds_a_dot_in_any_byte_of_any_length) {
  constexpr uint32_t longest = 300;
  constexpr uint32_t guard = 16;
  for (uint32_t offset = guard; offset < guard + 2; ++offset) {  // an unaligned start as well
    for (uint32_t count = 0; count <= longest; ++count) {
      std::vector<unsigned char> bytes(offset + count + guard, 0xFF);
      std::fill_n(bytes.begin() + offset, count, 0);
      EXPECT_TRUE(is_blank(bytes.data() + offset, count)) << count << " zero bytes";
      for (uint32_t at = 0; at < count; ++at) {
        bytes[offset + at] = 0x01;
        EXPECT_FALSE(is_blank(bytes.data() + offset, count)) << "byte " << at << " of " << count;
        bytes[offset + at] = 0x00;
      }
    }
  }
}

namespace {

// A log sink that keeps the text of every message.
void keep_message(void* context, message_level /*level*/, const char* text) {
  static_cast<std::string*>(context)->append(text);
}

}  // namespace

// The progress message is put together without printf: it must read as
// printf's "Printing page %d, %d%% complete...\n" has it, for any page
// number (negative ones too) and percentage, whose product is taken in 32
// bits.
TEST(band_assembly, the_progress_message_reads_as_printf_has_it) {
  const struct {
    int32_t page;
    uint32_t lines_in;
    uint32_t height;
  } cases[] = {
      {1, 0, 3600}, {7, 128, 3600},        {10, 1280, 3600},  {99, 3584, 3600},        {12345, 1, 2},
      {-1, 0, 1},   {INT32_MAX, 255, 256}, {INT32_MIN, 0, 1}, {2, 50000000, 60000000},  // the last wraps: 100 x 5e7
  };
  for (const auto& c : cases) {
    job_context job = test_job();
    std::string said;
    job.log = {&said, keep_message};
    job.page_count = c.page;
    job.page.lines_in = c.lines_in;
    job.page.geometry.height = c.height;
    say_page_progress(&job);
    char expected[64];
    snprintf(expected, sizeof expected, "Printing page %d, %d%% complete...\n", c.page,
             static_cast<int>(static_cast<uint32_t>(100u * c.lines_in) / c.height));
    EXPECT_EQ(expected, said);
  }
  job_context silent = test_job();  // a job without a log says nothing, and does not fail
  silent.log = {nullptr, nullptr};
  silent.page.geometry.height = 1;
  say_page_progress(&silent);
}

namespace {

// The first page of a raster file opened the way the driver opens it, and
// begun on a job past its first page's set-up (what begin_page sends for it
// is not kept). The paper is long enough for any page.
struct open_page {
  job_context job{};
  page_header header{};
  int fd = -1;
  int begun = -1;  // what begin_page returned

  explicit open_page(const test_page& page) {
    init_test_job(&job);
    const std::string path = scratch_dir() + "/page.ras";
    write_raster_file(path, {page});
    fd = open(path.c_str(), O_RDONLY);
    job.raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
    job.page_count = 1;
    job.pages_begun = 1;
    job.settings.page_length = UINT32_MAX / 2;
    EXPECT_NE(0u, cupsRasterReadHeader2(job.raster, &header));
    fake_printer discarded;
    printer_stream_swap swap(discarded);
    begun = begin_page(&job, geometry_of(header));
  }
  ~open_page() {
    release_job(&job);
    close(fd);
  }

  // The page's lines as the filter's page loop reads and pushes them, then
  // the page's end; what the first failure returned.
  int push_lines() {
    for (uint32_t y = 0; y < header.cupsHeight; ++y) {
      unsigned char* line = ::next_line(&job);
      if (line == nullptr || cupsRasterReadPixels(job.raster, line, header.cupsBytesPerLine) == 0) break;
      int result = line_done(&job);
      if (result != 0) return result;
    }
    return finish_page(&job);
  }

  // The next line the raster gives, as the filter would read it.
  std::string next_line() {
    std::string line(header.cupsBytesPerLine, '\0');
    cupsRasterReadPixels(job.raster, reinterpret_cast<unsigned char*>(&line[0]), header.cupsBytesPerLine);
    return line;
  }
};

// A page whose every line has dots except the listed blank ones.
test_page dotted_page(unsigned width, unsigned height, unsigned dpi, unsigned blank_lines = 0) {
  test_page page = blank_page(width, height, dpi, dpi, 24);
  for (unsigned y = blank_lines; y < height; ++y) set_dot(page, (y * 5) % width, y);
  return page;
}

}  // namespace

TEST(band_assembly, stops_at_the_first_failure_and_reads_no_further_line) {
  const struct {
    const char* name;
    test_page page;
    size_t byte_budget;  // what the printer stream takes
    int result;
    unsigned next_line;  // the line the raster gives next
  } cases[] = {
      {"band_write_fails", dotted_page(32, 100, 180), 0, -1, 24},
      {"feed_write_fails", dotted_page(32, 100, 180, 3), 0, 5, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open_page page(c.page);
    ASSERT_EQ(0, page.begun);
    int result;
    {
      fake_printer printer;
      printer.byte_budget = c.byte_budget;
      printer_stream_swap swap(printer);
      result = page.push_lines();
    }
    EXPECT_EQ(c.result, result);
    EXPECT_EQ(page_line(c.page, c.next_line), page.next_line());
  }
}

// A page no bit-image mode prints is refused when it begins: before any
// line is read or anything written.
TEST(band_assembly, a_page_without_a_mode_is_refused_before_its_lines) {
  const test_page page = dotted_page(32, 100, 72);
  fake_printer printer;
  unsigned char* line;
  std::unique_ptr<open_page> opened;
  {
    printer_stream_swap swap(printer);
    opened = std::make_unique<open_page>(page);
    line = next_line(&opened->job);
  }
  EXPECT_EQ(22, opened->begun);
  EXPECT_EQ(nullptr, line);
  EXPECT_EQ("", printer.offered);
  EXPECT_EQ(page_line(page, 0), opened->next_line());
}

// libcups reads no page of height 0 from a stream, so this one is only
// told so.
TEST(band_assembly, a_page_of_no_lines_reads_and_writes_nothing) {
  const test_page page = dotted_page(32, 30, 180);
  open_page opened(page);
  opened.header.cupsHeight = 0;
  opened.job.page.geometry.height = 0;
  fake_printer printer;
  int result;
  {
    printer_stream_swap swap(printer);
    result = opened.push_lines();
  }
  EXPECT_EQ(0, result);
  EXPECT_EQ("", printer.offered);
  EXPECT_EQ(page_line(page, 0), opened.next_line());
}

// Lines handed in without a begun page, or after its last line, are refused
// and nothing is written.
TEST(band_assembly, lines_outside_a_begun_page_are_refused) {
  const test_page page = dotted_page(16, 24, 180);
  job_context job = test_job();
  const std::string line(2, '\x80');
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(line.data());
  fake_printer printer;
  std::vector<int> results;
  {
    printer_stream_swap swap(printer);
    results.push_back(next_line(&job) == nullptr ? 22 : 0);
    results.push_back(line_done(&job));
    results.push_back(push_line(&job, bytes));
    results.push_back(finish_page(&job));
  }
  EXPECT_EQ(std::vector<int>({22, 22, 22, 22}), results);
  EXPECT_EQ("", printer.offered);

  open_page opened(page);
  ASSERT_EQ(0, opened.begun);
  fake_printer pushed;
  results.clear();
  {
    printer_stream_swap swap(pushed);
    for (unsigned y = 0; y < 24; ++y) results.push_back(push_line(&opened.job, bytes));
    results.push_back(push_line(&opened.job, bytes));  // a line past the page's height
    results.push_back(finish_page(&opened.job));
    results.push_back(finish_page(&opened.job));  // a page finished twice
  }
  std::vector<int> expected(24, 0);
  expected.insert(expected.end(), {22, 0, 22});
  EXPECT_EQ(expected, results);
}

// Pending feed is 32 bits wide: 70024 lines are fed as they are, not as
// 70024 - 65536. (The filter refuses a page this much longer than its paper
// before it gets here, so the band assembly is run on its own.)
TEST(band_assembly, a_blank_stretch_longer_than_65535_lines_is_fed_whole) {
  test_page page = blank_page(16, 70048);
  for (unsigned y : {0u, 23u, 70024u, 70047u}) set_dot(page, y % 16, y);
  open_page opened(page);
  ASSERT_EQ(0, opened.begun);
  fake_printer printer;
  int result;
  {
    printer_stream_swap swap(printer);
    result = opened.push_lines();
  }
  EXPECT_EQ(0, result);
  EXPECT_TRUE(same_bytes(page_body(page, {band(0, 24), paper_feed(70024), band(70024, 24)}), printer.taken));
}

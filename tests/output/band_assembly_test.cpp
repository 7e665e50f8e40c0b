// print_page and is_blank in the process, where a failing stream and the
// lines left unread must be seen. What pages turn into on the printer
// stream is shown by whole filter runs in page_printing_test.cpp.
#include <gtest/gtest.h>

#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "output/band_assembly.h"
#include "output/setup.h"
#include "page_streams.h"
#include "support/byte_compare.h"
#include "support/fake_printer.h"
#include "support/filter_runner.h"
#include "support/raster_writer.h"

TEST(is_blank, finds_a_dot_in_any_byte_of_any_length) {
  std::vector<unsigned char> bytes(96 + 1, 0);
  for (uint32_t offset = 0; offset < 2; ++offset) {  // an unaligned start as well
    for (uint32_t count = 0; count <= 96; ++count) {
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

// The first page of a raster file opened the way the driver opens it, with
// the buffers sized for the page (or for sizing_page when given).
struct open_page {
  job_context job{};
  page_header header{};
  int fd = -1;

  explicit open_page(const test_page& page, const test_page* sizing_page = nullptr) {
    const std::string path = scratch_dir() + "/page.ras";
    write_raster_file(path, {page});
    fd = open(path.c_str(), O_RDONLY);
    job.raster = cupsRasterOpen(fd, CUPS_RASTER_READ);
    job.page_count = 1;
    EXPECT_NE(0u, cupsRasterReadHeader2(job.raster, &header));
    page_header sizing = header;
    if (sizing_page != nullptr) {
      sizing.cupsBytesPerLine = line_length(*sizing_page);
      sizing.cupsRowCount = sizing_page->row_count;
    }
    EXPECT_EQ(0, ensure_line_buffers(&job, sizing));
  }
  ~open_page() {
    release(job.line_buffer);
    cupsRasterClose(job.raster);
    close(fd);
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

TEST(print_page, stops_at_the_first_failure_and_reads_no_further_line) {
  const struct {
    const char* name;
    test_page page;
    size_t byte_budget;  // what the printer stream takes
    int result;
    unsigned next_line;  // the line the raster gives next
  } cases[] = {
      {"band_write_fails", dotted_page(32, 100, 180), 0, -1, 24},
      {"feed_write_fails", dotted_page(32, 100, 180, 3), 0, 5, 4},
      {"band_without_a_mode", dotted_page(32, 100, 72), size_t(-1), 22, 24},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    open_page page(c.page);
    int result;
    {
      fake_printer printer;
      printer.byte_budget = c.byte_budget;
      printer_stream_swap swap(printer);
      result = print_page(&page.job, page.header);
      if (c.result == 22) {
        EXPECT_EQ("", printer.offered);
      }
    }
    EXPECT_EQ(c.result, result);
    EXPECT_EQ(page_line(c.page, c.next_line), page.next_line());
  }
}

// libcups reads no page of height 0 from a stream, so this one is only
// told so.
TEST(print_page, a_page_of_no_lines_reads_and_writes_nothing) {
  const test_page page = dotted_page(32, 30, 180);
  open_page opened(page);
  opened.header.cupsHeight = 0;
  fake_printer printer;
  printer_stream_swap swap(printer);
  EXPECT_EQ(0, print_page(&opened.job, opened.header));
  EXPECT_EQ("", printer.offered);
  EXPECT_EQ(page_line(page, 0), opened.next_line());
}

TEST(print_page, refuses_a_page_larger_than_its_buffers_before_reading) {
  const test_page small = blank_page(8, 24);
  for (test_page page : {blank_page(64, 30), blank_page(8, 30, 180, 180, 48)}) {
    open_page opened(page, &small);
    fake_printer printer;
    printer_stream_swap swap(printer);
    EXPECT_EQ(22, print_page(&opened.job, opened.header));
    EXPECT_EQ(page_line(page, 0), opened.next_line());
    EXPECT_EQ("", printer.offered);
  }
}

// Pending feed is 32 bits wide: 70024 lines are fed as they are, not as
// 70024 - 65536. (The filter refuses a page this much longer than its paper
// before it gets here, so the band assembly is run on its own.)
TEST(print_page, a_blank_stretch_longer_than_65535_lines_is_fed_whole) {
  test_page page = blank_page(16, 70048);
  for (unsigned y : {0u, 23u, 70024u, 70047u}) set_dot(page, y % 16, y);
  open_page opened(page);
  fake_printer printer;
  printer_stream_swap swap(printer);
  EXPECT_EQ(0, print_page(&opened.job, opened.header));
  EXPECT_TRUE(same_bytes(page_body(page, {band(0, 24), paper_feed(70024), band(70024, 24)}), printer.taken));
}

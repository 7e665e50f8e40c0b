#include "hostile_rasters.h"

#include <gtest/gtest.h>

#include <cstring>

#include "output/page_streams.h"
#include "support/byte_compare.h"

namespace {

// Sink of cupsRasterOpenIO: what libcups writes goes on the string.
ssize_t append_to_string(void* context, unsigned char* buffer, size_t length) {
  static_cast<std::string*>(context)->append(reinterpret_cast<const char*>(buffer), length);
  return static_cast<ssize_t>(length);
}

// libcups read no page header: the stream counts as ended before page 1.
hostile_outcome no_pages() { return {0, {"ERROR: No pages found!"}, job_end(), ""}; }

// The page format check refused page 1: form feed and reset, no set-up. The
// page's DEBUG line shows the value that was wrong.
hostile_outcome refused_first_page(const std::string& debug_field) {
  return {255, {"PAGE: 1 1", "ERROR: CUPS data format error.", "INFO: Ready to print."}, form_feed() + job_end(),
          debug_field};
}

// The page format check found no bit-image mode for page 1's resolution
// pair and band height: refused before anything of the page, 22.
hostile_outcome no_mode_for_first_page(const std::string& resolution, unsigned rows) {
  return {22,
          {"PAGE: 1 1",
           "ERROR: No bit-image mode prints " + resolution + " dpi in bands of " + std::to_string(rows) +
               " lines; page 1 not printed.",
           "INFO: Ready to print."},
          form_feed() + job_end(), ""};
}

// Page 1's raster is longer than the job's Letter paper (11 in) by more
// than a band: refused before anything of it is sent.
hostile_outcome longer_than_the_paper(unsigned lines, unsigned paper_lines, unsigned dpi) {
  return {255,
          {"PAGE: 1 1",
           "ERROR: Page 1 is " + std::to_string(lines) + " lines long, longer than its paper (" +
               std::to_string(paper_lines) + " lines at " + std::to_string(dpi) + " dpi); not printed.",
           "INFO: Ready to print."},
          form_feed() + job_end(), ""};
}

// Every page printed, with these bodies.
hostile_outcome printed(const std::vector<std::string>& bodies) {
  std::vector<std::string> lines;
  for (size_t i = 0; i < bodies.size(); ++i) lines.push_back("PAGE: " + std::to_string(i + 1) + " 1");
  lines.push_back("INFO: Ready to print.");
  return {0, lines, job_stream(bodies), ""};
}

// A stream of these pages, written when a test asks for it.
std::function<std::string()> stream_of(std::vector<test_page> pages, stream_cut cut = no_cut(),
                                       raster_encoding encoding = raster_encoding::plain) {
  return [=] { return raster_stream(pages, cut, encoding); };
}

// 1000024 lines: a million blank, then 24 of dots.
test_page million_line_page() {
  test_page page = blank_page(64, 1000024);
  fill_rect(page, 0, 1000000, 64, 24);
  return page;
}

// A page with dots in its first and its last 24 lines.
test_page band_marked_page(unsigned height) {
  test_page page = blank_page(64, height);
  set_dot(page, 3, 0);
  set_dot(page, 5, height - 24);
  set_dot(page, 7, height - 1);
  return page;
}

// The first lines of a page's picture, as raster lines.
std::vector<std::string> page_lines(const test_page& page, unsigned count) {
  std::vector<std::string> lines;
  for (unsigned y = 0; y < count; ++y) lines.push_back(page_line(page, y));
  return lines;
}

}  // namespace

test_ppd hostile_printer() {
  test_ppd printer = standard_ppd();
  for (const char* keyword : {"DMVShift", "DMHShift"})
    set_option(printer, {keyword, "0", {{"0", ""}, {"-25.4", ""}, {"25.4", ""}}});
  return printer;
}

cups_page_header2_t header_of(const test_page& page) {
  cups_page_header2_t header;
  memset(&header, 0, sizeof header);
  header.HWResolution[0] = page.h_dpi;
  header.HWResolution[1] = page.v_dpi;
  header.NumCopies = page.num_copies;
  header.cupsWidth = page.width;
  header.cupsHeight = page.height;
  header.cupsRowCount = page.row_count;
  header.cupsColorSpace = CUPS_CSPACE_K;
  header.cupsColorOrder = CUPS_ORDER_CHUNKED;
  header.cupsBitsPerPixel = page.bits_per_pixel;
  header.cupsBitsPerColor = page.bits_per_pixel;
  header.cupsBytesPerLine = line_length(page);
  header.cupsNumColors = 1;
  return header;
}

std::string raster_of_header(const cups_page_header2_t& header, const std::vector<std::string>& lines,
                             raster_encoding encoding) {
  std::string out;
  cups_raster_t* raster = cupsRasterOpenIO(
      append_to_string, &out, encoding == raster_encoding::plain ? CUPS_RASTER_WRITE : CUPS_RASTER_WRITE_COMPRESSED);
  cups_page_header2_t copy = header;
  EXPECT_NE(0u, cupsRasterWriteHeader2(raster, &copy));
  for (const std::string& line : lines) {
    std::string bytes = line;
    EXPECT_NE(0u, cupsRasterWritePixels(raster, reinterpret_cast<unsigned char*>(&bytes[0]),
                                        static_cast<unsigned>(bytes.size())));
  }
  cupsRasterClose(raster);
  return out;
}

std::vector<hostile_raster> hostile_rasters() {
  const test_page blank = blank_page(64, 24);
  const test_page dotted = random_page(64, 24, 11, 0.3);
  test_page dot_at_top = blank_page(64, 24);
  set_dot(dot_at_top, 3, 0);
  // A page whose stream breaks off in line 30: the lines before print as a
  // band of 24, a feed and a band of the 6 rows read, as a page of 30 would
  // not (its last band would end on line 29).
  const test_page cut_page = random_page(64, 48, 21, 0.3);
  const std::vector<page_event> first_30_lines = {band(0, 24), paper_feed(24), band(24, 6)};
  const auto cut_page_outcome = [=] { return printed({page_body(cut_page, first_30_lines)}); };
  // What stays on the paper of a page shifted up by an inch (180 lines).
  const test_page offset_page = random_page(64, 120, 31, 0.3);
  const auto edit = [](test_page page, std::function<void(cups_page_header2_t&)> change) {
    page.edit_header = std::move(change);
    return stream_of({page});
  };

  return {
      // libcups' cupsRasterReadHeader2 refuses these headers itself: no page
      // header is read, so the stream ends there.
      {"libcups_refuses_height_zero", edit(blank, [](cups_page_header2_t& h) { h.cupsHeight = 0; }), no_pages},
      {"libcups_refuses_bytes_per_line_zero",
       edit(blank, [](cups_page_header2_t& h) { h.cupsWidth = 0, h.cupsBytesPerLine = 0; }), no_pages},
      {"libcups_refuses_bits_per_pixel_zero", edit(blank, [](cups_page_header2_t& h) { h.cupsBitsPerPixel = 0; }),
       no_pages},
      {"libcups_refuses_bits_per_pixel_above_240",
       edit(blank, [](cups_page_header2_t& h) { h.cupsBitsPerPixel = 248, h.cupsBytesPerLine = 31 * 64, h.cupsHeight = 1; }),
       no_pages},
      {"libcups_refuses_bits_per_color_above_16", edit(blank, [](cups_page_header2_t& h) { h.cupsBitsPerColor = 17; }),
       no_pages},
      {"libcups_refuses_a_line_of_2_gib",
       [=] {
         cups_page_header2_t h = header_of(blank);
         h.cupsBytesPerLine = 0x80000000u;
         return raster_of_header(h, {});
       },
       no_pages},
      {"libcups_refuses_a_line_of_no_whole_pixels",  // 16-bit pixels in 9 bytes
       edit(blank, [](cups_page_header2_t& h) { h.cupsBitsPerPixel = 16, h.cupsBitsPerColor = 16, h.cupsBytesPerLine = 9; }),
       no_pages},
      {"libcups_refusal_on_page_two_ends_the_job_well",
       [=] {
         test_page empty = blank;
         empty.edit_header = [](cups_page_header2_t& h) { h.cupsHeight = 0; };
         return raster_stream({dotted, empty});
       },
       [=] { return printed({page_body(dotted, {band(0, 24)})}); }},
      {"cut_inside_the_first_header", stream_of({dotted}, cut_inside_header(0, 400)), no_pages},

      // The filter's page format check refuses these: it prints 1 bit per
      // pixel, whole lines of (width + 7) / 8 bytes, bands of 1 to 65535
      // lines, black only.
      {"width_zero_with_8_bytes_per_line", edit(blank, [](cups_page_header2_t& h) { h.cupsWidth = 0; }),
       [] { return refused_first_page("0x24 pixels"); }},
      {"bytes_per_line_one_more_than_the_width", edit(dotted, [](cups_page_header2_t& h) { h.cupsBytesPerLine = 9; }),
       [] { return refused_first_page("9 bytes per line"); }},
      {"bytes_per_line_one_less_than_the_width", edit(dotted, [](cups_page_header2_t& h) { h.cupsBytesPerLine = 7; }),
       [] { return refused_first_page("7 bytes per line"); }},
      {"two_bits_per_pixel",
       edit(blank, [](cups_page_header2_t& h) { h.cupsBitsPerPixel = 2, h.cupsBitsPerColor = 2, h.cupsBytesPerLine = 16; }),
       [] { return refused_first_page("2 bits per pixel"); }},
      {"eight_bits_per_pixel_in_one_bit_lines",
       edit(blank, [](cups_page_header2_t& h) { h.cupsBitsPerPixel = 8, h.cupsBitsPerColor = 8; }),
       [] { return refused_first_page("8 bits per pixel"); }},
      {"row_count_zero", edit(dotted, [](cups_page_header2_t& h) { h.cupsRowCount = 0; }),
       [] { return refused_first_page("0 rows per band"); }},
      {"row_count_65536", edit(dotted, [](cups_page_header2_t& h) { h.cupsRowCount = 65536; }),
       [] { return refused_first_page("65536 rows per band"); }},
      {"row_count_4294967295", edit(dotted, [](cups_page_header2_t& h) { h.cupsRowCount = 0xFFFFFFFFu; }),
       [] { return refused_first_page("4294967295 rows per band"); }},
      {"colour_space_768_outside_the_enum",  // found by fuzz_job: read as the enum, undefined behaviour
       edit(dotted, [](cups_page_header2_t& h) { h.cupsColorSpace = static_cast<cups_cspace_t>(768); }),
       [] { return refused_first_page("colour space 768"); }},

      // Pages no bit-image mode prints: refused before their blank lines
      // feed any paper, with dots or without.
      {"row_count_65535_blank_page_has_no_mode", edit(blank, [](cups_page_header2_t& h) { h.cupsRowCount = 65535; }),
       [] { return no_mode_for_first_page("180x180", 65535); }},
      {"row_count_65535_with_a_dot_has_no_mode",
       edit(dot_at_top, [](cups_page_header2_t& h) { h.cupsRowCount = 65535; }),
       [] { return no_mode_for_first_page("180x180", 65535); }},
      {"resolution_zero_with_a_dot_has_no_mode",
       edit(dot_at_top, [](cups_page_header2_t& h) { h.HWResolution[0] = h.HWResolution[1] = 0; }),
       [] { return no_mode_for_first_page("0x0", 24); }},
      {"resolution_zero_blank_page_has_no_mode",
       edit(blank, [](cups_page_header2_t& h) { h.HWResolution[0] = h.HWResolution[1] = 0; }),
       [] { return no_mode_for_first_page("0x0", 24); }},
      {"180x1_dpi_feeds_no_paper_before_its_refusal",  // 20000 blank lines were 111 inches of paper
       [] {
         test_page page = blank_page(64, 20024, 180, 1, 24);
         set_dot(page, 5, 20010);
         return raster_stream({page}, no_cut(), raster_encoding::compressed);
       },
       [] { return no_mode_for_first_page("180x1", 24); }},

      // Wider than a bit image carries: refused before any buffer is sized
      // for it, blank or not.
      {"width_8192_blank_page_is_refused", stream_of({blank_page(8192, 24)}, no_cut(), raster_encoding::compressed),
       [] { return refused_first_page("8192x24 pixels"); }},
      {"width_268435456_is_refused",  // a 1.8 KB header once took 775 MB
       [=] {
         cups_page_header2_t h = header_of(dotted);
         h.cupsWidth = 1u << 28, h.cupsBytesPerLine = 1u << 25;
         return raster_of_header(h, {});
       },
       [] { return refused_first_page("268435456x24 pixels"); }},
      {"width_4294967295_is_refused",
       [=] {
         cups_page_header2_t h = header_of(dotted);
         h.cupsWidth = 0xFFFFFFFFu, h.cupsBytesPerLine = 0x20000000u;
         return raster_of_header(h, {});
       },
       [] { return refused_first_page("4294967295x24 pixels"); }},

      // Rasters far longer than the job's paper: refused before anything of
      // them is sent, not fed for ever.
      {"height_4294967295_is_longer_than_the_paper",
       [=] {
         cups_page_header2_t h = header_of(cut_page);
         h.cupsHeight = 0xFFFFFFFFu;
         return raster_of_header(h, page_lines(cut_page, 30));
       },
       [] { return longer_than_the_paper(0xFFFFFFFFu, 1980, 180); }},
      {"offset_up_on_a_page_of_4294967224_lines",  // found by fuzz_job: the final band wrapped to line 84
       [=] {
         cups_page_header2_t h = header_of(offset_page);
         h.cupsHeight = 0xFFFFFFB8u;
         std::vector<std::string> lines(180, std::string(8, '\xFF'));  // shifted above the paper's top
         for (const std::string& line : page_lines(offset_page, offset_page.height)) lines.push_back(line);
         return raster_of_header(h, lines);
       },
       [] { return longer_than_the_paper(0xFFFFFFB8u, 1980, 180); }, true, "DMVShift=-25.4"},
      {"a_million_blank_lines_then_a_band_is_longer_than_the_paper",
       [] { return raster_stream({million_line_page()}, no_cut(), raster_encoding::compressed); },
       [] { return longer_than_the_paper(1000024, 1980, 180); }, false},
      {"one_band_longer_than_the_paper_prints",  // room for the rounding of a rasterizer's last band
       [] { return raster_stream({band_marked_page(1980 + 24)}, no_cut(), raster_encoding::compressed); },
       [] {
         test_page page = band_marked_page(1980 + 24);
         return printed({page_body(page, {band(0, 24), paper_feed(1980), band(1980, 24)})});
       }},
      {"one_line_more_is_longer_than_the_paper",
       [] { return raster_stream({blank_page(64, 1980 + 24 + 1)}, no_cut(), raster_encoding::compressed); },
       [] { return longer_than_the_paper(1980 + 24 + 1, 1980, 180); }},

      // Streams that break off inside a line.
      {"cut_inside_a_line", stream_of({cut_page}, cut_after_lines(0, 30, 3)), cut_page_outcome},
      {"cut_inside_a_compressed_line",
       [=] {
         // libcups holds a compressed line back until the next one shows
         // whether it repeats, so the cut is placed between the streams of
         // 30 and of 31 whole lines: inside line 30.
         const cups_page_header2_t h = header_of(cut_page);
         std::string lines_30 = raster_of_header(h, page_lines(cut_page, 31), raster_encoding::compressed);
         std::string lines_31 = raster_of_header(h, page_lines(cut_page, 32), raster_encoding::compressed);
         EXPECT_EQ(0u, lines_31.rfind(lines_30, 0)) << "the shorter stream is no prefix of the longer";
         return lines_31.substr(0, (lines_30.size() + lines_31.size()) / 2);
       },
       cut_page_outcome},

  };
}

#include "support/dot_check.h"

#include <cstdarg>
#include <cstdio>

#include "support/printer_bytes.h"

namespace {

// Counts count mismatches in the report and describes them in one line
// while fewer than max_described_mismatches lines have been written.
void mismatch(dot_check_report& report, uint64_t count, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
void mismatch(dot_check_report& report, uint64_t count, const char* format, ...) {
  report.mismatches += count;
  if (report.described.size() >= max_described_mismatches) return;
  char line[512];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(line, sizeof line, format, arguments);
  va_end(arguments);
  report.described.push_back(line);
}

// Whether the raster has a dot at output pixel (x, y), the raster moved by
// the print offset; nothing outside the page.
bool expected_dot(const raster_dots& page, const dot_offset& offset, int64_t x, int64_t y) {
  const int64_t column = x - offset.columns, line = y - offset.lines;
  if (x < 0 || y < 0 || x >= page.width || y >= page.height) return false;
  if (column < 0 || line < 0 || column >= page.width || line >= page.height) return false;
  const size_t at = static_cast<size_t>(line) * page.bytes_per_line + static_cast<size_t>(column / 8);
  return at < page.lines.size() && (page.lines[at] & (0x80u >> (column % 8))) != 0;
}

// The dots of a pass that, raised by drop lines, are not dots the raster
// expects; the first of them goes to miss.
uint64_t pass_misses(const raster_dots& page, const dot_offset& offset, const std::vector<pixel_dot>& dots,
                     uint32_t drop, pixel_dot& miss) {
  uint64_t misses = 0;
  for (const pixel_dot& d : dots)
    if (!expected_dot(page, offset, d.x, int64_t{d.y} - drop) && misses++ == 0) miss = d;
  return misses;
}

// Whether none of the dots, raised by drop lines, has been printed yet.
// Only for a pass whose dots all lie on the page at that drop.
bool pass_is_fresh(const std::vector<uint8_t>& printed, uint32_t width, const std::vector<pixel_dot>& dots,
                   uint32_t drop) {
  for (const pixel_dot& d : dots)
    if (printed[static_cast<size_t>(d.y - drop) * width + d.x] != 0) return false;
  return true;
}

// Holds one printed page against its raster page: places every pass at the
// drop it fits (preferring one that prints dots not printed yet, and among
// those the previous pass's), then checks that each expected dot was
// printed exactly once.
void compare_page(uint32_t number, const raster_dots& page, const printed_page& printed, const dot_offset& offset,
                  dot_check_report& report) {
  const uint32_t width = page.width, height = page.height;
  // Feeds step 1/180 inch: finer lines down may be missed by one.
  const uint32_t max_drop = page.vertical_dpi > feed_steps_per_inch ? 1 : 0;
  std::vector<uint8_t> printed_count(static_cast<size_t>(width) * height, 0);
  std::vector<pixel_dot> dots;
  uint32_t previous_drop = 0;

  for (const printed_pass& pass : printed.passes) {
    if (pass.mode->horizontal_dpi != page.horizontal_dpi || pass.mode->vertical_dpi != page.vertical_dpi) {
      mismatch(report, 1, "page %u: the pass at offset %zu prints at %ux%u dpi, the raster is %ux%u dpi", number,
               pass.offset, pass.mode->horizontal_dpi, pass.mode->vertical_dpi, page.horizontal_dpi,
               page.vertical_dpi);
      continue;
    }
    pass_raster_pixels(printed, pass, page.horizontal_dpi, page.vertical_dpi, dots);
    ++report.passes;
    bool fits[2] = {false, false}, fresh[2] = {false, false};
    uint64_t misses[2] = {0, 0};
    pixel_dot miss[2] = {{0, 0}, {0, 0}};
    for (uint32_t drop = 0; drop <= max_drop; ++drop) {
      misses[drop] = pass_misses(page, offset, dots, drop, miss[drop]);
      fits[drop] = misses[drop] == 0;
      fresh[drop] = fits[drop] && pass_is_fresh(printed_count, width, dots, drop);
    }
    uint32_t drop = 0;
    if (fresh[previous_drop]) drop = previous_drop;
    else if (fresh[0] || fresh[1]) drop = fresh[0] ? 0 : 1;
    else if (fits[0] || fits[1]) drop = fits[0] ? 0 : 1;
    else {
      // A pass that fits nowhere counts where it misses least (where the
      // previous one landed on a tie), so that only the dots it lacks show
      // as missing below.
      drop = previous_drop;
      if (max_drop != 0 && misses[1 - drop] < misses[drop]) drop = 1 - drop;
      mismatch(report, misses[drop],
               "page %u: the pass at offset %zu prints %llu dot%s where the raster has none, the first at pixel (%u, %u)",
               number, pass.offset, static_cast<unsigned long long>(misses[drop]), misses[drop] == 1 ? "" : "s",
               miss[drop].x, miss[drop].y);
    }
    previous_drop = drop;
    if (drop != 0) ++report.passes_low;
    for (const pixel_dot& d : dots) {
      if (d.y < drop || d.x >= width || d.y - drop >= height) continue;
      uint8_t& count = printed_count[static_cast<size_t>(d.y - drop) * width + d.x];
      if (count < UINT8_MAX) ++count;
    }
  }

  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t count = printed_count[static_cast<size_t>(y) * width + x];
      const bool wanted = expected_dot(page, offset, x, y);
      if (wanted && count == 1) ++report.dots;
      else if (wanted && count == 0)
        mismatch(report, 1, "page %u: the raster's dot at pixel (%u, %u) is not printed", number, x, y);
      else if (count > 1)
        mismatch(report, count - 1, "page %u: the dot at pixel (%u, %u) is printed %u times", number, x, y, count);
    }
}

}  // namespace

int check_stream_dots(const unsigned char* bytes, size_t size, const std::vector<raster_dots>& pages,
                      const dot_offset& offset, stream_preview& preview, dot_check_report& report) {
  report = dot_check_report{};
  preview = stream_preview{};
  // Head position 0 is the page's origin; the raster's width bounds the
  // passes, as the paper's edge would.
  model_options options;
  if (!pages.empty() && pages[0].horizontal_dpi != 0)
    options.page_width = static_cast<uint32_t>(
        (uint64_t{pages[0].width} * unit_step_per_inch + pages[0].horizontal_dpi - 1) / pages[0].horizontal_dpi);
  if (preview_stream(bytes, size, options, preview) != 0) {
    const diagnostic* error = first_diagnostic(preview.diagnostics, DIAGNOSTIC_ERROR);
    mismatch(report, 1, "the printer stream has errors; the first at offset %zu: %s",
             error != nullptr ? error->offset : size_t{0}, error != nullptr ? error->text.c_str() : "?");
    return 1;
  }
  if (preview.run.pages.size() != pages.size())
    mismatch(report, 1, "the stream prints %zu pages, the raster has %zu", preview.run.pages.size(), pages.size());
  for (size_t i = 0; i < pages.size() && i < preview.run.pages.size(); ++i)
    compare_page(static_cast<uint32_t>(i + 1), pages[i], preview.run.pages[i], offset, report);
  return report.mismatches == 0 ? 0 : 1;
}

std::string describe_mismatches(const dot_check_report& report) {
  std::string text;
  for (const std::string& line : report.described) text += "mismatch: " + line + "\n";
  if (report.mismatches != 0) text += std::to_string(report.mismatches) + " mismatches in all\n";
  return text;
}

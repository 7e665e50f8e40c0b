// Fuzz target: dmpr-preview on any byte string, as if it were a printer
// command stream. The input is parsed, played on the printer model and
// summarised, and its first pages and its last are drawn: on a small sheet
// at a low resolution, and at the stream's own resolution when that bitmap
// is small. (A few bytes make hundreds of pages; drawing them all would
// spend the fuzzer's time on the same sheet.)
//
// Besides the sanitizers' findings: the parser's items lie inside the input,
// one after the other, and the bytes they cover are what it says it parsed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "dmpr-preview/page_render.h"
#include "dmpr-preview/preview.h"
#include "dmpr-preview/summary.h"

namespace {

FILE* null_output = nullptr;  // where the summary goes

constexpr uint32_t sheet_width = 8 * 3600 + 1800;  // 8.5 inch, in 1/3600 inch
constexpr uint32_t sheet_left_margin = 3600 / 4;   // 0.25 inch: head position 0, as on the shipped descriptions
constexpr uint32_t sheet_length = 14 * 3600;       // 14 inch
constexpr uint32_t sheet_dpi = 36;
constexpr uint64_t max_full_pixels = 1u << 20;     // drawn at the stream's resolution only up to here
constexpr size_t drawn_first_pages = 3;            // and the last page

[[noreturn]] void finding(const char* what) {
  fprintf(stderr, "fuzz_preview: %s\n", what);
  abort();
}

// The parser's items cover the parsed bytes from the start, in order.
void check_items(const parsed_stream& stream, size_t size) {
  size_t next = 0;
  for (const stream_item& item : stream.items) {
    if (item.offset != next || item.length == 0 || item.offset + item.length > size)
      finding("an item that does not follow the one before or leaves the input");
    if (item.kind == ITEM_COMMAND && item.data_length != 0 &&
        (item.data_offset < item.offset || item.data_offset + item.data_length != item.offset + item.length))
      finding("bit-image data outside their command");
    next = item.offset + item.length;
  }
  if (next != stream.parsed_bytes || stream.parsed_bytes > size || stream.bytes != size)
    finding("the parsed byte count does not match the items");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  null_output = fopen("/dev/null", "w");
  if (null_output == nullptr) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  stream_preview preview;
  preview_stream(data, size, model_options{sheet_width, sheet_left_margin}, preview);
  check_items(preview.stream, size);
  write_summary(null_output, "fuzz", preview);
  write_diagnostics(null_output, "fuzz", preview.diagnostics);

  render_options sheet;
  sheet.horizontal_dpi = sheet_dpi;
  sheet.vertical_dpi = sheet_dpi;
  sheet.page_width = sheet_width;
  sheet.page_height = sheet_length;
  sheet.printable_area = true;
  render_options full;
  stream_resolution(preview.run, full.horizontal_dpi, full.vertical_dpi);
  const std::vector<printed_page>& pages = preview.run.pages;
  for (size_t i = 0; i < pages.size(); ++i) {
    if (i >= drawn_first_pages && i + 1 != pages.size()) continue;
    const printed_page& page = pages[i];
    page_bitmap bitmap;
    if (render_page(page, sheet, bitmap) != 0) finding("a small sheet could not be drawn");
    uint32_t length = page.settings.page_length != 0 ? page.settings.page_length : page.extent_bottom;
    uint64_t pixels = (uint64_t{page.extent_right} * full.horizontal_dpi / 3600 + 1) *
                      (uint64_t{length} * full.vertical_dpi / 3600 + 1);
    if (pixels <= max_full_pixels) render_page(page, full, bitmap);
  }
  return 0;
}

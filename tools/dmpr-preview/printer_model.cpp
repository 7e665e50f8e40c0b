#include "dmpr-preview/printer_model.h"

#include <cstdint>

namespace {

constexpr uint32_t feed_step = unit_step_per_inch / feed_unit_per_inch;  // one ESC J step, 1/3600 inch

// What a page got wrong, gathered while it prints and reported once when it
// ends, so that a page of misplaced dots gives one line, not thousands.
struct page_findings {
  uint64_t outside_area_dots = 0;
  size_t outside_area_offset = 0;  // first ESC * with such a dot
  uint64_t below_page_dots = 0;
  size_t below_page_offset = 0;
  uint64_t right_edge_passes = 0;
  size_t right_edge_offset = 0;
};

struct model_state {
  model_state(const unsigned char* b, const model_options& o, printer_run& r, diagnostic_list& d)
      : bytes(b), options(o), run(r), diagnostics(d) {}
  const unsigned char* bytes;
  const model_options& options;
  printer_run& run;
  diagnostic_list& diagnostics;
  printer_settings settings;
  bool page_open = false;
  printed_page page;
  page_findings findings;
  size_t next_page_offset = 0;  // where the next page starts
  uint32_t head_x = 0;          // 1/3600 inch right of the left margin (head position 0)
  uint32_t paper_y = 0;         // 1/3600 inch below the top of form: the head's top dot
  bool unit_warned = false;
};

// Positions stop growing here, far beyond any paper, so that a hostile
// stream of endless feeds or passes cannot wrap them around; a pass below
// it still fits in 32 bits.
constexpr uint32_t max_position = UINT32_MAX / 2;

uint32_t advance(uint32_t position, uint64_t step) {
  uint64_t moved = position + step;
  return moved > max_position ? max_position : static_cast<uint32_t>(moved);
}

const char* plural(uint64_t count) { return count == 1 ? "" : "s"; }

uint32_t distance(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

// Starts a page, if none is open: the head's top dot on the first
// printable line, the top margin of the page format in force (the top of
// form when there is none), and head position 0 at the paper's left margin.
void open_page(model_state& s) {
  if (s.page_open) return;
  s.page = printed_page{};
  s.page.number = static_cast<uint32_t>(s.run.pages.size()) + 1;
  s.page.offset = s.next_page_offset;
  s.page.origin_x = s.options.left_margin;
  s.page.origin_y = s.settings.printable_area ? s.settings.printable_top : 0;
  s.findings = page_findings{};
  s.paper_y = s.page.origin_y;
  s.page_open = true;
}

// Ends the open page: reports what went wrong on it and stores it.
void close_page(model_state& s, bool form_feed) {
  if (!s.page_open) return;
  s.page.form_feed = form_feed;
  s.page.settings = s.settings;
  const page_findings& f = s.findings;
  uint32_t n = s.page.number;
  if (f.below_page_dots > 0)
    add_diagnostic(s.diagnostics, DIAGNOSTIC_ERROR, f.below_page_offset, n,
                   "ESC *: %llu dot%s below the page length (page %u, first in this pass)",
                   static_cast<unsigned long long>(f.below_page_dots), plural(f.below_page_dots), n);
  if (f.right_edge_passes > 0)
    add_diagnostic(s.diagnostics, DIAGNOSTIC_ERROR, f.right_edge_offset, n,
                   "ESC *: %llu pass%s past the right edge of the page (page %u, first this one)",
                   static_cast<unsigned long long>(f.right_edge_passes), f.right_edge_passes == 1 ? "" : "es", n);
  if (f.outside_area_dots > 0)
    add_diagnostic(s.diagnostics, DIAGNOSTIC_WARNING, f.outside_area_offset, n,
                   "ESC *: %llu dot%s outside the printable area (page %u, first in this pass)",
                   static_cast<unsigned long long>(f.outside_area_dots), plural(f.outside_area_dots), n);
  s.run.pages.push_back(std::move(s.page));
  s.page_open = false;
}

// The unit ESC $ counts in, in 1/3600 inch. Before any ESC ( U the model
// takes the unit the filter's set-up selects, and says so once.
uint32_t position_unit(model_state& s, const stream_item& item) {
  if (s.settings.unit_steps != 0) return s.settings.unit_steps;
  if (!s.unit_warned)
    add_diagnostic(s.diagnostics, DIAGNOSTIC_WARNING, item.offset, s.page.number,
                   "%s before any ESC ( U: taking a unit of %u/3600 inch", item_name(item), filter_unit_step);
  s.unit_warned = true;
  return filter_unit_step;
}

// ESC * m n data: prints the columns from the head position (right of the
// page's left margin) down from the paper position and moves the head past
// them.
void print_pass(model_state& s, const stream_item& item) {
  open_page(s);
  const bit_image_mode& mode = *item.mode;
  uint32_t across = column_pitch(mode);
  uint32_t down = row_pitch(mode);

  printed_pass pass;
  pass.offset = item.offset;
  pass.x = advance(s.page.origin_x, s.head_x);
  pass.y = s.paper_y;
  pass.mode = &mode;
  pass.mode_number = item.mode_number;
  pass.columns = item.value;
  pass.data.assign(s.bytes + item.data_offset, s.bytes + item.data_offset + item.data_length);

  if (pass.columns == 0)
    add_diagnostic(s.diagnostics, DIAGNOSTIC_WARNING, item.offset, s.page.number, "ESC * of 0 columns");

  const printer_settings& settings = s.settings;
  uint64_t outside_area = 0, below_page = 0;
  for_each_dot(pass, [&](uint64_t x, uint64_t y) {
    uint32_t dot_x = static_cast<uint32_t>(x);  // both below 2^32: see max_position
    uint32_t dot_y = static_cast<uint32_t>(y);
    ++s.page.dots;
    if (settings.page_length != 0 && dot_y >= settings.page_length) ++below_page;
    if (settings.printable_area && (dot_y < settings.printable_top || dot_y >= settings.printable_bottom))
      ++outside_area;
    if (dot_x + across > s.page.extent_right) s.page.extent_right = dot_x + across;
    if (dot_y + down > s.page.extent_bottom) s.page.extent_bottom = dot_y + down;
  });
  if (below_page > 0 && s.findings.below_page_dots == 0) s.findings.below_page_offset = item.offset;
  s.findings.below_page_dots += below_page;
  if (outside_area > 0 && s.findings.outside_area_dots == 0) s.findings.outside_area_offset = item.offset;
  s.findings.outside_area_dots += outside_area;

  uint64_t last_column_x = pass.columns == 0 ? pass.x : pass.x + static_cast<uint64_t>(pass.columns - 1) * across;
  if (s.options.page_width != 0 && pass.columns != 0 && last_column_x >= s.options.page_width) {
    if (s.findings.right_edge_passes == 0) s.findings.right_edge_offset = item.offset;
    ++s.findings.right_edge_passes;
  }

  uint64_t travel = static_cast<uint64_t>(pass.columns) * across;
  s.page.head_travel += travel;
  s.head_x = advance(s.head_x, travel);
  s.page.passes.push_back(std::move(pass));
}

// Plays one item.
void play(model_state& s, const stream_item& item) {
  printer_settings& settings = s.settings;
  switch (item.kind) {
    case ITEM_EXIT_PACKET:
      s.run.exit_packet = true;
      return;
    case ITEM_CANCEL_PADDING:  // zero bytes: the printer does nothing with them
      return;
    case ITEM_CARRIAGE_RETURN:
      if (s.page_open) s.page.head_travel += s.head_x;
      s.head_x = 0;
      return;
    case ITEM_FORM_FEED:
      open_page(s);  // a form feed with nothing before it ejects a blank page
      close_page(s, true);  // the next page starts at its top margin: see open_page
      s.next_page_offset = item.offset + item.length;
      return;
    case ITEM_COMMAND:
      break;
  }

  if (is_command(item, command_reset)) {
    // ESC @: back to the printer's own settings.
    if (s.page_open && !s.page.passes.empty())
      add_diagnostic(s.diagnostics, DIAGNOSTIC_WARNING, item.offset, s.page.number,
                     "ESC @ in the middle of page %u resets the set-up", s.page.number);
    settings = printer_settings{};
    s.head_x = 0;
    s.unit_warned = false;
    ++s.run.resets;
  } else if (is_command(item, command_pitch)) {
    settings.pitch = true;
  } else if (is_command(item, command_quality)) {
    settings.quality = static_cast<int>(item.value);
  } else if (is_command(item, command_direction)) {
    settings.direction = static_cast<int>(item.value);
  } else if (is_command(item, command_unit)) {
    settings.unit_steps = item.value;
  } else if (is_command(item, command_page_length)) {
    settings.page_length = item.value * position_unit(s, item);
    if (settings.page_length == 0)
      add_diagnostic(s.diagnostics, DIAGNOSTIC_WARNING, item.offset, s.page.number, "ESC ( C: a page length of 0");
  } else if (is_command(item, command_page_format)) {
    // The area counts at once for the checks, but an open page has already
    // started at the old top margin: the new one places the next page.
    if (s.page_open)
      add_diagnostic(s.diagnostics, DIAGNOSTIC_WARNING, item.offset, s.page.number,
                     "ESC ( c in the middle of page %u: its top margin takes effect on the next page", s.page.number);
    uint32_t unit = position_unit(s, item);
    settings.printable_area = true;
    settings.printable_top = item.value * unit;
    settings.printable_bottom = item.value2 * unit;
    if (settings.printable_top >= settings.printable_bottom)
      add_diagnostic(s.diagnostics, DIAGNOSTIC_WARNING, item.offset, s.page.number,
                     "ESC ( c: top margin %u at or below bottom margin %u", item.value, item.value2);
    else if (settings.page_length != 0 && settings.printable_bottom > settings.page_length)
      add_diagnostic(s.diagnostics, DIAGNOSTIC_WARNING, item.offset, s.page.number,
                     "ESC ( c: bottom margin %u below the page length", item.value2);
  } else if (is_command(item, command_feed)) {
    open_page(s);
    if (item.value == 0)
      add_diagnostic(s.diagnostics, DIAGNOSTIC_WARNING, item.offset, s.page.number, "ESC J 0 moves no paper");
    s.paper_y = advance(s.paper_y, item.value * feed_step);
    s.page.paper_feed += item.value * feed_step;
  } else if (is_command(item, command_position)) {
    uint32_t x = item.value * position_unit(s, item);
    if (s.page_open) s.page.head_travel += distance(x, s.head_x);
    s.head_x = x;
  } else if (is_command(item, command_bit_image)) {
    print_pass(s, item);
  }
}

}  // namespace

uint32_t column_pitch(const bit_image_mode& mode) { return unit_step_per_inch / mode.horizontal_dpi; }
uint32_t row_pitch(const bit_image_mode& mode) { return unit_step_per_inch / mode.vertical_dpi; }

int run_printer_model(const unsigned char* bytes, const parsed_stream& stream, const model_options& options,
                      printer_run& run, diagnostic_list& diagnostics) {
  run = printer_run{};
  uint32_t errors_before = diagnostics.errors;
  model_state s(bytes, options, run, diagnostics);
  for (const stream_item& item : stream.items) play(s, item);

  bool complete = stream.parsed_bytes == stream.bytes;  // a parse error already says why it stops
  if (s.page_open) {
    if (complete)
      add_diagnostic(diagnostics, DIAGNOSTIC_WARNING, stream.bytes, s.page.number,
                     "page %u not ended by a form feed", s.page.number);
    close_page(s, false);
  }
  size_t count = stream.items.size();
  bool job_end = count >= 2 && is_command(stream.items[count - 2], command_reset) &&
                 stream.items[count - 1].kind == ITEM_CARRIAGE_RETURN;
  if (complete && !job_end)
    add_diagnostic(diagnostics, DIAGNOSTIC_WARNING, stream.bytes, 0,
                   "the stream does not end with the job's end, ESC @ and CR");

  for (const printed_page& page : run.pages) {
    run.passes += page.passes.size();
    run.dots += page.dots;
  }
  run.cancelled = stream.cancelled;
  return diagnostics.errors > errors_before ? 1 : 0;
}

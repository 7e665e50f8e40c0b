/*
 * Turns a played stream into plain text. write_summary prints the stream totals, then a line for
 * each page, with a set-up line before it when the settings differ from the page before, and ends
 * with the diagnostic counts. write_diagnostics prints the findings themselves, separately.
 * Nothing here changes the preview; lengths stay in 1/3600 inch until they are printed.
 */
#include "dmpr-preview/summary.h"

#include <cstring>

namespace {

// Fits only nouns that take a plain s; "pass" needs "es", so its callers choose that ending
// themselves.
const char* plural(uint64_t count) { return count == 1 ? "" : "s"; }

double inches(uint64_t steps) { return static_cast<double>(steps) / unit_step_per_inch; }

// Compares field by field: a setting added to printer_settings must be added here too, or a page
// that changes only that setting gets no new set-up line.
bool same_settings(const printer_settings& a, const printer_settings& b) {
  return a.pitch == b.pitch && a.quality == b.quality && a.direction == b.direction &&
         a.unit_steps == b.unit_steps && a.page_length == b.page_length && a.printable_area == b.printable_area &&
         a.printable_top == b.printable_top && a.printable_bottom == b.printable_bottom;
}

// A length in 1/3600 inch as the units the stream sent it in, and inches.
void write_length(FILE* out, uint32_t length, uint32_t unit_steps) {
  // The test also guards the division. With a unit of 10 steps, a length of 39600 prints as "3960
  // units = 11.00 in"; a length that is no whole multiple of the unit has its count rounded down.
  if (unit_steps != 0) fprintf(out, "%u units = ", length / unit_steps);
  fprintf(out, "%.2f in", inches(length));
}

// The set-up commands' effect, on one line.
void write_settings(FILE* out, const printer_settings& s) {
  fprintf(out, "pitch %s", s.pitch ? "set (ESC P)" : "not set");
  // -1 means not sent, so it is tested first; otherwise it would be reported as standard.
  if (s.quality < 0)
    fprintf(out, "; quality not set");
  else
    fprintf(out, "; quality %s (FS x %d)", s.quality == 1 ? "high speed" : "standard", s.quality);
  if (s.direction < 0)
    fprintf(out, "; direction not set");
  else
    fprintf(out, "; direction %s (ESC U %d)", s.direction == 1 ? "unidirectional" : "bidirectional", s.direction);
  if (s.unit_steps == 0)
    fprintf(out, "; unit not set");
  else
    fprintf(out, "; unit %u/3600 inch", s.unit_steps);
  fprintf(out, "; page length ");
  if (s.page_length == 0)
    fprintf(out, "not set");
  else
    write_length(out, s.page_length, s.unit_steps);
  if (!s.printable_area) {
    fprintf(out, "; printable area not set\n");
    // This path has already ended the line itself, as the last fprintf below does for the other.
    return;
  }
  fprintf(out, "; printable area from ");
  write_length(out, s.printable_top, s.unit_steps);
  fprintf(out, " to ");
  write_length(out, s.printable_bottom, s.unit_steps);
  fprintf(out, " below the top of form\n");
}

// The modes a page's passes use, as "0x27 (180x180 dpi, 24 dots)".
void write_modes(FILE* out, const printed_page& page) {
  // Indexed by the 8-bit mode number, so 256 entries cover every value. Modes come out in order of
  // first use.
  uint8_t seen[256] = {};
  const char* separator = "";
  for (const printed_pass& pass : page.passes) {
    if (seen[pass.mode_number]) continue;
    seen[pass.mode_number] = 1;
    fprintf(out, "%smode 0x%02X (%ux%u dpi, %u dots)", separator, pass.mode_number, pass.mode->horizontal_dpi,
            pass.mode->vertical_dpi, pass.mode->dots_per_column);
    separator = ", ";
  }
}

void write_page(FILE* out, const printed_page& page) {
  fprintf(out, "page %u (from offset %zu): %zu pass%s", page.number, page.offset, page.passes.size(),
          page.passes.size() == 1 ? "" : "es");
  if (!page.passes.empty()) {
    fprintf(out, " in ");
    write_modes(out, page);
  }
  fprintf(out, "; %llu dot%s", static_cast<unsigned long long>(page.dots), plural(page.dots));
  // The extents are measured from the paper's left edge and the top of form, so the size includes
  // the blank margins before the first dot.
  if (page.dots != 0) fprintf(out, " within %.2f x %.2f in", inches(page.extent_right), inches(page.extent_bottom));
  fprintf(out, "; paper fed %.2f in; head travel %.2f in%s\n", inches(page.paper_feed), inches(page.head_travel),
          page.form_feed ? "" : "; no form feed");
}

}  // namespace

void write_summary(FILE* out, const char* source, const stream_preview& preview) {
  const printer_run& run = preview.run;
  fprintf(out, "%s: %zu bytes, %zu page%s, %llu pass%s, %llu dot%s\n", source, preview.stream.bytes, run.pages.size(),
          plural(run.pages.size()), static_cast<unsigned long long>(run.passes), run.passes == 1 ? "" : "es",
          static_cast<unsigned long long>(run.dots), plural(run.dots));
  fprintf(out, "job: exit-packet command %s; %u reset%s (ESC @)\n", run.exit_packet ? "sent" : "not sent",
          run.resets, plural(run.resets));
  const printer_settings* previous = nullptr;
  for (const printed_page& page : run.pages) {
    // Compares with the page just before, not with all earlier ones: settings A, B, A give three
    // set-up lines.
    if (previous == nullptr || !same_settings(*previous, page.settings)) {
      fprintf(out, "set-up for page %u: ", page.number);
      write_settings(out, page.settings);
    }
    previous = &page.settings;
    write_page(out, page);
  }
  if (run.cancelled) fprintf(out, "cancelled: the stream ends with the cancellation tail\n");
  const diagnostic_list& d = preview.diagnostics;
  fprintf(out, "%u error%s, %u warning%s\n", d.errors, plural(d.errors), d.warnings, plural(d.warnings));
}

void write_diagnostics(FILE* out, const char* source, const diagnostic_list& diagnostics) {
  for (const diagnostic& entry : diagnostics.entries)
    fprintf(out, "%s: offset %zu: %s: %s\n", source, entry.offset,
            entry.level == DIAGNOSTIC_ERROR ? "error" : "warning", entry.text.c_str());
}

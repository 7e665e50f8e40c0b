// dmpr-app-align-check: a program of the app's alignment page test (never
// installed). It plays the stream of a printed alignment page on the
// preview's printer model, draws the page where the printer puts it on the
// paper, and checks it there:
//   - the ruler ticks: at every millimetre, on the dot mm x dpi / 25.4
//     (rounded) from the paper's corner, moved by the print offset
//     (offset_in_dots at the page's resolution), each tick as long as its
//     millimetre asks, worked out here without the page's own code;
//   - the whole page: the alignment page drawn for this sheet, resolution
//     and offset text, moved by the offset, dot for dot, and no dot
//     outside the printable area.
//
// usage: dmpr-app-align-check --dpi HxV --media WIDTHxLENGTH --down HMM --right HMM STREAM
//
// Lengths in hundredths of a millimetre; --down and --right are the print
// offset the page's job got (positive: down and right). The printer
// starts at the app's margins: column 0 at the left margin, line 0 at the
// top margin of the page format.
// Exit status 0 when the page is right, 1 when it is not (what is wrong on
// standard error), 2 when the stream cannot be read or the arguments are wrong.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "alignment_page.h"
#include "dmpr-preview/preview.h"
#include "heads.h"
#include "output/setup.h"

namespace {

constexpr int CHECK_RIGHT = 0;
constexpr int CHECK_WRONG = 1;
constexpr int CHECK_UNREADABLE = 2;
constexpr uint32_t units_per_inch = 3600;  // the printer model's positions
constexpr int hmm_per_inch = 2540;
constexpr int um_per_hmm = 10;

struct arguments {
  uint32_t h_dpi = 0, v_dpi = 0;
  int width = 0, length = 0;  // hundredths of a millimetre
  int down = 0, right = 0;
  const char* stream = nullptr;
};

bool parse_pair(const char* text, long* a, long* b) {
  char* end = nullptr;
  *a = strtol(text, &end, 10);
  if (end == text || *end != 'x') return false;
  const char* second = end + 1;
  *b = strtol(second, &end, 10);
  return end != second && *end == '\0';
}

bool parse_integer(const char* text, int* value) {
  char* end = nullptr;
  *value = static_cast<int>(strtol(text, &end, 10));
  return end != text && *end == '\0';
}

bool parse(int argc, char** argv, arguments* args) {
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    const bool has_value = i + 1 < argc;
    long a = 0, b = 0;
    if (name == "--dpi" && has_value && parse_pair(argv[i + 1], &a, &b) && a > 0 && b > 0) {
      args->h_dpi = static_cast<uint32_t>(a);
      args->v_dpi = static_cast<uint32_t>(b);
      ++i;
    } else if (name == "--media" && has_value && parse_pair(argv[i + 1], &a, &b) && a > 0 && b > 0) {
      args->width = static_cast<int>(a);
      args->length = static_cast<int>(b);
      ++i;
    } else if (name == "--down" && has_value && parse_integer(argv[i + 1], &args->down)) {
      ++i;
    } else if (name == "--right" && has_value && parse_integer(argv[i + 1], &args->right)) {
      ++i;
    } else if (args->stream == nullptr && name[0] != '-') {
      args->stream = argv[i];
    } else {
      return false;
    }
  }
  return args->h_dpi != 0 && args->width != 0 && args->stream != nullptr;
}

bool read_file(const char* path, std::vector<unsigned char>* bytes) {
  FILE* file = fopen(path, "rb");
  if (file == nullptr) return false;
  unsigned char chunk[65536];
  size_t n = 0;
  while ((n = fread(chunk, 1, sizeof chunk, file)) > 0) bytes->insert(bytes->end(), chunk, chunk + n);
  const bool ok = ferror(file) == 0;
  fclose(file);
  return ok;
}

// Hundredths of a millimetre in the printer model's 1/3600 inch.
uint32_t model_units(int hmm) {
  return static_cast<uint32_t>((int64_t{hmm} * units_per_inch + hmm_per_inch / 2) / hmm_per_inch);
}

// The check's own conversion: millimetres to the nearest dot.
int32_t dot(double mm, uint32_t dpi) { return static_cast<int32_t>(std::lround(mm * dpi / 25.4)); }

// The tick lengths in millimetres, by what the millimetre is a multiple of.
double tick_mm(int mm) { return mm % 10 == 0 ? 4.0 : mm % 5 == 0 ? 2.5 : 1.5; }

struct area {
  int32_t left, right, top, bottom;  // paper dots, inclusive
  bool holds(int32_t x, int32_t y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

std::string list(const std::set<int32_t>& values) {
  std::string text;
  for (int32_t v : values) text += (text.empty() ? "" : " ") + std::to_string(v);
  return text.size() > 400 ? text.substr(0, 400) + " ..." : text;
}

// The rulers read across their ticks at three depths (within every tick,
// past the 1 mm ticks, past the 5 mm ticks), away from the corner where
// they meet; a depth moved off the page by the offset is not read. Returns
// the failures; counts the ticks found on their dots.
int check_rulers(const page_bitmap& paper, const arguments& args, const area& a, int32_t dh, int32_t dv,
                 int* top_ticks, int* left_ticks) {
  int failures = 0;
  const uint32_t h = args.h_dpi, v = args.v_dpi;
  for (double depth : {0.75, 2.0, 3.25}) {
    // Top ruler: one row across its ticks.
    const int32_t row = a.top + dot(depth, v) + dv;
    const int32_t from_x = std::max(a.left, a.left + dot(4.0, h) + dh);
    if (row >= a.top && row <= a.bottom) {
      std::set<int32_t> want, got;
      for (int mm = 0; dot(mm, h) <= a.right; ++mm) {
        const int32_t x = dot(mm, h);
        if (x >= a.left && tick_mm(mm) > depth && x + dh >= from_x && x + dh <= a.right) want.insert(x + dh);
      }
      if (a.right + dh >= from_x && a.right + dh <= a.right) want.insert(a.right + dh);  // the corner mark
      for (int32_t x = from_x; x <= a.right; ++x)
        if (pixel_is_dot(paper, static_cast<uint32_t>(x), static_cast<uint32_t>(row))) got.insert(x);
      if (got != want) {
        fprintf(stderr, "top ruler, %.2f mm deep (row %d): dots at columns %s\n  expected %s\n", depth, row,
                list(got).c_str(), list(want).c_str());
        ++failures;
      }
      *top_ticks += static_cast<int>(want.size());
    }
    // Left ruler: one column down its ticks.
    const int32_t column = a.left + dot(depth, h) + dh;
    const int32_t from_y = std::max(a.top, a.top + dot(4.0, v) + dv);
    if (column >= a.left && column <= a.right) {
      std::set<int32_t> want, got;
      for (int mm = 0; dot(mm, v) <= a.bottom; ++mm) {
        const int32_t y = dot(mm, v);
        if (y >= a.top && tick_mm(mm) > depth && y + dv >= from_y && y + dv <= a.bottom) want.insert(y + dv);
      }
      if (a.bottom + dv >= from_y && a.bottom + dv <= a.bottom) want.insert(a.bottom + dv);  // the corner mark
      for (int32_t y = from_y; y <= a.bottom; ++y)
        if (pixel_is_dot(paper, static_cast<uint32_t>(column), static_cast<uint32_t>(y))) got.insert(y);
      if (got != want) {
        fprintf(stderr, "left ruler, %.2f mm deep (column %d): dots at rows %s\n  expected %s\n", depth, column,
                list(got).c_str(), list(want).c_str());
        ++failures;
      }
      *left_ticks += static_cast<int>(want.size());
    }
  }
  return failures;
}

// The printed page against the alignment page drawn here for the same
// sheet, resolution and offset, moved by the offset and cut to the
// printable area.
int check_whole_page(const page_bitmap& paper, const arguments& args, const area& a, int32_t dh, int32_t dv) {
  const alignment_page page{nullptr, args.width, args.length, margin_left_right_hmm, margin_left_right_hmm,
                            margin_top_bottom_hmm, margin_top_bottom_hmm, margin_left_right_hmm,
                            margin_top_bottom_hmm, args.h_dpi, args.v_dpi, args.down, args.right};
  alignment_bitmap drawn;
  if (draw_alignment_page(page, &drawn) != 0) {
    fprintf(stderr, "the alignment page cannot be drawn for this sheet\n");
    return 1;
  }
  uint64_t wrong = 0;
  for (uint32_t y = 0; y < paper.height; ++y)
    for (uint32_t x = 0; x < paper.width; ++x) {
      const int32_t px = static_cast<int32_t>(x), py = static_cast<int32_t>(y);
      const int32_t sx = px - dh - drawn.origin_x, sy = py - dv - drawn.origin_y;
      const bool want = a.holds(px, py) && sx >= 0 && sy >= 0 &&
                        alignment_ink(drawn, static_cast<uint32_t>(sx), static_cast<uint32_t>(sy));
      if (pixel_is_dot(paper, x, y) == want) continue;
      if (++wrong <= 5)
        fprintf(stderr, "paper dot (%u, %u): %s\n", x, y, want ? "missing" : "not on the alignment page");
    }
  if (wrong > 0) fprintf(stderr, "%llu dots differ from the alignment page\n", static_cast<unsigned long long>(wrong));
  return wrong > 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  arguments args;
  if (!parse(argc, argv, &args)) {
    fprintf(stderr, "usage: dmpr-app-align-check --dpi HxV --media WIDTHxLENGTH --down HMM --right HMM STREAM\n");
    return CHECK_UNREADABLE;
  }
  std::vector<unsigned char> bytes;
  if (!read_file(args.stream, &bytes) || bytes.empty()) {
    fprintf(stderr, "%s: no stream\n", args.stream);
    return CHECK_UNREADABLE;
  }

  model_options model;
  model.page_width = model_units(args.width);
  model.left_margin = model_units(margin_left_right_hmm);
  stream_preview preview;
  if (preview_stream(bytes.data(), bytes.size(), model, preview) != 0) {
    for (const diagnostic& d : preview.diagnostics.entries)
      if (d.level == DIAGNOSTIC_ERROR) fprintf(stderr, "stream, byte %zu: %s\n", d.offset, d.text.c_str());
    return CHECK_WRONG;
  }
  if (preview.run.pages.size() != 1) {
    fprintf(stderr, "%zu pages printed, not one\n", preview.run.pages.size());
    return CHECK_WRONG;
  }
  uint32_t h = 0, v = 0;
  stream_resolution(preview.run, h, v);
  if (h != args.h_dpi || v != args.v_dpi) {
    fprintf(stderr, "printed at %ux%u dpi, not %ux%u\n", h, v, args.h_dpi, args.v_dpi);
    return CHECK_WRONG;
  }
  render_options view;
  view.horizontal_dpi = h;
  view.vertical_dpi = v;
  view.page_width = model_units(args.width);
  view.page_height = model_units(args.length);
  page_bitmap paper;
  if (render_page(preview.run.pages[0], view, paper) != 0) {
    fprintf(stderr, "the page cannot be drawn\n");
    return CHECK_UNREADABLE;
  }

  int32_t dh = 0, dv = 0;
  if (offset_in_dots(args.right * um_per_hmm, h, &dh) != 0 || offset_in_dots(args.down * um_per_hmm, v, &dv) != 0) {
    fprintf(stderr, "offset out of range\n");
    return CHECK_UNREADABLE;
  }
  const area printable{dot(margin_left_right_hmm / 100.0, h), dot((args.width - margin_left_right_hmm) / 100.0, h) - 1,
                       dot(margin_top_bottom_hmm / 100.0, v), dot((args.length - margin_top_bottom_hmm) / 100.0, v) - 1};
  int top_ticks = 0, left_ticks = 0;
  int failures = check_rulers(paper, args, printable, dh, dv, &top_ticks, &left_ticks);
  if (top_ticks == 0 || left_ticks == 0) {
    fprintf(stderr, "the offset moved a ruler off the page: nothing to read\n");
    ++failures;
  }
  failures += check_whole_page(paper, args, printable, dh, dv);
  printf("%ux%u dpi, moved %d columns and %d lines: %d top and %d left ruler ticks read, %s\n", h, v, dh, dv,
         top_ticks, left_ticks, failures == 0 ? "all on their dots" : "WRONG");
  return failures == 0 ? CHECK_RIGHT : CHECK_WRONG;
}

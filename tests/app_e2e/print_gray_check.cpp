// dmpr-app-gray-check: a program of the app's printing tests (never
// installed). It holds a printer stream the app made against the 8-bit gray
// raster the job sent: the raster is thresholded and reduced to the
// bit-image mode's resolution by the tests' own reference
// (print_gray_pages.h), and the stream must print those dots dot for dot
// (tests/support/dot_check.h), one page for each raster page, each page
// ended by a form feed, and every page length command (ESC ( C) must give
// the form's length (and, when asked, every ESC ( c the form's margins).
//
// usage: dmpr-app-gray-check --mode HxV --page-length UNITS [--page-format TOP,BOTTOM]
//                            [--shift COLUMNS LINES] [--top-of-form] [--dots-out FILE --row-count N] RASTER STREAM
//        dmpr-app-gray-check --mode HxV --dots-out FILE --row-count N RASTER
//
// --mode is the resolution the page must print at; --page-length the
// ESC ( C value in 1/360 inch; --page-format the ESC ( c values, top and
// bottom of the printable area from the top of form in 1/360 inch; --shift the print offset in dots at the
// mode's resolution (positive: right and down); --top-of-form says the job has
// no page format, so a whole sheet keeps its top margin. --dots-out also writes the
// reference dots as a 1-bit CUPS raster with cupsRowCount N, for the filter;
// without a STREAM that is all it does.
// Exit status 0 when the stream matches, 1 when it does not (the faults on
// standard error), 2 when a file cannot be read or the arguments are wrong.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "print_gray_pages.h"
#include "support/dot_check.h"

namespace {

constexpr int CHECK_MATCH = 0;
constexpr int CHECK_MISMATCH = 1;
constexpr int CHECK_UNREADABLE = 2;

struct check_arguments {
  uint32_t h_dpi = 0, v_dpi = 0;  // --mode
  long page_length = -1;          // --page-length, 1/360 inch
  long format_top = -1;           // --page-format, 1/360 inch; -1: not checked
  long format_bottom = -1;
  dot_offset shift;
  std::string dots_out;
  bool top_of_form = false;  // the job has no page format: its first line prints at the top of form
  uint32_t row_count = 0;
  std::string raster, stream;
};

// Reads a whole number; false when text is none.
bool parse_number(const char* text, long long& value) {
  char* end = nullptr;
  value = strtoll(text, &end, 10);
  return end != text && *end == '\0';
}

// Reads the command line; false on a wrong one.
bool parse_arguments(int argc, char** argv, check_arguments& args) {
  int i = 1;
  for (; i < argc && strncmp(argv[i], "--", 2) == 0; ++i) {
    long long a = 0, b = 0;
    const std::string flag = argv[i];
    if (flag == "--mode" && i + 1 < argc && sscanf(argv[i + 1], "%ux%u", &args.h_dpi, &args.v_dpi) == 2) {
      ++i;
    } else if (flag == "--page-length" && i + 1 < argc && parse_number(argv[i + 1], a)) {
      args.page_length = static_cast<long>(a);
      ++i;
    } else if (flag == "--page-format" && i + 1 < argc &&
               sscanf(argv[i + 1], "%ld,%ld", &args.format_top, &args.format_bottom) == 2) {
      ++i;
    } else if (flag == "--shift" && i + 2 < argc && parse_number(argv[i + 1], a) && parse_number(argv[i + 2], b)) {
      args.shift.columns = a;
      args.shift.lines = b;
      i += 2;
    } else if (flag == "--top-of-form") {
      args.top_of_form = true;
    } else if (flag == "--dots-out" && i + 1 < argc) {
      args.dots_out = argv[++i];
    } else if (flag == "--row-count" && i + 1 < argc && parse_number(argv[i + 1], a) && a > 0) {
      args.row_count = static_cast<uint32_t>(a);
      ++i;
    } else {
      return false;
    }
  }
  if (!args.dots_out.empty() && args.row_count == 0) return false;
  if (argc - i == 1 && !args.dots_out.empty() && args.h_dpi != 0 && args.v_dpi != 0) {
    args.raster = argv[i];
    return true;
  }
  if (argc - i != 2 || args.h_dpi == 0 || args.v_dpi == 0 || args.page_length < 0) return false;
  args.raster = argv[i];
  args.stream = argv[i + 1];
  return true;
}

// Reads a whole file; false with a message when it cannot.
bool read_file(const std::string& path, std::vector<unsigned char>& bytes) {
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) {
    perror(path.c_str());
    return false;
  }
  unsigned char chunk[65536];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  const bool ok = !ferror(file);
  if (!ok) perror(path.c_str());
  fclose(file);
  return ok;
}

// The faults of the pages' ends and lengths: every printed page ends with
// a form feed, every ESC ( C gives the page length (there is at least one)
// and, when asked, every ESC ( c the margins (there is at least one).
// Returns the number of faults, each on standard error.
int check_page_ends(const stream_preview& preview, const check_arguments& args) {
  const long page_length = args.page_length;
  int faults = 0;
  int length_commands = 0;
  int format_commands = 0;
  for (const stream_item& item : preview.stream.items) {
    if (item.kind == ITEM_COMMAND && is_command(item, command_page_format) && args.format_top >= 0) {
      ++format_commands;
      if (item.value != static_cast<uint32_t>(args.format_top) ||
          item.value2 != static_cast<uint32_t>(args.format_bottom)) {
        fprintf(stderr, "mismatch: ESC ( c at offset %zu gives margins %u,%u/360 in, not %ld,%ld\n", item.offset,
                item.value, item.value2, args.format_top, args.format_bottom);
        ++faults;
      }
    }
    if (item.kind != ITEM_COMMAND || !is_command(item, command_page_length)) continue;
    ++length_commands;
    if (item.value != static_cast<uint32_t>(page_length)) {
      fprintf(stderr, "mismatch: ESC ( C at offset %zu gives a page length of %u/360 in, not %ld\n", item.offset,
              item.value, page_length);
      ++faults;
    }
  }
  if (length_commands == 0) {
    fprintf(stderr, "mismatch: the stream sets no page length (ESC ( C)\n");
    ++faults;
  }
  if (args.format_top >= 0 && format_commands == 0) {
    fprintf(stderr, "mismatch: the stream sets no page format (ESC ( c)\n");
    ++faults;
  }
  for (const printed_page& page : preview.run.pages)
    if (!page.form_feed) {
      fprintf(stderr, "mismatch: page %u does not end with a form feed\n", page.number);
      ++faults;
    }
  return faults;
}

}  // namespace

int main(int argc, char** argv) {
  check_arguments args;
  if (!parse_arguments(argc, argv, args)) {
    fputs("usage: dmpr-app-gray-check --mode HxV --page-length UNITS [--page-format TOP,BOTTOM]\n"
          "                           [--shift COLUMNS LINES] [--dots-out FILE --row-count N] RASTER STREAM\n"
          "       dmpr-app-gray-check --mode HxV --dots-out FILE --row-count N RASTER\n",
          stderr);
    return CHECK_UNREADABLE;
  }
  std::vector<gray_image> gray;
  std::vector<unsigned char> bytes;
  if (read_gray_raster(args.raster, gray, args.top_of_form) != 0 || (!args.stream.empty() && !read_file(args.stream, bytes)))
    return CHECK_UNREADABLE;
  std::vector<raster_dots> pages(gray.size());
  for (size_t i = 0; i < gray.size(); ++i)
    if (reference_dots(gray[i], args.h_dpi, args.v_dpi, pages[i]) != 0) return CHECK_UNREADABLE;
  if (!args.dots_out.empty() && write_dot_raster(args.dots_out, pages, args.row_count) != 0) return CHECK_UNREADABLE;
  if (args.stream.empty()) return CHECK_MATCH;

  stream_preview preview;
  dot_check_report report;
  const int dots_differ = check_stream_dots(bytes.data(), bytes.size(), pages, args.shift, preview, report);
  if (dots_differ != 0)
    fprintf(stderr, "%s does not print %s dot for dot:\n%s", args.stream.c_str(), args.raster.c_str(),
            describe_mismatches(report).c_str());
  const int end_faults = dots_differ == 0 ? check_page_ends(preview, args) : 0;
  if (dots_differ != 0 || end_faults != 0) return CHECK_MISMATCH;
  printf("%s matches %s at %ux%u dpi: %zu pages, %llu dots, %llu passes (%llu one line low)\n", args.stream.c_str(),
         args.raster.c_str(), args.h_dpi, args.v_dpi, pages.size(), static_cast<unsigned long long>(report.dots),
         static_cast<unsigned long long>(report.passes), static_cast<unsigned long long>(report.passes_low));
  return CHECK_MATCH;
}

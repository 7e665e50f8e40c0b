// dmpr-preview: shows what the printer would put on paper from a printer
// command stream, one PNG image per page and a text summary, or only checks
// that the stream is well formed (--check).
#include <getopt.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dmpr-preview/png_writer.h"
#include "dmpr-preview/preview.h"
#include "dmpr-preview/summary.h"

namespace {

constexpr const char* program = "dmpr-preview";
constexpr int exit_well_formed = 0;
constexpr int exit_malformed = 1;
// Kept apart from 1, so that a script can tell a malformed stream from a run that failed.
constexpr int exit_trouble = 2;  // bad command line, unreadable input, image not written

// Multiplying before dividing keeps the half inch in integer arithmetic: 3600 * 17 / 2 = 30600
// steps.
constexpr uint32_t default_page_width = unit_step_per_inch * 17 / 2;  // 8.5 in: a letter-size sheet
// 0.25 in (18 pt): the left margin of the shipped printer descriptions'
// sheets and custom sizes (ppd/dmpr.drv; the wide fanfold's is 0.5 in).
constexpr uint32_t default_left_margin = unit_step_per_inch / 4;
constexpr uint32_t max_page_width = unit_step_per_inch * 100;
constexpr uint32_t max_resolution_dpi = 1440;
constexpr double millimetres_per_inch = 25.4;
constexpr double points_per_inch = 72.0;

// The defaults here stand for every option not given. input points at a literal or into argv, so
// nothing has to free it.
struct command_line {
  bool check = false;
  bool images = true;
  bool summary = true;
  bool printable_area = false;
  // Set together with vertical_dpi by -r, so testing this one for 0 is enough.
  uint32_t horizontal_dpi = 0;  // 0: the stream's own
  uint32_t vertical_dpi = 0;
  uint32_t page_width = default_page_width;    // 1/3600 inch
  uint32_t left_margin = default_left_margin;  // 1/3600 inch
  // Empty means that write_images derives the prefix from the input's name.
  std::string prefix;
  const char* input = "-";
};

void usage(FILE* out) {
  fprintf(out,
          "Usage: %s [OPTION]... [FILE]\n"
          "Show what a dot-matrix printer prints from the command stream in FILE\n"
          "(standard input when FILE is - or missing): one PNG image per page and a\n"
          "summary of the stream, or only check that the stream is well formed.\n"
          "\n"
          "  -c, --check             check only: no images and no summary; the exit\n"
          "                          status says whether the stream is well formed\n"
          "  -o, --output=PREFIX     write the pages to PREFIX-1.png, PREFIX-2.png, ...\n"
          "                          (default: FILE without directory and extension,\n"
          "                          or \"page\" for standard input)\n"
          "  -r, --resolution=H[xV]  draw at H dpi across and V dpi down (V = H when\n"
          "                          left out; default: the finest the stream prints)\n"
          "  -w, --width=LENGTH      page width: a number with in, mm or pt (inches\n"
          "                          without a unit); default 8.5in\n"
          "  -l, --left-margin=LENGTH\n"
          "                          the paper's left margin, where the printer\n"
          "                          prints column 0 (the printer description's\n"
          "                          ImageableArea left), as LENGTH; default 0.25in\n"
          "  -a, --printable-area    shade the paper outside the printable area\n"
          "  -n, --no-images         write the summary only\n"
          "  -q, --quiet             write no summary, only errors and warnings\n"
          "  -h, --help              show this help and exit\n"
          "  -V, --version           show the version and exit\n"
          "\n"
          "Errors and warnings go to standard error, the summary to standard output.\n"
          "Exit status: 0 when the stream is well formed, 1 when it is not, 2 for a\n"
          "bad command line, an unreadable file or an image that cannot be written.\n",
          program);
}

// LENGTH (a number with in, mm or pt; inches without a unit) as 1/3600
// inch into steps. Returns false when it is no length from 0 (or 1 step,
// without allow_zero) to max_page_width.
bool parse_length(const char* text, bool allow_zero, uint32_t& steps_out) {
  // strtod sets errno on a range error but never clears it, so an old value would look like a
  // failure.
  errno = 0;
  char* end = nullptr;
  double number = strtod(text, &end);
  // Written as !(number >= 0) so that "nan" is refused along with negative numbers; "inf" gets
  // through here and fails the upper limit below.
  if (end == text || errno != 0 || !(number >= 0)) return false;
  double per_inch = 1.0;
  if (*end == '\0' || strcmp(end, "in") == 0)
    per_inch = 1.0;
  else if (strcmp(end, "mm") == 0)
    per_inch = millimetres_per_inch;
  else if (strcmp(end, "pt") == 0)
    per_inch = points_per_inch;
  else
    return false;
  // 210mm gives 210 / 25.4 * 3600 = 29763.8, rounded to 29764 steps; 612pt gives exactly 30600.
  double steps = std::round(number / per_inch * unit_step_per_inch);
  // The limits are tested after rounding, so a width of 0.0001in (0.36 steps) becomes 0 and is
  // refused. Testing the double first also keeps the cast below within the range of uint32_t.
  if (steps < (allow_zero ? 0 : 1) || steps > max_page_width) return false;
  steps_out = static_cast<uint32_t>(steps);
  return true;
}

// One resolution in dpi, or 0 when out of range; end is where it stopped.
uint32_t parse_dpi(const char* text, char** end) {
  errno = 0;
  long dpi = strtol(text, end, 10);
  // The lower limit of 1 is what leaves 0 free to mean failure. Text after the digits is not
  // refused here; the caller looks at end.
  if (*end == text || errno != 0 || dpi < 1 || dpi > static_cast<long>(max_resolution_dpi)) return 0;
  return static_cast<uint32_t>(dpi);
}

// H or HxV into the command line; false when it is no resolution.
bool parse_resolution(const char* text, command_line& line) {
  // "360" sets both resolutions to 360, "360x180" sets 360 across and 180 down. On failure the
  // fields may already be changed, which does no harm because the caller then ends the program.
  char* end = nullptr;
  line.horizontal_dpi = parse_dpi(text, &end);
  if (line.horizontal_dpi == 0) return false;
  if (*end == '\0') {
    line.vertical_dpi = line.horizontal_dpi;
    return true;
  }
  if (*end != 'x') return false;
  // end + 1 is evaluated before the call overwrites end, so the same pointer can serve for both
  // numbers.
  line.vertical_dpi = parse_dpi(end + 1, &end);
  // Anything left after the second number, as in "360x180dpi", makes the whole option invalid.
  return line.vertical_dpi != 0 && *end == '\0';
}

// Reads the options. Returns -1 to go on, else the exit status to end with.
int parse_command_line(int argc, char** argv, command_line& line) {
  // Each long option returns its short letter, so one switch handles both forms. A new option
  // needs an entry here, its letter in the getopt_long string (with a colon if it takes an
  // argument) and a case.
  static const option options[] = {
      {"check", no_argument, nullptr, 'c'},        {"output", required_argument, nullptr, 'o'},
      {"resolution", required_argument, nullptr, 'r'}, {"width", required_argument, nullptr, 'w'},
      {"left-margin", required_argument, nullptr, 'l'},
      {"printable-area", no_argument, nullptr, 'a'}, {"no-images", no_argument, nullptr, 'n'},
      {"quiet", no_argument, nullptr, 'q'},        {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, 'V'},      {nullptr, 0, nullptr, 0},
  };
  int option_char;
  while ((option_char = getopt_long(argc, argv, "co:r:w:l:anqhV", options, nullptr)) != -1) {
    switch (option_char) {
      case 'c': line.check = true; break;
      case 'o': line.prefix = optarg; break;
      case 'r':
        if (!parse_resolution(optarg, line)) {
          fprintf(stderr, "%s: invalid resolution '%s' (H or HxV, 1 to %u dpi)\n", program, optarg, max_resolution_dpi);
          return exit_trouble;
        }
        break;
      case 'w':
        if (!parse_length(optarg, false, line.page_width)) {
          fprintf(stderr, "%s: invalid width '%s' (e.g. 8.5in, 210mm, 612pt; at most 100in)\n", program, optarg);
          return exit_trouble;
        }
        break;
      case 'l':
        if (!parse_length(optarg, true, line.left_margin)) {
          fprintf(stderr, "%s: invalid left margin '%s' (e.g. 0.25in, 6.35mm, 18pt, 0)\n", program, optarg);
          return exit_trouble;
        }
        break;
      case 'a': line.printable_area = true; break;
      case 'n': line.images = false; break;
      case 'q': line.summary = false; break;
      case 'h': usage(stdout); return exit_well_formed;
      case 'V': printf("%s %s\n", program, DMPR_VERSION); return exit_well_formed;
      // getopt_long has already printed what is wrong with the option, so only the hint is added.
      default:
        fprintf(stderr, "Try '%s --help' for more information.\n", program);
        return exit_trouble;
    }
  }
  // optind now stands at the first argument that is not an option.
  if (argc - optind > 1) {
    fprintf(stderr, "%s: one input file at most\nTry '%s --help' for more information.\n", program, program);
    return exit_trouble;
  }
  // Compared only after the loop, since -w and -l may come in either order and either may be left
  // at its default: -w 0.2in alone (720 steps) fails against the default margin of 900.
  if (line.left_margin >= line.page_width) {
    fprintf(stderr, "%s: the left margin must be less than the page width\n", program);
    return exit_trouble;
  }
  if (optind < argc) line.input = argv[optind];
  // Done last, so --check wins wherever it stands among the options.
  if (line.check) line.images = line.summary = false;
  return -1;
}

// The whole input into bytes. Returns 0, or -1 after saying why not.
int read_input(const char* path, std::vector<unsigned char>& bytes) {
  bool standard_input = strcmp(path, "-") == 0;
  FILE* file = standard_input ? stdin : fopen(path, "rb");
  if (file == nullptr) {
    fprintf(stderr, "%s: %s: %s\n", program, path, strerror(errno));
    return -1;
  }
  unsigned char block[65536];
  size_t got;
  while ((got = fread(block, 1, sizeof block, file)) > 0) bytes.insert(bytes.end(), block, block + got);
  // fread returns 0 both at the end and on an error; only ferror tells them apart, and it must be
  // asked before fclose.
  bool failed = ferror(file) != 0;
  if (failed) fprintf(stderr, "%s: %s: read error\n", program, path);
  if (!standard_input) fclose(file);
  return failed ? -1 : 0;
}

// The default image prefix: the input's name without directory and extension.
std::string default_prefix(const char* input) {
  if (strcmp(input, "-") == 0) return "page";
  std::string name = input;
  size_t slash = name.rfind('/');
  // The directory goes first, so that a dot in its name is not taken for the extension: "v1.2/job"
  // gives "job".
  if (slash != std::string::npos) name.erase(0, slash + 1);
  size_t dot = name.rfind('.');
  // Only the last extension goes ("a.b.prn" gives "a.b"), and a leading dot stays, so ".job" keeps
  // its name.
  if (dot != std::string::npos && dot != 0) name.erase(dot);
  // A path ending in a slash leaves nothing, and the images would otherwise be called "-1.png".
  return name.empty() ? "page" : name;
}

// Draws every page and writes it as PREFIX-N.png. Returns 0, or -1 when an
// image could not be drawn or written.
int write_images(const command_line& line, const stream_preview& preview) {
  render_options view;
  // The stream's own resolution is filled in first and replaced as a pair when -r was given.
  stream_resolution(preview.run, view.horizontal_dpi, view.vertical_dpi);
  if (line.horizontal_dpi != 0) {
    view.horizontal_dpi = line.horizontal_dpi;
    view.vertical_dpi = line.vertical_dpi;
  }
  view.page_width = line.page_width;
  view.printable_area = line.printable_area;
  std::string prefix = line.prefix.empty() ? default_prefix(line.input) : line.prefix;
  // A page that fails is reported and skipped; the remaining pages are still written, and the
  // failure is remembered for the exit status.
  int result = 0;
  for (const printed_page& page : preview.run.pages) {
    std::string path = prefix + "-" + std::to_string(page.number) + ".png";
    page_bitmap bitmap;
    if (render_page(page, view, bitmap) != 0) {
      fprintf(stderr, "%s: page %u too large to draw at %ux%u dpi\n", program, page.number, view.horizontal_dpi,
              view.vertical_dpi);
      result = -1;
      continue;
    }
    if (write_page_png(path.c_str(), bitmap) != 0) {
      fprintf(stderr, "%s: %s: cannot write the image: %s\n", program, path.c_str(), strerror(errno));
      result = -1;
      continue;
    }
    if (line.summary)
      printf("wrote %s (%ux%u pixels at %ux%u dpi)\n", path.c_str(), bitmap.width, bitmap.height,
             bitmap.horizontal_dpi, bitmap.vertical_dpi);
  }
  return result;
}

}  // namespace

// Runs the steps in order: options, input, preview, findings, summary, images. The page width goes
// both to the model here and to the drawing in write_images, while the left margin goes to the
// model only.
int main(int argc, char** argv) {
  command_line line;
  int early = parse_command_line(argc, argv, line);
  // 0 ends the program too, after --help or --version; only -1 goes on.
  if (early >= 0) return early;

  std::vector<unsigned char> bytes;
  if (read_input(line.input, bytes) != 0) return exit_trouble;
  const char* source = strcmp(line.input, "-") == 0 ? "(standard input)" : line.input;

  model_options options;
  options.page_width = line.page_width;
  options.left_margin = line.left_margin;
  stream_preview preview;
  int malformed = preview_stream(bytes.data(), bytes.size(), options, preview);
  // Written whatever the options, so --quiet and --check still show errors and warnings.
  write_diagnostics(stderr, source, preview.diagnostics);
  if (line.summary) write_summary(stdout, source, preview);
  // Images are attempted for a malformed stream too, from the pages the preview holds. A failed
  // image outranks the stream's state: the status is then 2 even if the stream is malformed.
  if (line.images && write_images(line, preview) != 0) return exit_trouble;
  return malformed ? exit_malformed : exit_well_formed;
}

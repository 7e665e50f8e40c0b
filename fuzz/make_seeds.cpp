// Writes the fuzz targets' seed corpora, generated from the same helpers the
// tests build their fixtures with, so no binary corpus is kept in the tree:
//
//   make_seeds OUTDIR     writes OUTDIR/job, OUTDIR/options, OUTDIR/preview
//
// job: small jobs of every bit-image density, multi-page jobs whose geometry
// changes, compressed streams, cut streams and refused pages, each on one of
// the fuzz printers with one of the option strings; and every hostile raster
// of the tests (tests/hostile), so each fuzz run replays them first. options: every fuzz
// printer's PPD with a few option strings. preview: what the filter itself
// prints for the job seeds, and a cancelled stream.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dmpr-preview/stream_parser.h"
#include "fuzz_inputs.h"
#include "hostile/hostile_rasters.h"
#include "support/filter_runner.h"
#include "support/raster_writer.h"

namespace {

struct job_seed {
  const char* name;
  unsigned printer;  // index into job_printers()
  unsigned options;  // index into job_option_strings
  std::vector<test_page> pages;
  stream_cut cut;
  raster_encoding encoding;
};

test_page with_header_edit(test_page page, std::function<void(cups_page_header2_t&)> edit) {
  page.edit_header = std::move(edit);
  return page;
}

std::vector<job_seed> job_seeds() {
  const auto plain = raster_encoding::plain;
  const auto compressed = raster_encoding::compressed;
  test_page text_like = blank_page(120, 72);
  fill_rect(text_like, 4, 2, 30, 12);
  fill_rect(text_like, 50, 40, 60, 20);
  test_page colour = blank_page(64, 24);
  colour.color_space = 1;
  test_page wrong_line = random_page(64, 24, 5, 0.2);
  wrong_line.bytes_per_line = 9;
  test_page no_band = random_page(64, 24, 6, 0.2);
  no_band.row_count = 0;
  return {
      {"blank_page", 0, 0, {blank_page(64, 30)}, no_cut(), plain},
      {"dots_180x180", 0, 0, {random_page(96, 60, 1, 0.2)}, no_cut(), plain},
      {"dots_60x60", 1, 1, {random_page(80, 20, 2, 0.3, 60, 60, 8)}, no_cut(), plain},
      {"dots_360x360", 2, 2, {random_page(64, 96, 3, 0.1, 360, 360, 48)}, no_cut(), plain},
      {"dots_360x180", 3, 3, {random_page(72, 48, 4, 0.1, 360, 180, 24)}, no_cut(), plain},
      {"high_speed_120x180", 1, 1, {random_page(60, 24, 7, 0.3, 120, 180, 24)}, no_cut(), plain},
      {"text_with_blank_stretch", 0, 5, {text_like}, no_cut(), plain},
      {"offsets_both_ways", 1, 6, {text_like}, no_cut(), plain},
      {"geometry_grows_on_page_two", 0, 4,
       {random_page(32, 24, 8, 0.2), random_page(128, 48, 9, 0.2, 360, 360, 48)}, no_cut(), plain},
      {"geometry_shrinks_on_page_two", 3, 0,
       {random_page(128, 48, 10, 0.1, 360, 360, 48), random_page(16, 8, 11, 0.5, 60, 60, 8)}, no_cut(), plain},
      {"compressed_three_pages", 0, 0,
       {text_like, blank_page(64, 24), random_page(64, 30, 12, 0.4)}, no_cut(), compressed},
      {"cut_inside_second_header", 2, 7, {random_page(48, 24, 13, 0.3), blank_page(48, 24)},
       cut_inside_header(1, 200), plain},
      {"cut_inside_a_line", 0, 0, {random_page(64, 48, 14, 0.3)}, cut_after_lines(0, 30, 3), plain},
      {"colour_page_refused", 0, 0, {colour}, no_cut(), plain},
      {"wrong_bytes_per_line_refused", 0, 0, {wrong_line}, no_cut(), plain},
      {"row_count_zero_refused", 0, 0, {no_band}, no_cut(), plain},
      {"height_zero", 0, 0, {with_header_edit(blank_page(64, 1), [](cups_page_header2_t& h) { h.cupsHeight = 0; })},
       no_cut(), plain},
      {"options_refused", 0, 8, {blank_page(64, 24)}, no_cut(), plain},
      {"odd_options", 2, 9, {random_page(40, 24, 15, 0.2)}, no_cut(), plain},
      {"no_pages", 0, 2, {}, no_cut(), plain},
  };
}

int write_file(const std::string& path, const std::string& bytes) {
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) {
    fprintf(stderr, "make_seeds: %s: %s\n", path.c_str(), strerror(errno));
    return -1;
  }
  size_t written = fwrite(bytes.data(), 1, bytes.size(), file);
  int closed = fclose(file);
  if (written != bytes.size() || closed != 0) {
    fprintf(stderr, "make_seeds: %s: write failed\n", path.c_str());
    return -1;
  }
  return 0;
}

int make_dir(const std::string& path) {
  if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
    fprintf(stderr, "make_seeds: %s: %s\n", path.c_str(), strerror(errno));
    return -1;
  }
  return 0;
}

// The printer stream of a job seed, from the built filter.
std::string filter_output(const job_seed& seed, const std::string& raster, const std::vector<std::string>& ppds) {
  run_request request;
  request.ppd_path = ppds[seed.printer];
  request.options = job_option_strings[seed.options];
  request.stdin_bytes = raster;
  return run_filter(request).out;
}

// The stream cancelled in the middle of its first bit image's data: the
// announced data completed with zero bytes, then the cancellation tail.
std::string cancelled_stream(const std::string& out) {
  parsed_stream stream;
  diagnostic_list diagnostics;
  parse_stream(reinterpret_cast<const unsigned char*>(out.data()), out.size(), stream, diagnostics);
  for (const stream_item& item : stream.items)
    if (item.kind == ITEM_COMMAND && item.data_length > 1) {
      std::string cancelled = out.substr(0, item.data_offset + item.data_length / 2);
      cancelled += std::string(item.data_length + 16, '\0');
      cancelled += "\x0C\x1B\x40\x0D";
      return cancelled;
    }
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: make_seeds OUTDIR\n");
    return 2;
  }
  const std::string out_dir = argv[1];
  for (const char* sub : {"", "/job", "/options", "/preview"})
    if (make_dir(out_dir + sub) != 0) return 1;

  const std::vector<test_ppd> printers = job_printers();
  std::vector<std::string> ppd_paths;
  for (const test_ppd& printer : printers) ppd_paths.push_back(write_ppd_file(printer));

  int failed = 0;
  std::string cancel_source;
  for (const job_seed& seed : job_seeds()) {
    const std::string raster = raster_stream(seed.pages, seed.cut, seed.encoding);
    failed |= write_file(out_dir + "/job/" + seed.name, job_input(seed.printer, seed.options, raster));
    const std::string printed = filter_output(seed, raster, ppd_paths);
    if (!printed.empty()) failed |= write_file(out_dir + "/preview/" + seed.name, printed);
    if (std::string(seed.name) == "dots_180x180") cancel_source = printed;
  }
  for (const hostile_raster& hostile : hostile_rasters()) {
    if (!hostile.fuzz_seed) continue;
    unsigned options = 0;
    while (options < job_option_string_count && hostile.options != job_option_strings[options]) ++options;
    if (options == job_option_string_count) {
      fprintf(stderr, "make_seeds: hostile raster %s: its options are none of the fuzz option strings\n",
              hostile.name.c_str());
      failed = -1;
      continue;
    }
    const unsigned printer = hostile.options.empty() ? 0 : offset_printer;
    failed |= write_file(out_dir + "/job/hostile_" + hostile.name, job_input(printer, options, hostile.raster()));
  }

  const std::string cancelled = cancelled_stream(cancel_source);
  if (cancelled.empty()) {
    fprintf(stderr, "make_seeds: no bit image to cancel in the dots_180x180 stream\n");
    failed = -1;
  } else {
    failed |= write_file(out_dir + "/preview/cancelled_in_bit_image", cancelled);
  }

  const char* const option_strings[] = {"", "PageSize=A4 DMSpeed=DmspdHigh", "PageSize=Custom.612x792",
                                        "DMVShift=3.5 DMHShift=-25.4 DMPackMode=Auto", "DMQuality=Nothing"};
  for (size_t p = 0; p < printers.size(); ++p)
    for (size_t o = 0; o < sizeof option_strings / sizeof option_strings[0]; ++o) {
      std::string name = "printer" + std::to_string(p) + "_options" + std::to_string(o);
      failed |= write_file(out_dir + "/options/" + name, options_input(option_strings[o], ppd_text(printers[p])));
    }
  return failed != 0 ? 1 : 0;
}

// The push API prints exactly what the filter prints. Every raster of the
// corpus goes through the filter run as a process and through a job on a
// memory printer driven by the push API (raster_push.h), on the same PPD
// and job options: the printer bytes must be identical, the result the
// filter's exit status, and every message of the core one the filter says
// too, in the same order. The corpus: the bundled sample invoice and a
// multi-page text document rasterized by Ghostscript (through cupsfilter),
// the benchmark's dense page, every hostile raster (the ones the filter
// refuses too), and random pages at every resolution pair of the mode
// table, with and without print offsets, the offsets given once as PPD
// choices and once as job_settings built by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/memory_job.h"
#include "core/raster_push.h"
#include "hostile/hostile_rasters.h"
#include "output/printer_commands.h"
#include "support/byte_compare.h"
#include "support/filter_runner.h"
#include "support/ppd_writer.h"
#include "support/raster_writer.h"

namespace {

// One job of the corpus: a raster file, the printer's PPD and the job's
// options, and settings built by hand that must print the same.
struct corpus_job {
  std::string raster_path;
  std::string ppd_path;
  std::string options;
  std::optional<job_settings> hand_settings;
};

struct corpus_case {
  std::string name;  // what the case holds
  std::function<corpus_job()> make;
};

void PrintTo(const corpus_case& row, std::ostream* out) { *out << row.name; }

// --- rasters from Ghostscript ----------------------------------------------

// The raster cupsfilter (Ghostscript) makes of document for the PPD and
// options, made once per test process; "" after failing the test.
std::string rasterized(const std::string& document, const std::string& ppd_path, const std::string& options,
                       const std::string& input_type = "") {
  static std::map<std::string, std::string> made;
  const std::string key = document + "|" + ppd_path + "|" + options + "|" + input_type;
  auto found = made.find(key);
  if (found != made.end()) return found->second;

  run_request request;
  request.program = CUPSFILTER_PATH;
  std::vector<std::string> args = {"-p", ppd_path, "-m", "application/vnd.cups-raster"};
  if (!input_type.empty()) args.insert(args.end(), {"-i", input_type});
  if (!options.empty()) {
    // One -o per option, as lp gives them.
    size_t start = 0;
    while (start < options.size()) {
      size_t end = options.find(' ', start);
      if (end == std::string::npos) end = options.size();
      if (end > start) args.insert(args.end(), {"-o", options.substr(start, end - start)});
      start = end + 1;
    }
  }
  args.push_back(document);
  request.args = args;
  request.timeout_seconds = 120;
  filter_run run = run_filter(request);
  if (run.exit_status != 0 || run.out.size() < 4) {
    ADD_FAILURE() << "cupsfilter could not rasterize " << document << ": " << describe(run);
    return "";
  }
  const std::string path = scratch_dir() + "/rasterized.ras";
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr || fwrite(run.out.data(), 1, run.out.size(), file) != run.out.size()) {
    ADD_FAILURE() << "cannot write " << path;
    if (file != nullptr) fclose(file);
    return "";
  }
  fclose(file);
  made[key] = path;
  return path;
}

// A shipped printer description (compiled from ppd/dmpr.drv).
std::string shipped_ppd(const std::string& name) { return std::string(DMPR_PPD_DIR) + "/" + name + ".ppd"; }

const std::string sample_invoice = std::string(DMPR_SOURCE_DIR) + "/samples/invoice.ps";
const std::string bench_ppd = std::string(DMPR_SOURCE_DIR) + "/bench/bench.ppd";

// The sample invoice rasterized for a shipped description and printed on it.
corpus_job sample_job(const std::string& ppd_name, const std::string& options) {
  const std::string ppd = shipped_ppd(ppd_name);
  return {rasterized(sample_invoice, ppd, options), ppd, options, std::nullopt};
}

// A text document of the benchmark's kind, three pages of business words
// from a fixed generator, 50 lines of up to 78 columns a page.
std::string business_text_file() {
  static const char* const words[] = {"account",  "balance",  "carried",    "forward", "invoice", "number",
                                      "customer", "order",    "quantity",   "unit",    "price",   "total",
                                      "amount",   "due",      "net",        "thirty",  "days",    "freight",
                                      "handling", "discount", "remittance", "ledger",  "entry"};
  const size_t word_count = sizeof words / sizeof words[0];
  uint64_t seed = 12345;
  std::string text;
  for (int page = 0; page < 3; ++page) {
    for (int line = 0; line < 50; ++line) {
      std::string row;
      while (row.size() < 70) {
        seed = (seed * 1103515245 + 12345) % 2147483648u;
        row += std::string(words[(seed / 65536) % word_count]) + " ";
      }
      text += row.substr(0, 78) + "\n";
    }
    text += "\f";
  }
  const std::string path = scratch_dir() + "/letters.txt";
  FILE* file = fopen(path.c_str(), "w");
  if (file == nullptr) {
    ADD_FAILURE() << "cannot write " << path;
    return path;
  }
  fputs(text.c_str(), file);
  fclose(file);
  return path;
}

// The text rasterized for the benchmark's description at a resolution.
corpus_job text_job(const std::string& resolution) {
  static const std::string text = business_text_file();
  const std::string options = "Resolution=" + resolution;
  return {rasterized(text, bench_ppd, options, "text/plain"), bench_ppd, options, std::nullopt};
}

// The benchmark's dense page (bench/dense_page.cpp), two pages of it.
corpus_job dense_job() {
  const std::string path = scratch_dir() + "/dense-360dpi-x2.ras";
  run_request request;
  request.program = DENSE_PAGE_PATH;
  request.args = std::vector<std::string>{path, "2"};
  filter_run run = run_filter(request);
  EXPECT_EQ(0, run.exit_status) << describe(run);
  return {path, bench_ppd, "Resolution=360dpi", std::nullopt};
}

// --- rasters written with libcups ------------------------------------------

// Writes the pages as a raster file; returns its path.
std::string raster_file(const std::vector<test_page>& pages) {
  const std::string path = scratch_dir() + "/pages.ras";
  write_raster_file(path, pages);
  return path;
}

// A hostile raster on the hostile tests' printer with the case's options.
corpus_job hostile_job(const hostile_raster& row) {
  const std::string path = scratch_dir() + "/hostile.ras";
  const std::string stream = row.raster();
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr || fwrite(stream.data(), 1, stream.size(), file) != stream.size()) ADD_FAILURE() << path;
  if (file != nullptr) fclose(file);
  return {path, write_ppd_file(hostile_printer()), row.options, std::nullopt};
}

// The standard test printer with print offsets on offer.
std::string offset_ppd() {
  test_ppd ppd = standard_ppd();
  const std::vector<ppd_choice_spec> choices = {{"0", ""}, {"1.3", ""}, {"-0.7", ""}, {"-2.5", ""}, {"2", ""}};
  set_option(ppd, {"DMVShift", "0", choices});
  set_option(ppd, {"DMHShift", "0", choices});
  return write_ppd_file(ppd);
}

// A page for a mode of the table: random dots in its first band and from
// the middle of its third band on, its second band blank (paper feed), and
// the dots of its last band starting 11 columns in (a head position). The
// page ends 5 lines past three bands, so its final band is one of the
// page's last lines.
test_page mode_page(const bit_image_mode& mode, uint32_t seed) {
  const unsigned band = mode.dots_per_column;
  test_page page = random_page(120 + 7 * seed, 3 * band + 5, seed, 0.3, mode.horizontal_dpi, mode.vertical_dpi, band);
  const unsigned stride = picture_stride(page);
  for (unsigned y = band; y < 2 * band + band / 2; ++y)
    for (unsigned x = 0; x < stride; ++x) page.dots[y * stride + x] = 0;
  for (unsigned y = 2 * band + band / 2; y < page.height; ++y) {
    page.dots[y * stride] = 0;
    page.dots[y * stride + 1] &= 0x1F;  // columns 0 to 10 blank
  }
  return page;
}

// An offset case of the resolution corpus.
struct offset_case {
  const char* name;
  const char* options;
  int32_t v_offset_um;
  int32_t h_offset_um;
};

const offset_case offset_cases[] = {
    {"no_offset", "", 0, 0},
    {"down_1_3_left_0_7_mm", "DMVShift=1.3 DMHShift=-0.7", 1300, -700},
    {"up_2_5_right_2_mm", "DMVShift=-2.5 DMHShift=2", -2500, 2000},
};

// --- the corpus ------------------------------------------------------------

std::vector<corpus_case> corpus() {
  std::vector<corpus_case> cases = {
      {"sample_invoice_24_dot_180dpi", [] { return sample_job("dmpr24", ""); }},
      {"sample_invoice_24_dot_360x180dpi_high_speed_one_way",
       [] { return sample_job("dmpr24", "Resolution=360x180dpi DMQuality=HSUniOn DMSpeed=DmspdHigh"); }},
      {"sample_invoice_24_dot_60x180dpi_offsets",
       [] { return sample_job("dmpr24", "Resolution=60x180dpi DMVShift=1.5 DMHShift=-1"); }},
      {"sample_invoice_48_dot_360dpi", [] { return sample_job("dmpr48", ""); }},
      {"sample_invoice_48_dot_180x360dpi_exit_packet_a4",
       [] { return sample_job("dmpr48", "Resolution=180x360dpi DMPackMode=Auto PageSize=A4"); }},
      {"sample_invoice_9_dot_120x60dpi", [] { return sample_job("dmpr9", ""); }},
      {"sample_invoice_9_dot_240x60dpi_printer_margins",
       [] { return sample_job("dmpr9", "Resolution=240x60dpi DMTopMP=Printer"); }},
      {"bench_text_3_pages_360dpi", [] { return text_job("360dpi"); }},
      {"bench_text_3_pages_180dpi", [] { return text_job("180dpi"); }},
      {"bench_text_3_pages_60dpi", [] { return text_job("60dpi"); }},
      {"bench_dense_page_360dpi_2_pages", dense_job},
  };

  for (const hostile_raster& row : hostile_rasters())
    cases.push_back({"hostile_" + row.name, [row] { return hostile_job(row); }});

  for (size_t i = 0; i < bit_image_mode_count; ++i) {
    const bit_image_mode& mode = bit_image_modes[i];
    const std::string pair = std::to_string(mode.horizontal_dpi) + "x" + std::to_string(mode.vertical_dpi);
    for (const offset_case& offset : offset_cases)
      cases.push_back({"random_" + pair + "_" + offset.name, [i, offset] {
                         const test_page page = mode_page(bit_image_modes[i], static_cast<uint32_t>(i + 1));
                         return corpus_job{raster_file({page}), offset_ppd(), offset.options,
                                           letter_settings(offset.v_offset_um, offset.h_offset_um)};
                       }});
  }
  for (const offset_case& offset : offset_cases)
    cases.push_back({std::string("every_mode_in_one_job_") + offset.name, [offset] {
                       std::vector<test_page> pages;
                       for (size_t i = 0; i < bit_image_mode_count; ++i)
                         pages.push_back(mode_page(bit_image_modes[i], static_cast<uint32_t>(40 + i)));
                       return corpus_job{raster_file(pages), offset_ppd(), offset.options,
                                         letter_settings(offset.v_offset_um, offset.h_offset_um)};
                     }});
  return cases;
}

// Success when every line of some is a line of whole, in the same order.
::testing::AssertionResult in_order_within(const std::vector<std::string>& some,
                                           const std::vector<std::string>& whole) {
  size_t next = 0;
  for (const std::string& line : some) {
    while (next < whole.size() && whole[next] != line) ++next;
    if (next == whole.size()) return ::testing::AssertionFailure() << "the filter never said, or not here: " << line;
    ++next;
  }
  return ::testing::AssertionSuccess();
}

class push_api_run : public ::testing::TestWithParam<corpus_case> {};

TEST_P(push_api_run, prints_what_the_filter_prints) {
  const corpus_job job = GetParam().make();
  ASSERT_FALSE(job.raster_path.empty());

  run_request request;
  request.ppd_path = job.ppd_path;
  request.options = job.options;
  request.raster_path = job.raster_path;
  request.timeout_seconds = 120;
  const filter_run filter = run_filter(request);
  ASSERT_FALSE(filter.timed_out);
  ASSERT_EQ(0, filter.term_signal) << describe(filter);

  job_settings settings;
  ASSERT_EQ(0, settings_from_ppd(job.ppd_path, job.options, &settings));
  const push_run pushed = push_raster_file(job.raster_path, settings);
  EXPECT_EQ(filter.exit_status, exit_status_of(pushed.result))
      << "push result " << pushed.result << "; " << describe(filter);
  EXPECT_TRUE(same_bytes(filter.out, pushed.out));
  EXPECT_TRUE(in_order_within(pushed.messages, filter.err_lines)) << filter.err;

  if (job.hand_settings) {
    SCOPED_TRACE("settings built by hand");
    const push_run by_hand = push_raster_file(job.raster_path, *job.hand_settings);
    EXPECT_EQ(pushed.result, by_hand.result);
    EXPECT_TRUE(same_bytes(filter.out, by_hand.out));
  }
}

INSTANTIATE_TEST_SUITE_P(corpus, push_api_run, ::testing::ValuesIn(corpus()),
                         [](const ::testing::TestParamInfo<corpus_case>& info) { return info.param.name; });

}  // namespace

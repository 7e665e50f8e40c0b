#include "fuzz_inputs.h"

const char* const job_option_strings[] = {
    "",
    "DMSpeed=DmspdHigh",
    "DMPackMode=Auto DMQuality=HSUniOn",
    "PageSize=A4 Resolution=360dpi DMTopMP=Printer",
    "PageSize=Legal DMQuality=Std DMSpeed=DmspdNormal",
    "DMVShift=-25.4 DMHShift=3.5",
    "DMVShift=25.4 DMHShift=-25.4 DMSpeed=DmspdHigh",
    "PageSize=Custom.300x200",
    "DMQuality=Nothing",  // no such choice: the job does not start
    "pagesize=A4 Unrelated=1 DMTopMP",
    "DMVShift=-25.4",
};
const size_t job_option_string_count = sizeof job_option_strings / sizeof job_option_strings[0];

namespace {

// Offsets in millimetres a printer may offer: both limits, a fraction, zero.
ppd_option_spec shift_option(const std::string& keyword) {
  return {keyword, "0", {{"0", ""}, {"3.5", ""}, {"-25.4", ""}, {"25.4", ""}, {"-1.5", ""}}};
}

}  // namespace

std::vector<test_ppd> job_printers() {
  std::vector<test_ppd> printers;
  printers.push_back(standard_ppd());

  test_ppd fast = standard_ppd();  // exit-packet mode, high speed, one-way printing by default
  set_default(fast, "DMPackMode", "Auto");
  set_default(fast, "DMSpeed", "DmspdHigh");
  set_default(fast, "DMQuality", "HSUniOn");
  set_option(fast, shift_option("DMVShift"));
  set_option(fast, shift_option("DMHShift"));
  printers.push_back(fast);

  test_ppd plain = standard_ppd();  // no optional keyword at all; custom sizes
  remove_option(plain, "DMPackMode");
  remove_option(plain, "DMSpeed");
  set_default(plain, "DMTopMP", "Printer");
  plain.custom_size.enabled = true;
  printers.push_back(plain);

  test_ppd offset = standard_ppd();  // offsets on by default, A4 paper
  set_default(offset, "PageSize", "A4");
  set_option(offset, {"DMVShift", "3.5", shift_option("DMVShift").choices});
  set_option(offset, {"DMHShift", "-1.5", shift_option("DMHShift").choices});
  printers.push_back(offset);
  return printers;
}

std::string job_input(unsigned printer, unsigned options, const std::string& raster) {
  std::string input;
  input += static_cast<char>(printer);
  input += static_cast<char>(options);
  return input + raster;
}

std::string options_input(const std::string& option_string, const std::string& ppd) {
  return option_string + "\n" + ppd;
}

// Small PPD files for tests, generated from a description.
//
//   test_ppd ppd = standard_ppd();            // a complete, valid printer
//   remove_option(ppd, "DMSpeed");            // ... minus one option
//   set_default(ppd, "DMTopMP", "Nowhere");   // ... a default naming no choice
//   std::string path = write_ppd_file(ppd);   // in a fresh scratch directory
//
// The text is written exactly as described: nothing is checked, so broken
// PPDs are as easy to make as good ones.
#pragma once

#include <string>
#include <vector>

// One choice of an option: *Keyword name/name: "code".
struct ppd_choice_spec {
    std::string name;
    std::string code;  // the PostScript text between the quotes
};

// A PickOne option with its default (*DefaultKeyword: default_choice, which
// need not name one of the choices).
struct ppd_option_spec {
    std::string keyword;
    std::string default_choice;
    std::vector<ppd_choice_spec> choices;
};

// A page size, all values in points. Each one gives a *PageSize,
// *PageRegion, *ImageableArea and *PaperDimension entry.
struct ppd_page_size_spec {
    std::string name;
    double width_pt;
    double length_pt;
    double llx_pt;  // imageable area: lower left x
    double lly_pt;  //                 lower left y (from the paper's bottom edge)
    double urx_pt;  //                 upper right x
    double ury_pt;  //                 upper right y (from the paper's bottom edge)
};

// Custom page sizes: *CustomPageSize True with its *ParamCustomPageSize
// ranges and *HWMargins. Written only when enabled.
struct ppd_custom_size_spec {
    bool enabled = false;
    double min_width_pt = 72;
    double max_width_pt = 1080;
    double min_length_pt = 72;
    double max_length_pt = 86400;
    double margin_left_pt = 18;  // *HWMargins: left bottom right top
    double margin_bottom_pt = 36;
    double margin_right_pt = 18;
    double margin_top_pt = 36;
};

// A whole PPD. PageSize is written from page_sizes (and custom_size); every
// other option comes from options, in order.
struct test_ppd {
    int model_number = 1;               // *cupsModelNumber
    std::string page_size_default;      // *DefaultPageSize and the other size defaults
    std::vector<ppd_page_size_spec> page_sizes;
    ppd_custom_size_spec custom_size;
    std::vector<ppd_option_spec> options;
    std::vector<std::string> extra_lines;  // raw lines appended at the end, without '\n'
};

// The printer most tests use:
//   *cupsModelNumber 1; *cupsFilter "application/vnd.cups-raster 0 rastertodmpr"
//   PageSize (default Letter), in points, imageable llx lly urx ury:
//     Letter        612 x 792    18 36   594 756
//     A4            595 x 842    18 14.2 577 827.4
//     Legal         612 x 1008   18 36   594 972
//     FanFoldGerman 612 x 864    18 36   594 828
//   Resolution (default 180dpi), choice: HWResolution, cupsRowCount
//     60dpi [60 60] 8;  180dpi [180 180] 24;  360x180dpi [360 180] 24;
//     360dpi [360 360] 48 (the 48-dot mode)
//   DMQuality (default Default): Default, HSUniOn, Std
//   DMTopMP (default Driver): Driver, Printer
//   DMPackMode (default Off): Auto, Off
//   DMSpeed (default DmspdNormal): DmspdHigh, DmspdNormal
// No custom page size.
test_ppd standard_ppd();

// A Resolution choice whose code sets the raster the filter expects:
// <</HWResolution[h v]/cupsBitsPerColor 1/cupsColorSpace 3/cupsRowCount n>>setpagedevice
ppd_choice_spec resolution_choice(const std::string& name, unsigned h_dpi, unsigned v_dpi, unsigned row_count);

// The option with this keyword, or nullptr.
ppd_option_spec* find_option(test_ppd& ppd, const std::string& keyword);

// Removes the option. "PageSize" removes every page size and the custom size.
void remove_option(test_ppd& ppd, const std::string& keyword);

// Sets an option's default choice name (also one it does not offer).
// "PageSize" sets page_size_default. An unknown keyword fails the test.
void set_default(test_ppd& ppd, const std::string& keyword, const std::string& choice);

// Adds an option, or replaces the one with the same keyword in place.
void set_option(test_ppd& ppd, const ppd_option_spec& option);

// The PPD file's text.
std::string ppd_text(const test_ppd& ppd);

// Writes ppd_text(ppd) to dir/test.ppd and returns the path. An empty dir
// means a new scratch directory (see scratch_dir() in filter_runner.h).
// A write failure fails the current test.
std::string write_ppd_file(const test_ppd& ppd, const std::string& dir = "");

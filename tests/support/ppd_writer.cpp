/*
 * Turns a printer description held in plain structs into PPD text and saves it for the filter to
 * read. A test takes its own copy from standard_ppd(), alters it with the edit helpers or
 * directly, and passes it to write_ppd_file, which renders it through ppd_text. Page sizes live in
 * fields of their own and not in the options list, so removing or defaulting "PageSize" takes a
 * separate branch. Problems in the helpers are reported as non-fatal test failures, after which
 * the caller carries on.
 */
#include "ppd_writer.h"

#include "filter_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

namespace {

// Our own maker and model texts; they name no real product.
const char* const manufacturer_name = "Generic";
const char* const model_name = "Generic 24-pin dot matrix";

// A number in points the way PPDs write them: "612", "14.2".
std::string points(double value)
{
    char text[32];
    // %.6g keeps six significant digits and drops trailing zeros, so 612 gives "612" and 86400
    // gives "86400". From 1000000 upwards it would switch to exponent form, "1e+06".
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

// One PickOne option block.
void write_option(std::string& out, const std::string& keyword, const std::string& default_choice,
                  const std::vector<ppd_choice_spec>& choices)
{
    out += "*OpenUI *" + keyword + "/" + keyword + ": PickOne\n";
    out += "*OrderDependency: 10 AnySetup *" + keyword + "\n";
    out += "*Default" + keyword + ": " + default_choice + "\n";
    // The code goes between the quotes unescaped, so it must not contain a double quote, which
    // would end the value early.
    for (const ppd_choice_spec& choice : choices)
        out += "*" + keyword + " " + choice.name + "/" + choice.name + ": \"" + choice.code + "\"\n";
    out += "*CloseUI: *" + keyword + "\n";
}

// The PageSize, PageRegion, ImageableArea and PaperDimension entries.
void write_page_sizes(std::string& out, const test_ppd& ppd)
{
    // PageSize and PageRegion share this one list, so the two blocks offer the same names and
    // code. A4 becomes <</PageSize[595 842]/ImagingBBox null>>setpagedevice. With no fixed sizes
    // the list is empty and both blocks are written without choices.
    std::vector<ppd_choice_spec> size_choices;
    for (const ppd_page_size_spec& size : ppd.page_sizes)
        size_choices.push_back({size.name, "<</PageSize[" + points(size.width_pt) + " " + points(size.length_pt) +
                                               "]/ImagingBBox null>>setpagedevice"});
    write_option(out, "PageSize", ppd.page_size_default, size_choices);
    write_option(out, "PageRegion", ppd.page_size_default, size_choices);

    out += "*DefaultImageableArea: " + ppd.page_size_default + "\n";
    for (const ppd_page_size_spec& size : ppd.page_sizes)
        out += "*ImageableArea " + size.name + "/" + size.name + ": \"" + points(size.llx_pt) + " " +
               points(size.lly_pt) + " " + points(size.urx_pt) + " " + points(size.ury_pt) + "\"\n";
    out += "*DefaultPaperDimension: " + ppd.page_size_default + "\n";
    for (const ppd_page_size_spec& size : ppd.page_sizes)
        out += "*PaperDimension " + size.name + "/" + size.name + ": \"" + points(size.width_pt) + " " +
               points(size.length_pt) + "\"\n";
}

// The custom page size entries.
void write_custom_size(std::string& out, const ppd_custom_size_spec& custom)
{
    out += "*MaxMediaWidth: \"" + points(custom.max_width_pt) + "\"\n";
    out += "*MaxMediaHeight: \"" + points(custom.max_length_pt) + "\"\n";
    out += "*HWMargins: " + points(custom.margin_left_pt) + " " + points(custom.margin_bottom_pt) + " " +
           points(custom.margin_right_pt) + " " + points(custom.margin_top_pt) + "\n";
    // The five parameters arrive on the PostScript stack in the order numbered below. The three
    // pops drop orientation and both offsets, leaving width and height. After << /PageSize [ has
    // been pushed, 5 -2 roll lifts those two above the bracket, so the array closes as [width
    // height]. Renumbering the parameters would break this.
    out += "*CustomPageSize True: \"pop pop pop <</PageSize[5 -2 roll]/ImagingBBox null>>setpagedevice\"\n";
    out += "*ParamCustomPageSize Width: 1 points " + points(custom.min_width_pt) + " " +
           points(custom.max_width_pt) + "\n";
    out += "*ParamCustomPageSize Height: 2 points " + points(custom.min_length_pt) + " " +
           points(custom.max_length_pt) + "\n";
    // A range of 0 0 pins the offsets and the orientation to zero, which fits the code above: it
    // discards them.
    out += "*ParamCustomPageSize WidthOffset: 3 points 0 0\n";
    out += "*ParamCustomPageSize HeightOffset: 4 points 0 0\n";
    out += "*ParamCustomPageSize Orientation: 5 int 0 0\n";
}

} // namespace

// The default printer description shared by most tests.
test_ppd standard_ppd()
{
    test_ppd ppd;
    ppd.page_size_default = "Letter";
    // After the name come width, length, then the lower left and upper right corners of the
    // imageable area. Letter keeps 612 - 594 = 18 points free at the right and 792 - 756 = 36 at
    // the top.
    ppd.page_sizes = {
        {"Letter", 612, 792, 18, 36, 594, 756},
        {"A4", 595, 842, 18, 14.2, 577, 827.4},
        {"Legal", 612, 1008, 18, 36, 594, 972},
        {"FanFoldGerman", 612, 864, 18, 36, 594, 828},
    };
    ppd.options = {
        {"Resolution", "180dpi",
         {resolution_choice("60dpi", 60, 60, 8), resolution_choice("180dpi", 180, 180, 24),
          resolution_choice("360x180dpi", 360, 180, 24), resolution_choice("360dpi", 360, 360, 48)}},
        {"DMQuality", "Default", {{"Default", ""}, {"HSUniOn", ""}, {"Std", ""}}},
        {"DMTopMP", "Driver", {{"Driver", ""}, {"Printer", ""}}},
        {"DMPackMode", "Off", {{"Auto", ""}, {"Off", ""}}},
        {"DMSpeed", "DmspdNormal", {{"DmspdHigh", ""}, {"DmspdNormal", ""}}},
    };
    return ppd;
}

// A Resolution choice with the page device settings for our raster.
ppd_choice_spec resolution_choice(const std::string& name, unsigned h_dpi, unsigned v_dpi, unsigned row_count)
{
    // The parser test compares the 60dpi code character for character, so a change in spacing or
    // key order here must be made there too.
    return {name, "<</HWResolution[" + std::to_string(h_dpi) + " " + std::to_string(v_dpi) +
                      "]/cupsBitsPerColor 1/cupsColorSpace 3/cupsRowCount " + std::to_string(row_count) +
                      ">>setpagedevice"};
}

// Looks an option up by keyword.
ppd_option_spec* find_option(test_ppd& ppd, const std::string& keyword)
{
    // The pointer leads into ppd.options, so adding or removing an option afterwards can leave it
    // dangling. If a keyword occurs twice, the first one is returned.
    for (ppd_option_spec& option : ppd.options)
        if (option.keyword == keyword)
            return &option;
    return nullptr;
}

// Drops an option from the description.
void remove_option(test_ppd& ppd, const std::string& keyword)
{
    // Both sources of page sizes have to go, since ppd_text writes the size blocks if either is
    // present. page_size_default keeps its value but is then not written.
    if (keyword == "PageSize") {
        ppd.page_sizes.clear();
        ppd.custom_size.enabled = false;
        return;
    }
    // Drops every option with this keyword and keeps the others in order. An unknown keyword
    // changes nothing.
    ppd.options.erase(std::remove_if(ppd.options.begin(), ppd.options.end(),
                                     [&](const ppd_option_spec& option) { return option.keyword == keyword; }),
                      ppd.options.end());
}

// Changes an option's default choice name.
void set_default(test_ppd& ppd, const std::string& keyword, const std::string& choice)
{
    if (keyword == "PageSize") {
        ppd.page_size_default = choice;
        return;
    }
    ppd_option_spec* option = find_option(ppd, keyword);
    // A misspelt keyword would otherwise leave the test running on an unchanged PPD and perhaps
    // passing. ADD_FAILURE doesn't leave the function, so the return is what prevents the null
    // dereference below.
    if (option == nullptr) {
        ADD_FAILURE() << "set_default: the PPD has no option " << keyword;
        return;
    }
    option->default_choice = choice;
}

// Adds or replaces an option.
void set_option(test_ppd& ppd, const ppd_option_spec& option)
{
    // A replacement keeps its place in the file, and a new option goes last. Choices are not
    // merged: the old list is lost as a whole.
    ppd_option_spec* existing = find_option(ppd, option.keyword);
    if (existing != nullptr)
        *existing = option;
    else
        ppd.options.push_back(option);
}

// Renders the description as PPD text.
std::string ppd_text(const test_ppd& ppd)
{
    std::string out;
    out += "*PPD-Adobe: \"4.3\"\n";
    out += "*% Generated by the rastertodmpr test helpers.\n";
    out += "*FormatVersion: \"4.3\"\n";
    out += "*FileVersion: \"1.0\"\n";
    out += "*LanguageVersion: English\n";
    out += "*LanguageEncoding: ISOLatin1\n";
    out += "*PCFileName: \"DMPRTEST.PPD\"\n";
    // The std::string is needed because two character pointers can't be added with +.
    out += std::string("*Manufacturer: \"") + manufacturer_name + "\"\n";
    out += std::string("*Product: \"(") + model_name + ")\"\n";
    out += std::string("*ModelName: \"") + model_name + "\"\n";
    out += std::string("*ShortNickName: \"") + model_name + "\"\n";
    out += std::string("*NickName: \"") + model_name + "\"\n";
    out += "*PSVersion: \"(3010.000) 0\"\n";
    out += "*LanguageLevel: \"3\"\n";
    out += "*ColorDevice: False\n";
    out += "*DefaultColorSpace: Gray\n";
    out += "*FileSystem: False\n";
    out += "*Throughput: \"1\"\n";
    out += "*LandscapeOrientation: Plus90\n";
    out += "*TTRasterizer: Type42\n";
    out += "*cupsVersion: 2.4\n";
    out += "*cupsModelNumber: " + std::to_string(ppd.model_number) + "\n";
    out += "*cupsManualCopies: True\n";
    out += "*cupsFilter: \"application/vnd.cups-raster 0 rastertodmpr\"\n";

    // A printer with only a custom size still needs the PageSize and PageRegion blocks, so either
    // source is enough to write them.
    if (!ppd.page_sizes.empty() || ppd.custom_size.enabled)
        write_page_sizes(out, ppd);
    if (ppd.custom_size.enabled)
        write_custom_size(out, ppd.custom_size);
    for (const ppd_option_spec& option : ppd.options)
        write_option(out, option.keyword, option.default_choice, option.choices);
    // These come last so that a line can override one written above: the tests add
    // "*cupsModelNumber: 7" and libcups reports 7, not 1.
    for (const std::string& line : ppd.extra_lines)
        out += line + "\n";
    return out;
}

// Saves the PPD where the filter can be pointed at it.
std::string write_ppd_file(const test_ppd& ppd, const std::string& dir)
{
    // The file name is fixed and "w" truncates, so two PPDs written to the same given directory
    // overwrite each other.
    std::string path = (dir.empty() ? scratch_dir() : dir) + "/test.ppd";
    std::string text = ppd_text(ppd);
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        ADD_FAILURE() << "cannot create PPD file " << path;
        return path;
    }
    bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // fclose stands first so that the file is closed even after a short write. Its result counts
    // as well, because buffered text may reach the disk only now and fail there.
    ok = std::fclose(file) == 0 && ok;
    if (!ok)
        ADD_FAILURE() << "cannot write PPD file " << path;
    return path;
}

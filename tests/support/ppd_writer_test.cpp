// The PPD writer: what libcups parses out of our PPDs, and cupstestppd's
// verdict on the standard one.
#include "support/ppd_writer.h"

#include "support/filter_runner.h"

#include <cups/ppd.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <memory>

namespace {

// Lets unique_ptr close the PPD on every way out of a test, including a failed ASSERT. It isn't
// called for a null pointer, so a failed open needs no special care.
struct ppd_closer {
    void operator()(ppd_file_t* ppd) const { ppdClose(ppd); }
};
using ppd_handle = std::unique_ptr<ppd_file_t, ppd_closer>;

// Writes the description and opens it with libcups.
ppd_handle open_ppd(const test_ppd& description)
{
    std::string path = write_ppd_file(description);
    ppd_handle ppd(ppdOpenFile(path.c_str()));
    if (!ppd) {
        // The error is fetched before any other PPD is opened, since libcups keeps only the last
        // one. The whole text is printed along with it because the line number means little
        // without it. The null handle is still returned, so callers must check it before use.
        int line = 0;
        ppd_status_t status = ppdLastError(&line);
        ADD_FAILURE() << "ppdOpenFile: " << ppdErrorString(status) << " on line " << line << " of\n"
                      << ppd_text(description);
    }
    return ppd;
}

// The default choice name libcups found for a keyword, or "(none)".
std::string default_of(ppd_file_t* ppd, const char* keyword)
{
    ppd_option_t* option = ppdFindOption(ppd, keyword);
    // A missing option yields a text that fails the comparison, where reading defchoice would
    // crash. The result is a copy and doesn't depend on the PPD staying open.
    return option != nullptr ? option->defchoice : "(none)";
}

} // namespace

// Checks the standard description from the outside: values set in our structs must come back from
// libcups unchanged after the trip through PPD text.
TEST(ppd_writer, standard_ppd_parses_with_every_option_and_size)
{
    ppd_handle ppd = open_ppd(standard_ppd());
    // Everything below dereferences the handle, so the test has to stop here if the open failed.
    ASSERT_TRUE(ppd);
    EXPECT_EQ(1, ppd->model_number);
    EXPECT_STREQ("Generic", ppd->manufacturer);

    struct expected_option {
        const char* keyword;
        const char* default_choice;
        int choice_count;
    } options[] = {
        {"PageSize", "Letter", 4},  {"Resolution", "180dpi", 4}, {"DMQuality", "Default", 3},
        {"DMTopMP", "Driver", 2},   {"DMPackMode", "Off", 2},    {"DMSpeed", "DmspdNormal", 2},
    };
    for (const expected_option& expected : options) {
        SCOPED_TRACE(expected.keyword);
        ppd_option_t* option = ppdFindOption(ppd.get(), expected.keyword);
        // Fatal because the next lines read through the pointer. It ends the whole test, so the
        // options after a missing one go unchecked.
        ASSERT_NE(nullptr, option);
        EXPECT_STREQ(expected.default_choice, option->defchoice);
        EXPECT_EQ(expected.choice_count, option->num_choices);
        // defchoice is just a name and needn't belong to a choice, so the lookup proves that the
        // default can really be selected.
        EXPECT_NE(nullptr, ppdFindChoice(option, option->defchoice));
    }
    ppd_choice_t* dpi60 = ppdFindChoice(ppdFindOption(ppd.get(), "Resolution"), "60dpi");
    ASSERT_NE(nullptr, dpi60);
    EXPECT_STREQ("<</HWResolution[60 60]/cupsBitsPerColor 1/cupsColorSpace 3/cupsRowCount 8>>setpagedevice",
                 dpi60->code);

    ppd_size_t* a4 = ppdPageSize(ppd.get(), "A4");
    ASSERT_NE(nullptr, a4);
    // libcups stores sizes as float, and 14.2 and 827.4 have no exact binary form, hence the
    // comparison with a tolerance. Bottom and top are both distances from the paper's lower edge.
    EXPECT_FLOAT_EQ(595.0f, a4->width);
    EXPECT_FLOAT_EQ(842.0f, a4->length);
    EXPECT_FLOAT_EQ(18.0f, a4->left);
    EXPECT_FLOAT_EQ(14.2f, a4->bottom);
    EXPECT_FLOAT_EQ(577.0f, a4->right);
    EXPECT_FLOAT_EQ(827.4f, a4->top);
    EXPECT_NE(nullptr, ppdPageSize(ppd.get(), "FanFoldGerman"));
    EXPECT_EQ(nullptr, ppdPageSize(ppd.get(), "Tabloid"));
    // The custom size is off in the standard description, so libcups must not see the printer as
    // taking variable sizes.
    EXPECT_EQ(0, ppd->variable_sizes);
}

// Each row pairs one edit with the checks that show its effect in the parsed PPD. The lambdas
// capture nothing, which is what lets them convert to the plain function pointers in the struct.
TEST(ppd_writer, variants_parse_with_exactly_the_change_made)
{
    struct variant {
        const char* name;
        void (*change)(test_ppd&);
        void (*check)(ppd_file_t*);
    } variants[] = {
        {"without_optional_options",
         [](test_ppd& p) { remove_option(p, "DMPackMode"); remove_option(p, "DMSpeed"); },
         [](ppd_file_t* ppd) {
             EXPECT_EQ(nullptr, ppdFindOption(ppd, "DMPackMode"));
             EXPECT_EQ(nullptr, ppdFindOption(ppd, "DMSpeed"));
             // An option that was not removed must survive, or a helper that cleared the whole
             // list would pass.
             EXPECT_NE(nullptr, ppdFindOption(ppd, "DMQuality"));
         }},
        {"without_page_sizes", [](test_ppd& p) { remove_option(p, "PageSize"); },
         [](ppd_file_t* ppd) {
             EXPECT_EQ(nullptr, ppdFindOption(ppd, "PageSize"));
             EXPECT_EQ(0, ppd->num_sizes);
         }},
        {"default_names_no_choice", [](test_ppd& p) { set_default(p, "DMTopMP", "Nowhere"); },
         [](ppd_file_t* ppd) {
             EXPECT_EQ("Nowhere", default_of(ppd, "DMTopMP"));
             // libcups keeps a default that matches none of the choices, so the name is found
             // while the choice is not. That makes such a PPD usable for testing bad defaults.
             EXPECT_EQ(nullptr, ppdFindChoice(ppdFindOption(ppd, "DMTopMP"), "Nowhere"));
         }},
        {"page_size_default_names_no_size", [](test_ppd& p) { set_default(p, "PageSize", "Tabloid"); },
         [](ppd_file_t* ppd) { EXPECT_EQ("Tabloid", default_of(ppd, "PageSize")); }},
        {"model_number_2", [](test_ppd& p) { p.model_number = 2; },
         [](ppd_file_t* ppd) { EXPECT_EQ(2, ppd->model_number); }},
        {"shift_option_added",
         [](test_ppd& p) { set_option(p, {"DMVShift", "0", {{"0", ""}, {"-1.5", ""}, {"25.4", ""}}}); },
         [](ppd_file_t* ppd) {
             EXPECT_EQ("0", default_of(ppd, "DMVShift"));
             EXPECT_NE(nullptr, ppdFindChoice(ppdFindOption(ppd, "DMVShift"), "-1.5"));
         }},
        {"choice_replaced",
         [](test_ppd& p) { set_option(p, {"DMQuality", "HSStd", {{"HSStd", ""}, {"Union", ""}}}); },
         [](ppd_file_t* ppd) {
             EXPECT_EQ("HSStd", default_of(ppd, "DMQuality"));
             // Two choices prove replacement: merging with the standard three would give five.
             EXPECT_EQ(2, ppdFindOption(ppd, "DMQuality")->num_choices);
         }},
        {"custom_page_size",
         [](test_ppd& p) { p.custom_size.enabled = true; },
         [](ppd_file_t* ppd) {
             EXPECT_EQ(1, ppd->variable_sizes);
             // Index 0 of custom_max is the width, and index 1 of custom_margins is the bottom
             // margin, second in the order left, bottom, right, top.
             EXPECT_FLOAT_EQ(1080.0f, ppd->custom_max[0]);
             EXPECT_FLOAT_EQ(36.0f, ppd->custom_margins[1]);
             // The size is read as 300 by 400 points, inside the default ranges of 72 to 1080 and
             // 72 to 86400.
             ppd_size_t* custom = ppdPageSize(ppd, "Custom.300x400");
             // A failure here leaves only this lambda, so the loop goes on to the next variant.
             ASSERT_NE(nullptr, custom);
             EXPECT_FLOAT_EQ(300.0f, custom->width);
             EXPECT_FLOAT_EQ(400.0f, custom->length);
         }},
        {"extra_lines_appended",
         [](test_ppd& p) { p.extra_lines = {"*cupsModelNumber: 7"}; },
         [](ppd_file_t* ppd) { EXPECT_EQ(7, ppd->model_number); }},
    };
    for (const variant& v : variants) {
        SCOPED_TRACE(v.name);
        // A fresh description for each row keeps the edits from adding up.
        test_ppd description = standard_ppd();
        v.change(description);
        ppd_handle ppd = open_ppd(description);
        ASSERT_TRUE(ppd);
        v.check(ppd.get());
    }
}

TEST(ppd_writer, standard_ppd_passes_cupstestppd)
{
    // The build found cupstestppd (find_program); it must still be there.
    ASSERT_EQ(0, access(CUPSTESTPPD_PATH, X_OK)) << CUPSTESTPPD_PATH << " is gone";
    // The custom size adds entries that the standard PPD doesn't have, so the checker has to see
    // both forms.
    for (bool custom : {false, true}) {
        SCOPED_TRACE(custom ? "with custom page size" : "standard");
        test_ppd description = standard_ppd();
        description.custom_size.enabled = custom;
        run_request request;
        request.program = CUPSTESTPPD_PATH;
        // The filter is not installed where cupstestppd looks for it.
        request.args = std::vector<std::string>{"-I", "filters", "-v", write_ppd_file(description)};
        filter_run run = run_filter(request);
        // Both streams are joined so that a verdict is found wherever it was printed, and the full
        // report can go with any failure.
        std::string report = run.out + run.err;
        EXPECT_EQ(0, run.exit_status) << report;
        EXPECT_EQ(std::string::npos, report.find("FAIL")) << report;
        // The exit status alone is not enough, as a PPD that only draws warnings can still end
        // with 0.
        EXPECT_EQ(std::string::npos, report.find("WARN")) << report;
    }
}

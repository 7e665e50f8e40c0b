// The parser refuses every stream the printer would misread, at the offset
// of the command concerned and by its name, and accepts exactly the tail a
// cancelled job ends with.
#include <gtest/gtest.h>

#include "preview_fixtures.h"
#include "support/byte_compare.h"

namespace {

const char* const exit_packet_hex =
    "00 00 00 1B 01 40 51 56 52 20 31 32 38 34 2E 34 0A 40 51 56 52 20 20 20 20 20 0A";
const char* const job_end_hex = "0C 1B 40 0D";  // FF, ESC @, CR

struct malformed_case {
  const char* name;
  std::string stream;
  size_t offset;     // of the first error
  const char* text;  // the error starts with this
};

// Cases show by name in test output.
void PrintTo(const malformed_case& c, std::ostream* out) { *out << c.name; }

const malformed_case malformed_cases[] = {
    {"unknown_escape_command", hex_stream("0D 1B 41 0D"), 1, "unknown command ESC A"},
    {"unknown_parenthesised_command", hex_stream("1B 28 58 01 00 00"), 0, "unknown command ESC ( X"},
    {"byte_outside_any_command", hex_stream("0D 0D 41"), 2, "byte 0x41 outside any command"},
    {"escape_at_the_end", hex_stream("0D 1B"), 1, "ESC command cut short"},
    {"parameter_cut_short", hex_stream("0D 1B 28 43 02 00 78"), 1, "ESC ( C cut short: 3 of 4 parameter bytes"},
    {"bit_image_parameters_cut_short", hex_stream("1B 2A 27 08"), 0, "ESC * cut short: 2 of 3 parameter bytes"},
    {"bit_image_data_cut_short", hex_stream("1B 2A 27 02 00 80 00 00 80"), 0, "ESC * cut short: 4 of 6 data bytes"},
    // 3-byte columns sent in a 48-dot mode: the job's end is read as data
    // and still does not fill two 6-byte columns.
    {"data_too_short_for_its_mode", hex_stream("1B 2A 47 02 00 80 00 00 80 00 00 0D 0C 1B 40 0D"), 0,
     "ESC * cut short: 11 of 12 data bytes"},
    {"unknown_bit_image_mode", hex_stream("1B 2A 05 01 00 80"), 0, "ESC * with unknown bit-image mode 0x05"},
    {"parameter_count_not_the_commands", hex_stream("1B 28 43 03 00 78 0F 00"), 0, "ESC ( C announces 3"},
    {"quality_neither_0_nor_1", hex_stream("1C 78 02"), 0, "FS x 2"},
    {"unit_of_zero", hex_stream("1B 28 55 01 00 00"), 0, "ESC ( U 0"},
    {"zero_bytes_between_commands", hex_stream("0D 00 00 0D"), 1, "2 zero bytes outside any command"},
    {"exit_packet_after_the_start", hex_stream("0D") + hex_stream(exit_packet_hex), 1,
     "exit-packet command after the start"},
    {"exit_packet_cut_short", hex_stream("00 00 00 1B 01 40 51"), 0, "exit-packet command cut short: 7 of 27"},
};

class malformed_stream : public ::testing::TestWithParam<malformed_case> {};

TEST_P(malformed_stream, stops_at_the_command_with_its_name) {
  const malformed_case& c = GetParam();
  stream_preview preview;
  EXPECT_EQ(preview_of(c.stream, preview), 1);
  const diagnostic* error = first_diagnostic(preview.diagnostics, DIAGNOSTIC_ERROR);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(preview.diagnostics.errors, 1u) << findings(preview);
  EXPECT_EQ(error->offset, c.offset) << error->text;
  EXPECT_EQ(error->text.rfind(c.text, 0), 0u) << error->text;
  EXPECT_EQ(preview.stream.parsed_bytes, c.offset);
}

INSTANTIATE_TEST_SUITE_P(preview, malformed_stream, ::testing::ValuesIn(malformed_cases),
                         [](const ::testing::TestParamInfo<malformed_case>& info) { return std::string(info.param.name); });

struct tail_case {
  const char* name;
  std::string stream;
  bool accepted;
  size_t offset;     // of the error when refused
  const char* text;  // the error starts with this
};

// Cases show by name in test output.
void PrintTo(const tail_case& c, std::ostream* out) { *out << c.name; }

const std::string one_band = hex_stream("1B 2A 27 01 00 80 00 01 0D");  // a finished pass

const tail_case tail_cases[] = {
    {"padding_between_bands", one_band + zeros(16) + hex_stream(job_end_hex), true, 0, ""},
    {"padding_at_the_first_set_up_command", hex_stream("1B 40") + zeros(16) + hex_stream(job_end_hex), true, 0,
     ""},
    // Cut after two of six data bytes: the job sends the whole data length
    // in zeros, four of which complete the image, then 16 more.
    {"image_cut_inside_its_data", hex_stream("1B 2A 27 02 00 80 40") + zeros(6 + 16) + hex_stream(job_end_hex),
     true, 0, ""},
    {"image_cut_after_its_last_data_byte",
     hex_stream("1B 2A 27 02 00 80 00 00 00 00 01") + zeros(6 + 16) + hex_stream(job_end_hex), true, 0, ""},
    {"padding_short_of_16", one_band + zeros(15) + hex_stream(job_end_hex), false, 9,
     "cancellation padding of 15 zero bytes, short of 16"},
    {"more_zeros_than_the_cut_image_had_sent",
     hex_stream("1B 2A 27 01 00 80 00 01") + zeros(3 + 16 + 1) + hex_stream(job_end_hex), false, 8,
     "cancellation padding of 20 zero bytes: 4 more than 16, beyond the 3 data bytes"},
    {"more_than_16_zeros_after_no_image", one_band + zeros(17) + hex_stream(job_end_hex), false, 9,
     "cancellation padding of 17 zero bytes: 1 more than 16, and no bit image"},
    {"padding_without_the_form_feed", one_band + zeros(16) + hex_stream("1B 40 0D"), false, 9,
     "16 zero bytes outside any command"},
    {"bytes_after_the_tail", one_band + zeros(16) + hex_stream(job_end_hex) + hex_stream("0D"), false, 29,
     "1 bytes after the cancellation tail"},
};

class cancellation_tail : public ::testing::TestWithParam<tail_case> {};

TEST_P(cancellation_tail, is_accepted_only_as_the_job_sends_it) {
  const tail_case& c = GetParam();
  stream_preview preview;
  int malformed = preview_of(c.stream, preview);
  if (c.accepted) {
    EXPECT_EQ(malformed, 0) << findings(preview);
    EXPECT_EQ(preview.diagnostics.entries.size(), 0u) << findings(preview);
    EXPECT_TRUE(preview.run.cancelled);
    EXPECT_EQ(preview.run.pages.size(), 1u);
    return;
  }
  EXPECT_EQ(malformed, 1);
  const diagnostic* error = first_diagnostic(preview.diagnostics, DIAGNOSTIC_ERROR);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->offset, c.offset) << error->text;
  EXPECT_EQ(error->text.rfind(c.text, 0), 0u) << error->text;
  EXPECT_FALSE(preview.run.cancelled);
}

INSTANTIATE_TEST_SUITE_P(preview, cancellation_tail, ::testing::ValuesIn(tail_cases),
                         [](const ::testing::TestParamInfo<tail_case>& info) { return std::string(info.param.name); });

// The exit-packet command opens a job; the set-up, a page and the job's end
// follow without a finding.
TEST(preview_stream, whole_job_with_exit_packet_is_well_formed) {
  std::string stream = hex_stream(exit_packet_hex) + hex_stream("1B 40 0D 1B 50 1B 28 55 01 00 0A") + one_band +
                       hex_stream("1B 4A 18 1B 24 10 00") + one_band + hex_stream(job_end_hex);
  stream_preview preview;
  EXPECT_EQ(preview_of(stream, preview), 0);
  EXPECT_EQ(preview.diagnostics.entries.size(), 0u) << findings(preview);
  EXPECT_TRUE(preview.run.exit_packet);
  EXPECT_EQ(preview.run.passes, 2u);
  EXPECT_EQ(preview.run.dots, 4u);
  EXPECT_EQ(preview.stream.parsed_bytes, stream.size());
}

}  // namespace

// The parser refuses every stream the printer would misread, at the offset
// of the command concerned and by its name, and accepts exactly the tail a
// cancelled job ends with.
#include <gtest/gtest.h>

#include <string>

#include "dmpr-preview/stream_parser.h"
#include "output/little_endian.h"
#include "output/printer_commands.h"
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

// One command built from its row of printer_commands: each field with a
// sample value its check accepts, and a bit image's columns.
struct sample_command {
  std::string bytes;
  uint32_t value = 0;  // the values the fields give, by slot
  uint32_t value2 = 0;
  uint8_t mode_number = 0;
  size_t parameters_at = 0;  // offset of the first parameter byte
  size_t data_at = 0;        // offset of the column data; bytes.size() when there are none
};

constexpr size_t no_field = max_parameter_fields;

// A mode number of no row of bit_image_modes.
uint8_t unknown_mode_number() {
  uint8_t m = 0;
  while (find_mode_by_number(m) != nullptr) ++m;
  return m;
}

// A value for the field that its check accepts; both bytes of a 16-bit
// value differ, so that their order shows. Column counts stay small.
uint32_t sample_value(const printer_command& command, const parameter_field& field) {
  if (field.slot == SLOT_MODE_NUMBER) return bit_image_modes[bit_image_mode_count - 1].mode;
  if (field.check == CHECK_ZERO_OR_ONE) return 1;
  if (field.check == CHECK_UNIT_STEP) return 20;
  if (command.data == DATA_COLUMNS && field.slot == SLOT_VALUE) return 3;
  if (field.kind == PARAMETER_BYTE) return 0xA5;
  return field.slot == SLOT_VALUE2 ? 0xBEEF : 0x1234;
}

// A value for the field that its check refuses (a prefix that counts one
// byte too many, an unknown bit-image mode).
uint32_t refused_value(const parameter_field& field) {
  if (field.kind == PARAMETER_COUNT_PREFIX) return get_le16(field.prefix) + 1;
  if (field.slot == SLOT_MODE_NUMBER) return unknown_mode_number();
  if (field.check == CHECK_ZERO_OR_ONE) return 2;
  return 0;  // CHECK_UNIT_STEP
}

// The command of the row with sample values; the field numbered refused
// (if any) gets its refused value instead.
sample_command build_sample(const printer_command& command, size_t refused = no_field) {
  sample_command sample;
  sample.bytes += static_cast<char>(command.control);
  sample.bytes += command.letters;
  sample.parameters_at = sample.bytes.size();
  for (size_t i = 0; i < max_parameter_fields; ++i) {
    const parameter_field& field = command.parameters[i];
    uint32_t value = i == refused ? refused_value(field) : sample_value(command, field);
    unsigned char two[2];
    switch (field.kind) {
      case PARAMETER_END: continue;
      case PARAMETER_COUNT_PREFIX:
        put_le16(two, i == refused ? value : get_le16(field.prefix));
        sample.bytes.append(reinterpret_cast<const char*>(two), sizeof two);
        continue;
      case PARAMETER_BYTE: sample.bytes += static_cast<char>(value); break;
      case PARAMETER_LE16:
        put_le16(two, value);
        sample.bytes.append(reinterpret_cast<const char*>(two), sizeof two);
        break;
    }
    switch (field.slot) {
      case SLOT_NONE: break;
      case SLOT_VALUE: sample.value = value; break;
      case SLOT_VALUE2: sample.value2 = value; break;
      case SLOT_MODE_NUMBER: sample.mode_number = static_cast<uint8_t>(value); break;
    }
  }
  sample.data_at = sample.bytes.size();
  switch (command.data) {
    case DATA_NONE: break;
    case DATA_COLUMNS: {
      const bit_image_mode* mode = find_mode_by_number(sample.mode_number);
      if (mode != nullptr) sample.bytes += std::string(sample.value * bytes_per_column(*mode), '\x81');
      break;
    }
  }
  return sample;
}

// parse_stream on the first size bytes of a sample.
int parse_bytes(const std::string& bytes, size_t size, parsed_stream& stream, diagnostic_list& diagnostics) {
  return parse_stream(reinterpret_cast<const unsigned char*>(bytes.data()), size, stream, diagnostics);
}

// The first error's text, or "" for messages.
std::string error_text(const diagnostic_list& diagnostics) {
  const diagnostic* error = first_diagnostic(diagnostics, DIAGNOSTIC_ERROR);
  return error != nullptr ? error->text : "";
}

// Every row, built from its layout with sample values, parses back to that
// row with those values, and a bit image with its columns.
TEST(command_table, every_row_parses_back_with_its_values) {
  for (size_t i = 0; i < printer_command_count; ++i) {
    const printer_command& command = *printer_commands[i];
    SCOPED_TRACE(command.name);
    sample_command sample = build_sample(command);
    parsed_stream stream;
    diagnostic_list diagnostics;
    EXPECT_EQ(parse_bytes(sample.bytes, sample.bytes.size(), stream, diagnostics), 0) << error_text(diagnostics);
    ASSERT_EQ(stream.items.size(), 1u);
    const stream_item& item = stream.items[0];
    EXPECT_EQ(item.kind, ITEM_COMMAND);
    EXPECT_EQ(item.command, &command);
    EXPECT_EQ(item.length, sample.bytes.size());
    EXPECT_EQ(item.value, sample.value);
    EXPECT_EQ(item.value2, sample.value2);
    EXPECT_EQ(item.mode_number, sample.mode_number);
    if (command.data == DATA_COLUMNS) {
      EXPECT_EQ(item.mode, find_mode_by_number(sample.mode_number));
      EXPECT_EQ(item.data_offset, sample.data_at);
      EXPECT_GT(item.data_length, 0u);
    }
    EXPECT_EQ(item.data_length, sample.bytes.size() - sample.data_at);
  }
}

// A command cut after any of its bytes, in the letters, a parameter field
// or the columns, is reported as cut short at its start.
TEST(command_table, a_command_cut_anywhere_is_cut_short) {
  for (size_t i = 0; i < printer_command_count; ++i) {
    const printer_command& command = *printer_commands[i];
    sample_command sample = build_sample(command);
    for (size_t cut = 1; cut < sample.bytes.size(); ++cut) {
      SCOPED_TRACE(std::string(command.name) + " cut after " + std::to_string(cut) + " bytes");
      std::string expected;
      if (cut < sample.parameters_at)
        expected = std::string(command.control == FS ? "FS" : "ESC") + " command cut short at the end of the stream";
      else if (cut < sample.data_at)
        expected = std::string(command.name) + " cut short: " + std::to_string(cut - sample.parameters_at) + " of " +
                   std::to_string(command.parameter_bytes) + " parameter bytes";
      else
        expected = std::string(command.name) + " cut short: " + std::to_string(cut - sample.data_at) + " of " +
                   std::to_string(sample.bytes.size() - sample.data_at) + " data bytes";
      parsed_stream stream;
      diagnostic_list diagnostics;
      EXPECT_EQ(parse_bytes(sample.bytes, cut, stream, diagnostics), 1);
      EXPECT_EQ(diagnostics.errors, 1u);
      EXPECT_EQ(error_text(diagnostics).rfind(expected, 0), 0u) << error_text(diagnostics);
      EXPECT_TRUE(stream.items.empty());
      EXPECT_EQ(stream.parsed_bytes, 0u);
    }
  }
}

// Every field that the printer reads only with certain values (a count
// prefix, a switch, a unit, a bit-image mode) refuses the others, with the
// message for that field.
TEST(command_table, every_field_check_refuses_what_the_printer_would_misread) {
  size_t checked_fields = 0;
  for (size_t i = 0; i < printer_command_count; ++i) {
    const printer_command& command = *printer_commands[i];
    for (size_t f = 0; f < max_parameter_fields; ++f) {
      const parameter_field& field = command.parameters[f];
      std::string expected = std::string(command.name) + " ";
      uint32_t refused = refused_value(field);
      if (field.kind == PARAMETER_COUNT_PREFIX)
        expected += "announces " + std::to_string(refused) + " parameter bytes, the command has " +
                    std::to_string(get_le16(field.prefix));
      else if (field.slot == SLOT_MODE_NUMBER && command.data == DATA_COLUMNS)
        expected += "with unknown bit-image mode";
      else if (field.check == CHECK_ZERO_OR_ONE)
        expected += std::to_string(refused) + ": the parameter is 0 or 1";
      else if (field.check == CHECK_UNIT_STEP)
        expected += "0: a unit of 0/3600 inch";
      else
        continue;
      SCOPED_TRACE(std::string(command.name) + " field " + std::to_string(f));
      ++checked_fields;
      sample_command sample = build_sample(command, f);
      parsed_stream stream;
      diagnostic_list diagnostics;
      EXPECT_EQ(parse_bytes(sample.bytes, sample.bytes.size(), stream, diagnostics), 1);
      EXPECT_EQ(diagnostics.errors, 1u);
      EXPECT_EQ(error_text(diagnostics).rfind(expected, 0), 0u) << error_text(diagnostics);
      EXPECT_EQ(first_diagnostic(diagnostics, DIAGNOSTIC_ERROR)->offset, 0u);
      EXPECT_TRUE(stream.items.empty());
    }
  }
  // ESC ( U, ESC ( C, ESC ( c prefixes; FS x, ESC U; the unit; the mode.
  EXPECT_EQ(checked_fields, 7u);
}

}  // namespace

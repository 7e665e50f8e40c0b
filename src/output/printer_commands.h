// The printer's command set: every control byte, command and mode number the
// filter sends lives here, once. The band encoder and the set-up write from
// these tables; the preview tool parses a stream with the same tables.
#pragma once

#include <cstddef>
#include <cstdint>

// Control bytes of the printer stream.
constexpr unsigned char ESC = 0x1B;  // starts an escape command
constexpr unsigned char FS = 0x1C;   // starts a field-separator command
constexpr unsigned char CR = 0x0D;   // carriage return: head back to the left edge
constexpr unsigned char FF = 0x0C;   // form feed: eject to the next top of form
constexpr unsigned char LF = 0x0A;   // line feed (only inside the exit-packet command)
constexpr unsigned char BEL = 0x07;  // sounds the printer's bell (Identify-Printer)

// How one parameter field of a command is laid out in the stream.
enum parameter_kind : uint8_t {
  PARAMETER_END,           // no more fields
  PARAMETER_COUNT_PREFIX,  // two fixed bytes: the count of parameter bytes after them, low byte first
  PARAMETER_BYTE,          // one byte, a value 0..255
  PARAMETER_LE16,          // two bytes, a value 0..65535, low byte first
};

// Which decoded value of the command a field gives (the preview's
// stream_item has one member for each).
enum parameter_slot : uint8_t { SLOT_NONE, SLOT_VALUE, SLOT_VALUE2, SLOT_MODE_NUMBER };

// What a field's value must be beyond fitting its bytes.
enum parameter_check : uint8_t {
  CHECK_NONE,
  CHECK_ZERO_OR_ONE,  // a switch: the filter sends 0 or 1
  CHECK_UNIT_STEP,    // a unit of n/3600 inch: n is not 0
};

// What follows a command's parameter bytes.
enum command_data : uint8_t {
  DATA_NONE,
  DATA_COLUMNS,  // value columns of the bit-image mode mode_number, each of its bytes per column
};

// One parameter field: its layout, the value it gives and the check on it.
struct parameter_field {
  parameter_kind kind;
  parameter_slot slot;
  parameter_check check;
  unsigned char prefix[2];  // PARAMETER_COUNT_PREFIX: the two bytes the command carries
};

constexpr size_t max_parameter_fields = 3;  // ESC ( c: count, top, bottom
constexpr size_t max_command_bytes = 16;    // control byte, letters and parameters of any command

// A count prefix of the given bytes.
constexpr parameter_field count_prefix_field(unsigned char low, unsigned char high) {
  return parameter_field{PARAMETER_COUNT_PREFIX, SLOT_NONE, CHECK_NONE, {low, high}};
}

// One byte giving the slot's value.
constexpr parameter_field byte_field(parameter_slot slot, parameter_check check = CHECK_NONE) {
  return parameter_field{PARAMETER_BYTE, slot, check, {0, 0}};
}

// A 16-bit value, low byte first, giving the slot's value.
constexpr parameter_field le16_field(parameter_slot slot) {
  return parameter_field{PARAMETER_LE16, slot, CHECK_NONE, {0, 0}};
}

// Bytes a field of the kind takes in the stream.
constexpr uint32_t field_bytes(parameter_kind kind) {
  switch (kind) {
    case PARAMETER_END: return 0;
    case PARAMETER_COUNT_PREFIX: return 2;
    case PARAMETER_BYTE: return 1;
    case PARAMETER_LE16: return 2;
  }
  return 0;
}

// One escape command: its control byte, the letters after it, and the
// parameter bytes that always follow, field by field. The bit-image command
// is followed by its column data as well, whose length its parameters give.
// printer_commands.cpp checks at compile time that the fields take
// parameter_bytes and that each count prefix counts the bytes after it.
struct printer_command {
  const char* name;          // as people write it: "ESC ( C"
  unsigned char control;     // ESC or FS
  const char* letters;       // the bytes after the control byte
  uint32_t parameter_bytes;  // fixed count of parameter bytes
  parameter_field parameters[max_parameter_fields];  // in stream order, then PARAMETER_END
  command_data data;         // what follows the parameters
  const char* meaning;
};

inline constexpr printer_command command_reset = {"ESC @", ESC, "@", 0, {}, DATA_NONE,
                                                  "reset the printer to its power-on state"};
inline constexpr printer_command command_pitch = {"ESC P", ESC, "P", 0, {}, DATA_NONE, "character pitch 10 per inch"};
inline constexpr printer_command command_quality = {"FS x", FS, "x", 1, {byte_field(SLOT_VALUE, CHECK_ZERO_OR_ONE)},
                                                    DATA_NONE, "print quality: 1 high speed, 0 standard"};
inline constexpr printer_command command_direction = {"ESC U", ESC, "U", 1,
                                                      {byte_field(SLOT_VALUE, CHECK_ZERO_OR_ONE)}, DATA_NONE,
                                                      "print direction: 1 unidirectional, 0 bidirectional"};
inline constexpr printer_command command_unit = {
    "ESC ( U", ESC, "(U", 3, {count_prefix_field(0x01, 0x00), byte_field(SLOT_VALUE, CHECK_UNIT_STEP)}, DATA_NONE,
    "unit of positions and lengths, in 1/3600 inch"};
inline constexpr printer_command command_page_length = {"ESC ( C", ESC, "(C", 4,
                                                        {count_prefix_field(0x02, 0x00), le16_field(SLOT_VALUE)},
                                                        DATA_NONE, "page length in units"};
inline constexpr printer_command command_page_format = {
    "ESC ( c", ESC, "(c", 6, {count_prefix_field(0x04, 0x00), le16_field(SLOT_VALUE), le16_field(SLOT_VALUE2)},
    DATA_NONE, "top and bottom margin in units from the top of form"};
inline constexpr printer_command command_feed = {"ESC J", ESC, "J", 1, {byte_field(SLOT_VALUE)}, DATA_NONE,
                                                 "advance the paper n/180 inch"};
inline constexpr printer_command command_position = {"ESC $", ESC, "$", 2, {le16_field(SLOT_VALUE)}, DATA_NONE,
                                                     "absolute horizontal position in units"};
inline constexpr printer_command command_bit_image = {"ESC *", ESC, "*", 3,
                                                      {byte_field(SLOT_MODE_NUMBER), le16_field(SLOT_VALUE)},
                                                      DATA_COLUMNS, "bit image: mode, column count, then the columns"};

// Every escape command the filter can send, for parsers.
extern const printer_command* const printer_commands[];
extern const size_t printer_command_count;

// Fixed parameters.
constexpr uint32_t printer_unit_per_inch = 360;   // after the unit command
constexpr uint32_t feed_unit_per_inch = 180;      // unit of ESC J
constexpr uint32_t max_feed_step = 255;           // largest ESC J parameter
constexpr uint32_t max_page_length = 0xFFFF;      // largest ESC ( C length: two bytes, in printer units
constexpr uint32_t page_size_unit_per_inch = 3600;  // PPD points x 50
constexpr uint32_t unit_step_per_inch = 3600;       // ESC ( U n sets a unit of n/3600 inch
constexpr uint32_t filter_unit_step = unit_step_per_inch / printer_unit_per_inch;  // the set-up's ESC ( U n: 10
constexpr uint32_t cancel_padding_bytes = 16;     // zero bytes after a cancelled job's last command

// The set-up's fixed parameters, their count prefixes taken from the rows.
constexpr unsigned char unit_parameters[] = {command_unit.parameters[0].prefix[0],
                                             command_unit.parameters[0].prefix[1],
                                             filter_unit_step};  // 10/3600 = 1/360 inch
constexpr unsigned char page_length_size[] = {command_page_length.parameters[0].prefix[0],
                                              command_page_length.parameters[0].prefix[1]};
constexpr unsigned char page_format_size[] = {command_page_format.parameters[0].prefix[0],
                                              command_page_format.parameters[0].prefix[1]};

// The exit-packet-mode command: takes the printer out of its packet mode
// (three zero bytes, ESC 01 "@QVR 1284.4" LF "@QVR     " LF).
constexpr size_t exit_packet_length = 27;
extern const unsigned char exit_packet_command[exit_packet_length];

// One bit-image mode: the densities it prints at and the dots (rows) of one
// column. The printer reads dots_per_column / 8 bytes for every column.
struct bit_image_mode {
  uint32_t vertical_dpi;
  uint32_t horizontal_dpi;
  uint8_t mode;             // ESC * parameter m
  uint8_t high_speed_mode;  // m when the speed setting is "DmspdHigh"
  uint32_t dots_per_column;
};

// The modes by raster resolution, as the printer's bit-image command defines
// them: 8-dot modes at 60 dpi vertical, 24-dot at 180 dpi, 48-dot at 360 dpi.
extern const bit_image_mode bit_image_modes[];
extern const size_t bit_image_mode_count;

// The mode row for a raster resolution, or nullptr when the printer has none.
const bit_image_mode* find_mode_by_resolution(uint32_t vertical_dpi, uint32_t horizontal_dpi);

// The mode row whose normal or high-speed mode number is m, or nullptr.
const bit_image_mode* find_mode_by_number(uint8_t m);

// A set of modes as bits: bit i stands for bit_image_modes[i].
constexpr uint32_t mode_bit(size_t index) { return uint32_t{1} << index; }
constexpr uint32_t all_bit_image_modes = 0xFFF;  // the twelve modes of the table

struct job_context;

// Sends one command to the job's printer in one write: its control byte and
// letters, then its parameter bytes (exactly command.parameter_bytes of
// them). Returns 0, or -1 when the printer took less.
int send_command(job_context* job, const printer_command& command, const unsigned char* parameters);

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

// One escape command: its control byte, the letters after it, and the number
// of parameter bytes that always follow. The bit-image command is followed by
// its column data as well, whose length its parameters give.
struct printer_command {
  const char* name;             // as people write it: "ESC ( C"
  unsigned char control;        // ESC or FS
  const char* letters;          // the bytes after the control byte
  uint32_t parameter_bytes;     // fixed count of parameter bytes
  const char* meaning;
};

inline constexpr printer_command command_reset = {"ESC @", ESC, "@", 0, "reset the printer to its power-on state"};
inline constexpr printer_command command_pitch = {"ESC P", ESC, "P", 0, "character pitch 10 per inch"};
inline constexpr printer_command command_quality = {"FS x", FS, "x", 1, "print quality: 1 high speed, 0 standard"};
inline constexpr printer_command command_direction = {"ESC U", ESC, "U", 1, "print direction: 1 unidirectional, 0 bidirectional"};
inline constexpr printer_command command_unit = {"ESC ( U", ESC, "(U", 3, "unit of positions and lengths, in 1/3600 inch"};
inline constexpr printer_command command_page_length = {"ESC ( C", ESC, "(C", 4, "page length in units"};
inline constexpr printer_command command_page_format = {"ESC ( c", ESC, "(c", 6, "top and bottom margin in units from the top of form"};
inline constexpr printer_command command_feed = {"ESC J", ESC, "J", 1, "advance the paper n/180 inch"};
inline constexpr printer_command command_position = {"ESC $", ESC, "$", 2, "absolute horizontal position in units"};
inline constexpr printer_command command_bit_image = {"ESC *", ESC, "*", 3, "bit image: mode, column count, then the columns"};

// Every escape command the filter can send, for parsers.
extern const printer_command* const printer_commands[];
extern const size_t printer_command_count;

// Fixed parameters.
constexpr unsigned char unit_parameters[] = {0x01, 0x00, 0x0A};  // 1 byte follows: 10/3600 = 1/360 inch
constexpr unsigned char page_length_size[] = {0x02, 0x00};       // 2 parameter bytes follow
constexpr unsigned char page_format_size[] = {0x04, 0x00};       // 4 parameter bytes follow
constexpr uint32_t printer_unit_per_inch = 360;   // after the unit command
constexpr uint32_t feed_unit_per_inch = 180;      // unit of ESC J
constexpr uint32_t max_feed_step = 255;           // largest ESC J parameter
constexpr uint32_t max_page_length = 0xFFFF;      // largest ESC ( C length: two bytes, in printer units
constexpr uint32_t page_size_unit_per_inch = 3600;  // PPD points x 50
constexpr uint32_t unit_step_per_inch = 3600;       // ESC ( U n sets a unit of n/3600 inch
constexpr uint32_t cancel_padding_bytes = 16;     // zero bytes after a cancelled job's last command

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

// Sends one command to the job's printer: its control byte and letters, then
// its parameter bytes (exactly command.parameter_bytes of them). Returns 0,
// or -1 when the printer took less; both pieces are always attempted.
int send_command(job_context* job, const printer_command& command, const unsigned char* parameters);

#include "output/printer_commands.h"

#include <cstring>

#include "output/channel.h"
#include "output/little_endian.h"

constexpr const printer_command* const printer_commands[] = {
    &command_reset, &command_pitch,       &command_quality,     &command_direction, &command_unit,
    &command_page_length, &command_page_format, &command_feed, &command_position,  &command_bit_image,
};
const size_t printer_command_count = sizeof printer_commands / sizeof printer_commands[0];

namespace {

// Whether a row's fields fit together: they take exactly parameter_bytes,
// each count prefix counts the bytes after it, no value is given twice, the
// mode number (one byte in the stream item) comes from a byte, column
// data have a mode and a column count to be measured by, and the whole
// command fits send_command's piece.
constexpr bool layout_fits(const printer_command& command) {
  uint32_t bytes = 0;
  bool given[SLOT_MODE_NUMBER + 1] = {};
  bool ended = false;
  for (size_t i = 0; i < max_parameter_fields; ++i) {
    const parameter_field& field = command.parameters[i];
    if (field.kind == PARAMETER_END) {
      ended = true;
      continue;
    }
    if (ended) return false;  // a field after the end would never be read
    if (field.kind == PARAMETER_COUNT_PREFIX) {
      uint32_t after = 0;
      for (size_t k = i + 1; k < max_parameter_fields; ++k) after += field_bytes(command.parameters[k].kind);
      if (get_le16(field.prefix) != after) return false;
    }
    if (field.slot != SLOT_NONE) {
      if (given[field.slot]) return false;
      given[field.slot] = true;
    }
    if (field.slot == SLOT_MODE_NUMBER && field.kind != PARAMETER_BYTE) return false;
    bytes += field_bytes(field.kind);
  }
  if (command.data == DATA_COLUMNS && !(given[SLOT_VALUE] && given[SLOT_MODE_NUMBER])) return false;
  uint32_t letters = 0;
  while (command.letters[letters] != '\0') ++letters;
  if (1 + letters + bytes > max_command_bytes) return false;  // send_command's piece
  return bytes == command.parameter_bytes;
}

// Whether every row of the table fits together.
constexpr bool every_layout_fits() {
  for (const printer_command* command : printer_commands)
    if (!layout_fits(*command)) return false;
  return true;
}

static_assert(every_layout_fits(), "a row of printer_commands whose parameter fields do not fit together");

}  // namespace

const unsigned char exit_packet_command[exit_packet_length] = {
    0x00, 0x00, 0x00, ESC, 0x01,
    '@', 'Q', 'V', 'R', ' ', '1', '2', '8', '4', '.', '4', LF,
    '@', 'Q', 'V', 'R', ' ', ' ', ' ', ' ', ' ', LF,
};

const bit_image_mode bit_image_modes[] = {
    // vertical, horizontal dpi, mode, high-speed mode, dots per column
    {60, 60, 0x00, 0x00, 8},
    {60, 120, 0x01, 0x01, 8},
    {60, 240, 0x03, 0x03, 8},
    {60, 80, 0x04, 0x04, 8},
    {60, 90, 0x06, 0x06, 8},
    {180, 60, 0x20, 0x20, 24},
    {180, 120, 0x21, 0x22, 24},
    {180, 90, 0x26, 0x26, 24},
    {180, 180, 0x27, 0x25, 24},
    {180, 360, 0x28, 0x28, 24},
    {360, 180, 0x47, 0x47, 48},
    {360, 360, 0x48, 0x48, 48},
};
const size_t bit_image_mode_count = sizeof bit_image_modes / sizeof bit_image_modes[0];
static_assert(all_bit_image_modes == (uint32_t{1} << (sizeof bit_image_modes / sizeof bit_image_modes[0])) - 1,
              "all_bit_image_modes names every row of the mode table");

const bit_image_mode* find_mode_by_resolution(uint32_t vertical_dpi, uint32_t horizontal_dpi) {
  for (const bit_image_mode& row : bit_image_modes)
    if (row.vertical_dpi == vertical_dpi && row.horizontal_dpi == horizontal_dpi) return &row;
  return nullptr;
}

const bit_image_mode* find_mode_by_number(uint8_t m) {
  for (const bit_image_mode& row : bit_image_modes)
    if (row.mode == m || row.high_speed_mode == m) return &row;
  return nullptr;
}

int send_command(job_context* job, const printer_command& command, const unsigned char* parameters) {
  // The control byte, the letters ("%c%s") and the parameters, as one piece.
  unsigned char bytes[max_command_bytes];
  uint32_t length = 0;
  bytes[length++] = command.control;
  for (const char* letter = command.letters; *letter != '\0'; ++letter)
    bytes[length++] = static_cast<unsigned char>(*letter);
  if (command.parameter_bytes == 0 || parameters == nullptr) return write_command_bytes(job, bytes, length);
  memcpy(bytes + length, parameters, command.parameter_bytes);
  return write_bytes(job, bytes, length + command.parameter_bytes);
}

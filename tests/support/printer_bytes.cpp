/*
 * Spells out printer commands as byte strings, so that tests can state expected output by name.
 * The functions ending in _command give only a command's fixed opening bytes, and the fuller ones
 * append parameters to them. Longer sequences such as letter_setup are joined from the short ones
 * in the order they are sent. A table of bit image modes, looked up by resolution, completes the
 * set.
 */
#include "support/printer_bytes.h"

#include "support/byte_compare.h"

namespace {

const int escape = 0x1B;  // ESC: starts every escape command

}  // namespace

std::string carriage_return() { return bytes({0x0D}); }

std::string form_feed() { return bytes({0x0C}); }

std::string reset() { return bytes({escape, 0x40}); }

std::string pitch_10_cpi() { return bytes({escape, 0x50}); }

std::string quality(int n) { return bytes({0x1C, 0x78, n}); }

std::string direction(int n) { return bytes({escape, 0x55, n}); }

std::string unit_1_360_inch() { return bytes({escape, 0x28, 0x55, 0x01, 0x00, 0x0A}); }

// 02 00 counts the parameter bytes that follow, low byte first: the two of the length.
std::string page_length(unsigned length) { return page_length_command() + bytes({0x02, 0x00}) + le16(length); }

std::string page_format(unsigned top, unsigned bottom) {
  return bytes({escape, 0x28, 0x63, 0x04, 0x00}) + le16(top) + le16(bottom);
}

std::string exit_packet() {
  return bytes({0x00, 0x00, 0x00, escape, 0x01}) +                                    // three zeros, ESC 01
         bytes({'@', 'Q', 'V', 'R', ' ', '1', '2', '8', '4', '.', '4', 0x0A}) +    // "@QVR 1284.4" LF
         bytes({'@', 'Q', 'V', 'R', ' ', ' ', ' ', ' ', ' ', 0x0A});               // "@QVR     " LF
}

std::string setup_start() { return reset() + carriage_return() + pitch_10_cpi(); }

// The unit goes first because the later values are counted in it. At 1/360 inch, 3960 is 11
// inches, the Letter length. The top margin of 180 is half an inch, and 3780 is 10.5 inches, also
// measured from the top edge.
std::string letter_setup() { return setup_start() + unit_1_360_inch() + page_length(3960) + page_format(180, 3780); }

std::string feed(int n) { return feed_command() + bytes({n}); }

std::string feeds(uint32_t units) {
  std::string out;
  // One feed command carries at most 255, so 600 becomes 255, 255 and 90. The strict comparison
  // leaves 510 as two full feeds with no feed of 0 after them. Zero units give an empty string.
  for (; units > 255; units -= 255) out += feed(255);
  return units > 0 ? out + feed(static_cast<int>(units)) : out;
}

std::string position(unsigned units) { return position_command() + le16(units); }

std::string bit_image(int m, unsigned columns) { return bit_image_command() + bytes({m}) + le16(columns); }

std::string position_command() { return bytes({escape, 0x24}); }

std::string bit_image_command() { return bytes({escape, 0x2A}); }

std::string feed_command() { return bytes({escape, 0x4A}); }

std::string page_length_command() { return bytes({escape, 0x28, 0x43}); }

std::string job_end() { return reset() + carriage_return(); }

std::string cancel_tail() { return zeros(16) + form_feed() + job_end(); }

// High speed changes the mode at just two resolutions: 180 x 120 goes from 0x21 to 0x22, and 180 x
// 180 from 0x27 to 0x25.
const reference_mode reference_modes[] = {
    // vertical, horizontal dpi, m, m at high speed, dots per column
    {60, 60, 0x00, 0x00, 8},      {60, 120, 0x01, 0x01, 8},     {60, 240, 0x03, 0x03, 8},
    {60, 80, 0x04, 0x04, 8},      {60, 90, 0x06, 0x06, 8},      {180, 60, 0x20, 0x20, 24},
    {180, 120, 0x21, 0x22, 24},   {180, 90, 0x26, 0x26, 24},    {180, 180, 0x27, 0x25, 24},
    {180, 360, 0x28, 0x28, 24},   {360, 180, 0x47, 0x47, 48},   {360, 360, 0x48, 0x48, 48},
};
const size_t reference_mode_count = sizeof reference_modes / sizeof reference_modes[0];

// Vertical comes first here, the reverse of the PPD's HWResolution: the 360x180dpi choice is
// looked up as (180, 360) and gives 0x28. A pair not in the table gives nullptr.
const reference_mode* reference_mode_at(uint32_t vertical_dpi, uint32_t horizontal_dpi) {
  for (const reference_mode& row : reference_modes)
    if (row.vertical_dpi == vertical_dpi && row.horizontal_dpi == horizontal_dpi) return &row;
  return nullptr;
}

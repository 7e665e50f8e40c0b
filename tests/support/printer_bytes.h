// The printer's commands as the tests expect them: literal bytes written by
// hand from the printer's command reference, never taken from the filter's
// own tables, so a wrong byte in those tables shows as a difference. Each
// builder gives one command with its parameters; lengths and positions are
// in the unit the command counts in.
//
//   EXPECT_TRUE(same_bytes(letter_setup() + position(6) + bit_image(0x27, 8) + columns +
//                              carriage_return() + form_feed() + job_end(),
//                          run.out));
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// --- single control bytes --------------------------------------------------

// CR (0D): the head back to the left margin.
std::string carriage_return();

// FF (0C): the paper out to the next top of form.
std::string form_feed();

// --- the set-up ------------------------------------------------------------

// ESC @ (1B 40): the printer back to its power-on state.
std::string reset();

// ESC P (1B 50): character pitch 10 per inch.
std::string pitch_10_cpi();

// FS x n (1C 78 n): print quality, 1 high speed, 0 standard.
std::string quality(int n);

// ESC U n (1B 55 n): print direction, 1 one direction only, 0 both ways.
std::string direction(int n);

// ESC ( U 01 00 0A (1B 28 55 01 00 0A): one parameter byte follows, 10: the
// unit of positions and lengths becomes 10/3600 = 1/360 inch.
std::string unit_1_360_inch();

// ESC ( C 02 00 nL nH (1B 28 43 02 00 ...): two parameter bytes follow, the
// page length in units (1/360 inch), low byte first.
std::string page_length(unsigned length);

// ESC ( c 04 00 tL tH bL bH (1B 28 63 04 00 ...): four parameter bytes
// follow, the top and the bottom margin in units (1/360 inch) from the top
// of form, low bytes first.
std::string page_format(unsigned top, unsigned bottom);

// The exit-packet-mode command (27 bytes): three zero bytes, ESC 01,
// "@QVR 1284.4" LF, "@QVR" and five blanks, LF. Takes the printer out of
// its packet mode.
std::string exit_packet();

// ESC @, CR, ESC P: how every job's first page starts.
std::string setup_start();

// The first page's set-up on the standard test printer's defaults
// (standard_ppd(): Letter, 792 pt long, imageable from 36 pt to 756 pt above
// the bottom edge; quality Default, top margin by the driver): the start,
// the unit, an 11-inch page (3960/360), margins at 0.5 and 10.5 inch.
std::string letter_setup();

// --- printing ----------------------------------------------------------------

// ESC J n (1B 4A n): the paper forward n/180 inch; n from 0 to 255.
std::string feed(int n);

// The feed of units/180 inch as ESC J commands of 255 units while more than
// 255 are left, then one for the rest (nothing for 0).
std::string feeds(uint32_t units);

// ESC $ nL nH (1B 24 ...): the head to units (1/360 inch) right of the left
// margin, low byte first.
std::string position(unsigned units);

// ESC * m nL nH (1B 2A ...): a bit image in mode m of columns columns, low
// byte first; the columns' bytes follow it (dots_per_column / 8 a column).
std::string bit_image(int m, unsigned columns);

// --- the commands without their parameters, to find them in a stream -------

std::string position_command();     // ESC $ (1B 24)
std::string bit_image_command();    // ESC * (1B 2A)
std::string feed_command();         // ESC J (1B 4A)
std::string page_length_command();  // ESC ( C (1B 28 43)

// --- the end of a job ----------------------------------------------------------

// ESC @, CR: the printer reset and carriage return that end every job.
std::string job_end();

// What a cancelled job sends after its last whole command: 16 zero bytes
// (so that a printer in the middle of a command's parameters reads the end
// that follows as commands), the form feed, the printer reset and CR.
std::string cancel_tail();

// --- the bit-image modes ----------------------------------------------------

// Steps of the paper feed and of the head position, per inch.
constexpr uint32_t feed_steps_per_inch = 180;      // ESC J n feeds n/180 inch
constexpr uint32_t position_steps_per_inch = 360;  // ESC $ counts 1/360 inch (the unit command's)

// One bit-image mode of the printer's command reference: the densities it
// prints at, its m in ESC * (normal and at high speed) and the dots of one
// column, which the printer reads as dots_per_column / 8 bytes.
struct reference_mode {
  uint32_t vertical_dpi;
  uint32_t horizontal_dpi;
  int mode;             // ESC * m
  int high_speed_mode;  // m with the speed setting DmspdHigh
  uint32_t dots_per_column;
};

// Every mode: 8-dot modes at 60 dpi down, 24-dot at 180, 48-dot at 360.
extern const reference_mode reference_modes[];
extern const size_t reference_mode_count;

// The mode that prints at these densities, or nullptr when none does.
const reference_mode* reference_mode_at(uint32_t vertical_dpi, uint32_t horizontal_dpi);

// The strict parser of the printer command stream: it splits a byte buffer
// into the commands the filter sends, reading every command, parameter
// count and mode from the printer's command tables, and stops at the first
// byte that is not one of them. The renderer and --check both use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "dmpr-preview/diagnostics.h"
#include "output/printer_commands.h"

enum stream_item_kind {
  ITEM_EXIT_PACKET,      // the 27-byte exit-packet-mode command
  ITEM_COMMAND,          // an escape command of printer_commands; command says which
  ITEM_CARRIAGE_RETURN,  // CR: head back to the left edge
  ITEM_FORM_FEED,        // FF: eject the page
  ITEM_CANCEL_PADDING,   // the zero bytes a cancelled job sends before its FF
};

// One command of the stream with its decoded parameters.
struct stream_item {
  stream_item_kind kind;
  const printer_command* command;  // ITEM_COMMAND: its row of printer_commands
  size_t offset;                   // its first byte in the stream
  size_t length;                   // its bytes, parameters and data included
  // Parameters of ITEM_COMMAND, as the printer reads them:
  //   FS x, ESC U, ESC J: value = n; ESC ( U: value = n (unit n/3600 inch)
  //   ESC $: value = position in units; ESC ( C: value = page length in units
  //   ESC ( c: value = top, value2 = bottom, in units from the top of form
  //   ESC *: value = number of columns, mode_number = m, mode = its table row
  uint32_t value;
  uint32_t value2;
  uint8_t mode_number;
  const bit_image_mode* mode;
  size_t data_offset;  // ESC *: first byte of the column data in the stream
  size_t data_length;  // ESC *: columns x bytes per column
};

struct parsed_stream {
  std::vector<stream_item> items;  // the commands up to the first error
  size_t bytes = 0;                // length of the stream
  size_t parsed_bytes = 0;         // bytes taken by items (all of them when well formed)
  bool cancelled = false;          // ends with a complete cancellation tail
};

// Parses size bytes. Every command becomes an item; the first malformed
// command (unknown, cut short, with impossible parameters, or zero bytes
// that are no cancellation tail) is added to diagnostics as an error with
// its offset and name, and parsing stops there. Returns 0 when the whole
// stream is well formed, else 1.
int parse_stream(const unsigned char* bytes, size_t size, parsed_stream& stream,
                 diagnostic_list& diagnostics);

// Whether two table rows are the same command (the same control byte and
// letters), compared by content, so that a row copied into a record still
// matches its table entry.
bool same_command(const printer_command& a, const printer_command& b);

// Whether an item is the given command.
bool is_command(const stream_item& item, const printer_command& command);

// The item's name for messages: "ESC ( C", "CR", "FF", ...
const char* item_name(const stream_item& item);

// Bytes the printer reads for each column in a mode: one per 8 dots.
uint32_t bytes_per_column(const bit_image_mode& mode);

#include "dmpr-preview/stream_parser.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "output/little_endian.h"

namespace {

constexpr uint32_t dots_per_byte = 8;

// Where the parser stands in the stream, and where its results go.
struct parser {
  const unsigned char* bytes;
  size_t size;
  size_t at;
  parsed_stream& stream;
  diagnostic_list& diagnostics;
};

// A control byte's name for messages about unknown commands.
const char* control_name(unsigned char byte) {
  if (byte == ESC) return "ESC";
  if (byte == FS) return "FS";
  return "?";
}

// A new item of the given kind at the parser's position.
stream_item new_item(const parser& p, stream_item_kind kind, size_t length) {
  stream_item item{};
  item.kind = kind;
  item.offset = p.at;
  item.length = length;
  return item;
}

// Takes an item: stores it and moves past its bytes.
void take(parser& p, const stream_item& item) {
  p.stream.items.push_back(item);
  p.at += item.length;
  p.stream.parsed_bytes = p.at;
}

// Records the parse error that stops the parser. Returns 1 for the caller
// to pass on.
int fail(parser& p, size_t offset, const char* format, ...) __attribute__((format(printf, 3, 4)));
int fail(parser& p, size_t offset, const char* format, ...) {
  char text[400];
  va_list arguments;
  va_start(arguments, format);
  vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  add_diagnostic(p.diagnostics, DIAGNOSTIC_ERROR, offset, 0, "%s", text);
  return 1;
}

// The table's command whose control byte and letters start at the parser's
// position, or nullptr. prefix_cut is set when the stream ends inside the
// letters of some command.
const printer_command* match_command(const parser& p, bool& prefix_cut) {
  prefix_cut = false;
  for (size_t i = 0; i < printer_command_count; ++i) {
    const printer_command& command = *printer_commands[i];
    if (command.control != p.bytes[p.at]) continue;
    size_t letter_count = strlen(command.letters);
    size_t available = p.size - p.at - 1;
    size_t compared = letter_count < available ? letter_count : available;
    if (memcmp(p.bytes + p.at + 1, command.letters, compared) != 0) continue;
    if (compared == letter_count) return &command;
    prefix_cut = true;
  }
  return nullptr;
}

// Describes the bytes of an unknown command for its message: the control
// byte's name, then each following byte as a letter or in hex ("ESC ( 0x41").
void describe_unknown(const parser& p, char* out, size_t out_size) {
  size_t used = static_cast<size_t>(snprintf(out, out_size, "%s", control_name(p.bytes[p.at])));
  // Show as much as the longest command's letters: enough to see where the
  // stream left the table.
  size_t longest = 0;
  for (size_t i = 0; i < printer_command_count; ++i)
    if (strlen(printer_commands[i]->letters) > longest) longest = strlen(printer_commands[i]->letters);
  for (size_t k = 1; k <= longest && p.at + k < p.size && used < out_size; ++k) {
    unsigned char byte = p.bytes[p.at + k];
    used += static_cast<size_t>(byte >= 0x21 && byte < 0x7F ? snprintf(out + used, out_size - used, " %c", byte)
                                                              : snprintf(out + used, out_size - used, " 0x%02X", byte));
    // One unknown letter is enough unless it opened a longer command.
    bool opens_longer = false;
    for (size_t i = 0; i < printer_command_count; ++i) {
      const printer_command& c = *printer_commands[i];
      if (c.control == p.bytes[p.at] && strlen(c.letters) > k &&
          memcmp(c.letters, p.bytes + p.at + 1, k) == 0)
        opens_longer = true;
    }
    if (!opens_longer) break;
  }
}

// Puts a field's value into the item member its slot names.
void fill_slot(stream_item& item, parameter_slot slot, uint32_t value) {
  switch (slot) {
    case SLOT_NONE: break;
    case SLOT_VALUE: item.value = value; break;
    case SLOT_VALUE2: item.value2 = value; break;
    case SLOT_MODE_NUMBER: item.mode_number = static_cast<uint8_t>(value); break;  // a byte field
  }
}

// Decodes one parameter field at parameter into the item and applies its
// check. Returns 0, or 1 after recording the error.
int parse_field(parser& p, const printer_command& command, const parameter_field& field,
                const unsigned char* parameter, stream_item& item) {
  uint32_t value = 0;
  switch (field.kind) {
    case PARAMETER_END: return 0;
    case PARAMETER_COUNT_PREFIX:
      if (memcmp(parameter, field.prefix, sizeof field.prefix) != 0)
        return fail(p, p.at, "%s announces %u parameter bytes, the command has %u", command.name,
                    get_le16(parameter), get_le16(field.prefix));
      return 0;
    case PARAMETER_BYTE: value = parameter[0]; break;
    case PARAMETER_LE16: value = get_le16(parameter); break;
  }
  fill_slot(item, field.slot, value);
  switch (field.check) {
    case CHECK_NONE: break;
    case CHECK_ZERO_OR_ONE:
      if (value > 1) return fail(p, p.at, "%s %u: the parameter is 0 or 1", command.name, value);
      break;
    case CHECK_UNIT_STEP:
      if (value == 0) return fail(p, p.at, "%s 0: a unit of 0/3600 inch", command.name);
      break;
  }
  return 0;
}

// Measures the column data after a bit image's parameters: item.value
// columns of its mode's bytes per column. Returns 0, or 1 after recording
// the error.
int parse_columns(parser& p, const printer_command& command, stream_item& item) {
  item.mode = find_mode_by_number(item.mode_number);
  if (item.mode == nullptr)
    return fail(p, p.at, "%s with unknown bit-image mode 0x%02X", command.name, item.mode_number);
  item.data_offset = p.at + item.length;
  item.data_length = static_cast<size_t>(item.value) * bytes_per_column(*item.mode);
  size_t data_available = p.size - item.data_offset;
  if (data_available < item.data_length)
    return fail(p, p.at, "%s cut short: %zu of %zu data bytes (%u columns of %u bytes in mode 0x%02X)",
                command.name, data_available, item.data_length, item.value, bytes_per_column(*item.mode),
                item.mode_number);
  item.length += item.data_length;
  return 0;
}

// Parses one escape command of the table by its row: the parameter fields
// in order, then what its row says follows them.
int parse_command(parser& p, const printer_command& command) {
  size_t letter_count = strlen(command.letters);
  size_t parameters_at = p.at + 1 + letter_count;
  size_t available = p.size - parameters_at;
  if (available < command.parameter_bytes)
    return fail(p, p.at, "%s cut short: %zu of %u parameter bytes", command.name, available,
                command.parameter_bytes);
  stream_item item = new_item(p, ITEM_COMMAND, 1 + letter_count + command.parameter_bytes);
  item.command = &command;

  const unsigned char* parameter = p.bytes + parameters_at;
  for (const parameter_field& field : command.parameters) {
    if (parse_field(p, command, field, parameter, item) != 0) return 1;
    parameter += field_bytes(field.kind);
  }
  switch (command.data) {
    case DATA_NONE: break;
    case DATA_COLUMNS:
      if (parse_columns(p, command, item) != 0) return 1;
      break;
  }
  take(p, item);
  return 0;
}

// Whether the exit-packet command starts at the parser's position; cut is
// set when the stream ends inside what is so far that command.
bool at_exit_packet(const parser& p, bool& cut) {
  size_t available = p.size - p.at;
  size_t compared = available < exit_packet_length ? available : exit_packet_length;
  bool same = memcmp(p.bytes + p.at, exit_packet_command, compared) == 0;
  cut = same && compared < exit_packet_length;
  return same && compared == exit_packet_length;
}

// Parses a run of zero bytes. The only zero bytes outside parameters and
// data are a cancellation's padding: at least cancel_padding_bytes of them,
// more only when they make up the data a cut bit image had already sent
// (the filter writes the image's whole data length in zeros), and then
// FF, ESC @, CR and the end of the stream.
int parse_zero_run(parser& p) {
  size_t run = 0;
  while (p.at + run < p.size && p.bytes[p.at + run] == 0) ++run;

  const unsigned char tail[] = {FF, command_reset.control, static_cast<unsigned char>(command_reset.letters[0]), CR};
  size_t tail_at = p.at + run;
  bool tail_follows = p.size - tail_at >= sizeof tail && memcmp(p.bytes + tail_at, tail, sizeof tail) == 0;
  if (!tail_follows)
    return fail(p, p.at, "%zu zero bytes outside any command, and not a cancellation tail (zeros, FF, ESC @, CR)",
                run);
  if (p.size > tail_at + sizeof tail)
    return fail(p, tail_at + sizeof tail, "%zu bytes after the cancellation tail",
                p.size - tail_at - sizeof tail);
  if (run < cancel_padding_bytes)
    return fail(p, p.at, "cancellation padding of %zu zero bytes, short of %u", run, cancel_padding_bytes);

  size_t excess = run - cancel_padding_bytes;
  if (excess > 0) {
    const stream_item* before = p.stream.items.empty() ? nullptr : &p.stream.items.back();
    bool after_image = before != nullptr && is_command(*before, command_bit_image);
    if (!after_image)
      return fail(p, p.at, "cancellation padding of %zu zero bytes: %zu more than %u, and no bit image before it",
                  run, excess, cancel_padding_bytes);
    if (excess > before->data_length)
      return fail(p, p.at,
                  "cancellation padding of %zu zero bytes: %zu more than %u, beyond the %zu data bytes of the "
                  "ESC * before it",
                  run, excess, cancel_padding_bytes, before->data_length);
  }
  take(p, new_item(p, ITEM_CANCEL_PADDING, run));
  p.stream.cancelled = true;
  return 0;
}

// Parses the command at the parser's position.
int parse_one(parser& p) {
  unsigned char byte = p.bytes[p.at];
  if (byte == CR) {
    take(p, new_item(p, ITEM_CARRIAGE_RETURN, 1));
    return 0;
  }
  if (byte == FF) {
    take(p, new_item(p, ITEM_FORM_FEED, 1));
    return 0;
  }
  if (byte == 0) {
    bool cut = false;
    if (at_exit_packet(p, cut)) {
      if (p.at != 0) return fail(p, p.at, "exit-packet command after the start of the stream");
      take(p, new_item(p, ITEM_EXIT_PACKET, exit_packet_length));
      return 0;
    }
    if (cut && p.at == 0)
      return fail(p, p.at, "exit-packet command cut short: %zu of %zu bytes", p.size, exit_packet_length);
    return parse_zero_run(p);
  }
  if (byte == ESC || byte == FS) {
    bool prefix_cut = false;
    const printer_command* command = match_command(p, prefix_cut);
    if (command != nullptr) return parse_command(p, *command);
    if (prefix_cut || p.at + 1 == p.size)
      return fail(p, p.at, "%s command cut short at the end of the stream", control_name(byte));
    char name[64];
    describe_unknown(p, name, sizeof name);
    return fail(p, p.at, "unknown command %s", name);
  }
  return fail(p, p.at, "byte 0x%02X outside any command", byte);
}

}  // namespace

bool same_command(const printer_command& a, const printer_command& b) {
  return a.control == b.control && strcmp(a.letters, b.letters) == 0;
}

bool is_command(const stream_item& item, const printer_command& command) {
  return item.kind == ITEM_COMMAND && item.command != nullptr && same_command(*item.command, command);
}

const char* item_name(const stream_item& item) {
  switch (item.kind) {
    case ITEM_EXIT_PACKET: return "exit-packet command";
    case ITEM_COMMAND: return item.command->name;
    case ITEM_CARRIAGE_RETURN: return "CR";
    case ITEM_FORM_FEED: return "FF";
    case ITEM_CANCEL_PADDING: return "cancellation padding";
  }
  return "?";
}

uint32_t bytes_per_column(const bit_image_mode& mode) { return mode.dots_per_column / dots_per_byte; }

int parse_stream(const unsigned char* bytes, size_t size, parsed_stream& stream, diagnostic_list& diagnostics) {
  stream = parsed_stream{};
  stream.bytes = size;
  parser p{bytes, size, 0, stream, diagnostics};
  while (p.at < p.size)
    if (parse_one(p) != 0) return 1;
  return 0;
}

/*
 * Compares a cancelled printer stream with the uncut stream of the same job. The uncut stream is
 * parsed into items, and an item's offset and length show whether a cut falls on a command's end.
 * One check is told the cut's place and kind; the other works them out from the cancelled stream's
 * length and leaves the byte comparison to the first.
 */
#include "core/stream_cuts.h"

#include "support/byte_compare.h"

std::vector<stream_item> stream_items(const std::string& stream) {
  parsed_stream parsed;
  diagnostic_list diagnostics;
  if (parse_stream(reinterpret_cast<const unsigned char*>(stream.data()), stream.size(), parsed, diagnostics) != 0) {
    const diagnostic* error = first_diagnostic(diagnostics, DIAGNOSTIC_ERROR);
    ADD_FAILURE() << "not whole commands at byte " << (error ? error->offset : 0) << " of " << stream.size() << ": "
                  << (error ? error->text : "?");
  }
  return parsed.items;
}

// Ranges are half open: an item at offset 10 with length 5 holds bytes 10 to 14, and 15 belongs to
// the next.
const stream_item* item_at(const std::vector<stream_item>& items, size_t offset) {
  for (const stream_item& item : items)
    if (offset >= item.offset && offset < item.offset + item.length) return &item;
  return nullptr;
}

bool is_bit_image(const stream_item& item) { return item.kind == ITEM_COMMAND && is_command(item, command_bit_image); }

::testing::AssertionResult cancelled_at(const std::string& out, const std::string& uncut, size_t end, cut_kind kind) {
  std::string expected = uncut.substr(0, end);
  // CUT_WHOLE compares bytes only, so the caller must pass an end that is a command's end.
  if (kind != CUT_WHOLE) {
    const std::vector<stream_item> items = stream_items(uncut);
    // The end is exclusive, so the command's last byte is at end - 1; for 0 that would wrap
    // around.
    const stream_item* image = end > 0 ? item_at(items, end - 1) : nullptr;
    if (image == nullptr || !is_bit_image(*image) || image->offset + image->length != end)
      return ::testing::AssertionFailure() << "no bit image of the uncut stream ends at byte " << end;
    // With an image's data at 105 to 176 and end 177, CUT_DATA_ZEROED keeps 105 bytes and adds 72
    // zeros, 177 in all; CUT_DATA_OWED keeps 177 and adds 72, giving 249.
    if (kind == CUT_DATA_ZEROED)
      expected = uncut.substr(0, image->data_offset) + zeros(image->data_length);
    else
      expected += zeros(image->data_length);
  }
  return same_bytes(expected + cancel_tail(), out);
}

::testing::AssertionResult cancelled_after_a_command(const std::string& out, const std::string& uncut, size_t* end) {
  parsed_stream parsed;
  diagnostic_list diagnostics;
  if (parse_stream(reinterpret_cast<const unsigned char*>(out.data()), out.size(), parsed, diagnostics) != 0)
    return ::testing::AssertionFailure() << "the cancelled stream is not whole commands";
  if (!parsed.cancelled) return ::testing::AssertionFailure() << "the stream has no cancellation tail";
  const std::string tail = cancel_tail();
  // The size is tested first, as the subtraction would wrap on a shorter stream.
  if (out.size() < tail.size() || out.compare(out.size() - tail.size(), tail.size(), tail) != 0)
    return ::testing::AssertionFailure() << "the stream does not end with 16 zeros, FF, ESC @, CR";
  // What comes before the tail ends where one of the uncut stream's
  // commands ends: as there, as a bit image whose data went out as zeros,
  // or as a whole bit image followed by its data length in zeros.
  const size_t kept = out.size() - tail.size();
  if (kept == 0) {
    if (end != nullptr) *end = 0;
    return ::testing::AssertionSuccess();
  }
  const std::vector<stream_item> items = stream_items(uncut);
  const stream_item* last = item_at(items, kept - 1);
  // A whole and a zeroed image have the same length, so only their bytes tell them apart.
  if (last != nullptr && last->offset + last->length == kept) {
    if (end != nullptr) *end = kept;
    ::testing::AssertionResult whole = cancelled_at(out, uncut, kept, CUT_WHOLE);
    if (whole || !is_bit_image(*last)) return whole;
    ::testing::AssertionResult zeroed = cancelled_at(out, uncut, kept, CUT_DATA_ZEROED);
    // A mismatch is not final: the same length may also be an earlier image followed by its owed
    // zeros, which the loop below looks for.
    if (zeroed) return zeroed;
  }
  for (const stream_item& image : items) {
    const size_t image_end = image.offset + image.length;
    if (!is_bit_image(image) || image_end + image.data_length != kept) continue;
    if (end != nullptr) *end = image_end;
    return cancelled_at(out, uncut, image_end, CUT_DATA_OWED);
  }
  return ::testing::AssertionFailure() << "the cancelled stream keeps " << kept
                                       << " bytes, which end inside a command of the uncut stream";
}

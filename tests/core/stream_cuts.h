// Where a printer stream was cut short by a cancellation or a failing
// printer, measured against the stream the same job gives uncut: the
// commands of a stream as the preview's strict parser reads them, and the
// checks that a cancelled stream is the uncut one up to a whole command,
// then the cancellation tail.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "dmpr-preview/stream_parser.h"
#include "support/printer_bytes.h"  // cancel_tail(): 16 zero bytes, FF, ESC @, CR

// The commands of a stream that must be well formed; an error fails the
// current test and gives the items before it.
std::vector<stream_item> stream_items(const std::string& stream);

// The item holding byte offset, or nullptr past the last one.
const stream_item* item_at(const std::vector<stream_item>& items, size_t offset);

// Whether the item is the bit-image command (ESC *).
bool is_bit_image(const stream_item& item);

// How the command before a cancellation's tail ends.
enum cut_kind {
  CUT_WHOLE,        // as in the uncut stream
  CUT_DATA_ZEROED,  // a bit image acted on before its data: its column data went out as zero bytes
  CUT_DATA_OWED,    // a bit image acted on at the end of its data: they went out whole, then as many
                    // zero bytes again (the whole announced length is what a cancellation owes)
};

// Success when out is the uncut stream up to byte end (the end of one of
// its commands), that command ending as kind says, then the cancellation
// tail.
::testing::AssertionResult cancelled_at(const std::string& out, const std::string& uncut, size_t end,
                                        cut_kind kind = CUT_WHOLE);

// Success when out parses as whole commands, ends with the cancellation
// tail, and is the uncut stream up to the end of one of its commands (a bit
// image there perhaps completed with or followed by zero bytes), then the
// tail. *end, when
// given, gets where the uncut stream was left.
::testing::AssertionResult cancelled_after_a_command(const std::string& out, const std::string& uncut,
                                                     size_t* end = nullptr);

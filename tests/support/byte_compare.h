// Byte strings for expected printer streams, and a comparison that says
// where two streams part.
//
// Expected output is built by concatenating std::string pieces:
//   bytes({0x1B, 0x40}) + bytes({0x0D}) + le16(3960) + zeros(16)
// and checked with
//   EXPECT_TRUE(same_bytes(expected, run.out));
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <initializer_list>
#include <string>

// The bytes listed, in order; each value must be 0..255 (a value outside
// that range fails the current test).
std::string bytes(std::initializer_list<int> values);

// A 16-bit number as two bytes, low byte first, the way the printer's
// commands carry their parameters. Values above 0xFFFF fail the test.
std::string le16(unsigned value);

// count zero bytes (the padding a cancelled job sends).
std::string zeros(std::size_t count);

// piece repeated count times.
std::string repeat(const std::string& piece, std::size_t count);

// How many times needle occurs in haystack, the occurrences not
// overlapping: how often a command was offered to the printer. An empty
// needle occurs 0 times.
std::size_t count_of(const std::string& haystack, const std::string& needle);

// All the bytes as two-digit upper-case hex, separated by blanks:
// "1B 40 0D". Empty input gives "".
std::string hex(const std::string& data);

// Success when both strings hold the same bytes. Otherwise the message gives
// both lengths, the first differing offset and a hex window of each side
// around it, so a failing characterization test shows the fault at a glance.
::testing::AssertionResult same_bytes(const std::string& expected, const std::string& actual);

// 16-bit printer parameters: positions, column counts, page lengths and the
// byte counts in front of parenthesised commands all go low byte first.
#pragma once

#include <cstdint>

// Writes the low 16 bits of value to out[0] (low byte) and out[1] (high byte).
inline constexpr void put_le16(unsigned char* out, uint32_t value) {
  out[0] = static_cast<unsigned char>(value & 0xFF);
  out[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

// Reads the 16-bit value at in[0] (low byte) and in[1] (high byte).
inline constexpr uint32_t get_le16(const unsigned char* in) {
  return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8);
}

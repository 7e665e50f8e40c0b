// 16-bit values as the printer's commands carry them: low byte first.
#pragma once

#include <cstdint>

// Writes the low 16 bits of value to out[0] (low byte) and out[1].
inline void put_le16(unsigned char* out, uint32_t value) {
  out[0] = static_cast<unsigned char>(value & 0xFF);
  out[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

// The 16-bit value at in, low byte first.
inline uint32_t get_le16(const unsigned char* in) {
  return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8);
}

// Eight bytes read as one 64-bit word in a fixed byte order, whatever the
// machine's: the span search, the blank tests and the app's gray-to-dots
// conversion all look at lines eight bytes at a time.
#pragma once

#include <cstdint>
#include <cstring>

// The byte at the lowest address in the lowest bits.
inline uint64_t load_low_first(const unsigned char* bytes) {
  uint64_t word;
  memcpy(&word, bytes, sizeof word);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}

// The byte at the lowest address in the highest bits: the dot order of a
// line, its first dot in the top bit.
inline uint64_t load_high_first(const unsigned char* bytes) {
  uint64_t word;
  memcpy(&word, bytes, sizeof word);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  word = __builtin_bswap64(word);
#endif
  return word;
}

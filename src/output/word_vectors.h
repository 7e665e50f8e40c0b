// 16 bytes as one vector of two words, for the scans that OR many bytes
// together (the blank-line test, the span search): SSE2 on x86, a pair of
// words where the compiler has no vector unit.
#pragma once

#include <cstdint>
#include <cstring>

typedef uint64_t word_pair __attribute__((vector_size(16)));

// 16 bytes from anywhere, as one vector.
inline word_pair load_pair(const unsigned char* bytes) {
  word_pair pair;
  memcpy(&pair, bytes, sizeof pair);
  return pair;
}

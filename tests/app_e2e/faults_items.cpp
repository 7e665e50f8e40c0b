// dmpr-faults-items: lists the commands of a printer stream, one a line,
// with the preview's strict parser (it is never installed), so that a shell
// test can ask what a stream holds: the set-up's values, the feeds, what
// comes after the last bit image.
//
// usage: dmpr-faults-items FILE
//
// Each line is "OFFSET NAME VALUE VALUE2 MODE": the item's first byte, its
// name as the parser gives it ("ESC U", "FF", "cancellation padding"), its
// decoded values (see stream_parser.h; 0 where it has none) and, for a bit
// image, the mode number (else 0). The last line is "end well-formed" or
// "end malformed at OFFSET", then " cancelled" when the stream ends with a
// complete cancellation tail. Exit status 0 when the stream is well formed,
// 1 when not, 2 when the file cannot be read.
#include <cstdio>
#include <vector>

#include "dmpr-preview/stream_parser.h"

namespace {

constexpr int exit_well_formed = 0;
constexpr int exit_malformed = 1;
constexpr int exit_unreadable = 2;

// Reads a whole file; false when it cannot.
bool read_file(const char* path, std::vector<unsigned char>& bytes) {
  FILE* file = fopen(path, "rb");
  if (file == nullptr) {
    perror(path);
    return false;
  }
  unsigned char chunk[65536];
  size_t got;
  while ((got = fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  const bool ok = ferror(file) == 0;
  if (!ok) perror(path);
  fclose(file);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    fputs("usage: dmpr-faults-items FILE\n", stderr);
    return exit_unreadable;
  }
  std::vector<unsigned char> bytes;
  if (!read_file(argv[1], bytes)) return exit_unreadable;

  parsed_stream stream;
  diagnostic_list diagnostics;
  const int malformed = parse_stream(bytes.data(), bytes.size(), stream, diagnostics);
  for (const stream_item& item : stream.items)
    printf("%zu %s %u %u %u\n", item.offset, item_name(item), item.value, item.value2,
           static_cast<unsigned>(item.mode_number));
  if (malformed != 0)
    printf("end malformed at %zu", stream.parsed_bytes);
  else
    printf("end well-formed");
  printf("%s\n", stream.cancelled ? " cancelled" : "");
  return malformed != 0 ? exit_malformed : exit_well_formed;
}

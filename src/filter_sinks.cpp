#include "filter_sinks.h"

#include <cstdio>
#include <cstring>

namespace {

size_t write_standard_output(void* /*context*/, const unsigned char* bytes, size_t count) {
  return fwrite(bytes, 1, count, stdout);
}

bool standard_output_lost(void* /*context*/) { return ferror(stdout) != 0; }

int flush_standard_output(void* /*context*/) { return fflush(stdout) != 0 || ferror(stdout) != 0 ? -1 : 0; }

}  // namespace

const char* message_prefix(message_level level) {
  switch (level) {
    case MESSAGE_DEBUG:
      return PREFIX_DEBUG;
    case MESSAGE_INFO:
      return PREFIX_INFO;
    case MESSAGE_ERROR:
      return PREFIX_ERROR;
    case MESSAGE_PAGE:
      return PREFIX_PAGE;
  }
  return PREFIX_DEBUG;
}

namespace {

// Prefix and text in one write where they fit a line buffer, so that a line
// reaches the scheduler whole.
void write_standard_error(void* /*context*/, message_level level, const char* text) {
  const char* prefix = message_prefix(level);
  char line[1024];
  int length = snprintf(line, sizeof line, "%s%s", prefix, text);
  if (length >= 0 && static_cast<size_t>(length) < sizeof line) {
    fputs(line, stderr);
    return;
  }
  fputs(prefix, stderr);
  fputs(text, stderr);
}

}  // namespace

printer_sink standard_output_sink() {
  return {nullptr, write_standard_output, standard_output_lost, flush_standard_output};
}

log_sink standard_error_log() { return {nullptr, write_standard_error}; }

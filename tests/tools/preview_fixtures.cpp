/*
 * Builds byte streams from hex text, runs the preview on them and lists its findings as text for
 * failure messages.
 */
#include "preview_fixtures.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>

std::string hex_stream(const char* text) {
  std::string out;
  const char* at = text;
  while (*at != '\0') {
    if (*at == ' ') {
      ++at;
      continue;
    }
    // A lone last digit fails here on the terminating zero, so the step of 2 cannot pass the end
    // of the text.
    if (!isxdigit(static_cast<unsigned char>(at[0])) || !isxdigit(static_cast<unsigned char>(at[1]))) {
      ADD_FAILURE() << "not a hex byte at \"" << at << "\"";
      return out;
    }
    char pair[3] = {at[0], at[1], '\0'};
    out.push_back(static_cast<char>(strtoul(pair, nullptr, 16)));
    at += 2;
  }
  return out;
}

std::string job(const std::string& body) {
  // The 6 bytes in front shift the body's offsets: a command 12 bytes into the body is reported at
  // offset 18.
  return hex_stream("1B 28 55 01 00 0A") + body + hex_stream("0C 1B 40 0D");
}

int preview_of(const std::string& stream, stream_preview& preview, uint32_t page_width, uint32_t left_margin) {
  model_options options;
  options.page_width = page_width;
  options.left_margin = left_margin;
  return preview_stream(reinterpret_cast<const unsigned char*>(stream.data()), stream.size(), options, preview);
}

std::string findings(const stream_preview& preview) {
  std::string out;
  for (const diagnostic& entry : preview.diagnostics.entries)
    out += "offset " + std::to_string(entry.offset) + (entry.level == DIAGNOSTIC_ERROR ? ": error: " : ": warning: ") +
           entry.text + "\n";
  return out;
}

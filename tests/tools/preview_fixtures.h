// Printer streams for the preview's tests, written the way people read
// them ("1B 24 06 00" is ESC $ 6), and the preview run on them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dmpr-preview/preview.h"

// The bytes of blank-separated two-digit hex numbers; anything else fails
// the current test.
std::string hex_stream(const char* text);

// A job around body: the unit command before it, form feed, reset and
// carriage return after it, so the body's dots land on page 1 and the
// stream is complete.
std::string job(const std::string& body);

// preview_stream on the bytes of stream, with the page width and the left
// margin in 1/3600 inch (0: unknown width; head position 0 at the paper's
// left edge).
int preview_of(const std::string& stream, stream_preview& preview, uint32_t page_width = 0, uint32_t left_margin = 0);

// Every finding, one a line, for failure messages.
std::string findings(const stream_preview& preview);

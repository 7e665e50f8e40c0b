// Findings about a printer command stream: errors (the stream is not what
// the printer expects) and warnings (it is, but the page will not come out
// as meant). The parser and the printer model both add to one list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

enum diagnostic_level { DIAGNOSTIC_WARNING, DIAGNOSTIC_ERROR };

// One finding, tied to the byte offset of the command it is about.
struct diagnostic {
  diagnostic_level level;
  size_t offset;     // byte offset into the stream of the command concerned
  uint32_t page;     // page number from 1, or 0 when no page is concerned
  std::string text;  // starts with the command's name, e.g. "ESC ( C cut short: ..."
};

struct diagnostic_list {
  std::vector<diagnostic> entries;
  uint32_t errors = 0;
  uint32_t warnings = 0;
};

// Adds one finding with a printf-style text and counts it.
void add_diagnostic(diagnostic_list& list, diagnostic_level level, size_t offset, uint32_t page,
                    const char* format, ...) __attribute__((format(printf, 5, 6)));

// The first finding of the given level, or nullptr: what a test or a script
// usually asks about.
const diagnostic* first_diagnostic(const diagnostic_list& list, diagnostic_level level);

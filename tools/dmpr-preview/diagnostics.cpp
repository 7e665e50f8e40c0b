/*
 * Formats each finding into a shared list, keeps the per-level counts in step with it, and
 * searches it in the order of adding.
 */
#include "dmpr-preview/diagnostics.h"

#include <cstdarg>
#include <cstdio>

void add_diagnostic(diagnostic_list& list, diagnostic_level level, size_t offset, uint32_t page,
                    const char* format, ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  // Longer text is cut to 511 characters and still ends in a zero.
  vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  list.entries.push_back(diagnostic{level, offset, page, text});
  if (level == DIAGNOSTIC_ERROR)
    ++list.errors;
  else
    ++list.warnings;
}

const diagnostic* first_diagnostic(const diagnostic_list& list, diagnostic_level level) {
  for (const diagnostic& entry : list.entries)
    if (entry.level == level) return &entry;
  return nullptr;
}

#include "core/memory_printer.h"

#include <algorithm>

#include "filter_sinks.h"

namespace {

size_t write_to_memory(void* context, const unsigned char* bytes, size_t count) {
  memory_printer& printer = *static_cast<memory_printer*>(context);
  const size_t first = printer.taken.size();
  if (printer.during_write) printer.during_write(first, count);
  const size_t room = printer.budget > first ? printer.budget - first : 0;
  const size_t taken = std::min({count, room, printer.most_per_call});
  printer.calls.push_back({first, count, taken, printer.offered.size()});
  printer.offered.append(reinterpret_cast<const char*>(bytes), count);
  printer.taken.append(reinterpret_cast<const char*>(bytes), taken);
  return taken;
}

int flush_memory(void* context) {
  ++static_cast<memory_printer*>(context)->flushes;
  return 0;
}

// The standard error prefix of a level, as the filter's log sink writes it.
const char* prefix_of(message_level level) {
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

void log_to_memory(void* context, message_level level, const char* text) {
  std::string line = std::string(prefix_of(level)) + text;
  if (!line.empty() && line.back() == '\n') line.pop_back();
  static_cast<memory_log*>(context)->lines.push_back(line);
}

}  // namespace

printer_sink memory_sink(memory_printer& printer) { return {&printer, write_to_memory, nullptr, flush_memory}; }

log_sink memory_log_sink(memory_log& log) { return {&log, log_to_memory}; }

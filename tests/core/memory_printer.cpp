/*
 * Keeps in memory what a job writes and logs, cutting a write short where the printer's limits say
 * so.
 */
#include "core/memory_printer.h"

#include <algorithm>

#include "filter_sinks.h"

namespace {

size_t write_to_memory(void* context, const unsigned char* bytes, size_t count) {
  memory_printer& printer = *static_cast<memory_printer*>(context);
  const size_t first = printer.taken.size();
  if (printer.during_write) printer.during_write(first, count);
  // The comparison keeps the unsigned subtraction from wrapping when the budget is below what was
  // already taken. With budget 100 and 98 taken, an offer of 5 gets 2, the next 0.
  const size_t room = printer.budget > first ? printer.budget - first : 0;
  const size_t taken = std::min({count, room, printer.most_per_call});
  // Noted before offered grows, while its size is still where this call's bytes start.
  printer.calls.push_back({first, count, taken, printer.offered.size()});
  printer.offered.append(reinterpret_cast<const char*>(bytes), count);
  printer.taken.append(reinterpret_cast<const char*>(bytes), taken);
  return taken;
}

int flush_memory(void* context) {
  ++static_cast<memory_printer*>(context)->flushes;
  return 0;
}


void log_to_memory(void* context, message_level level, const char* text) {
  std::string line = std::string(message_prefix(level)) + text;
  if (!line.empty() && line.back() == '\n') line.pop_back();
  static_cast<memory_log*>(context)->lines.push_back(line);
}

}  // namespace

// Holds the printer's address, so the printer must stay in place while the sink is used.
printer_sink memory_sink(memory_printer& printer) { return {&printer, write_to_memory, nullptr, flush_memory, nullptr, nullptr}; }

log_sink memory_log_sink(memory_log& log) { return {&log, log_to_memory}; }

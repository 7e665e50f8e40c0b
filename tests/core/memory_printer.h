// A printer and a message log in memory, for jobs driven through the
// printer core's own API: the printer_sink and log_sink a printer
// application would give a job, with knobs for a printer that takes bytes
// only a few at a time or stops taking them, and a hook run inside every
// write.
//
//   memory_printer printer;
//   printer.budget = 100;                 // takes 100 bytes, then refuses everything
//   memory_log log;
//   job_context job;
//   init_job(&job, memory_sink(printer), memory_log_sink(log));
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "log.h"
#include "output/printer_sink.h"

// One call of the printer's write callback.
struct write_call {
  size_t first;       // offset in the printer's stream of the first byte offered (= bytes taken before)
  size_t offered;     // bytes offered
  size_t taken;       // bytes the printer took, from the first one
  size_t offered_at;  // where the offered bytes start in memory_printer::offered
};

struct memory_printer {
  std::string taken;              // every byte the printer took, in order
  std::string offered;            // every byte offered, in order, refused ones and offers again included
  std::vector<write_call> calls;  // every write call
  size_t budget = std::numeric_limits<size_t>::max();         // bytes taken in all; then every offer is refused
  size_t most_per_call = std::numeric_limits<size_t>::max();  // the most bytes one write call takes
  // Run inside every write call before anything is taken, with the call's
  // offset and count: a cancel request from the printer's side.
  std::function<void(size_t first, size_t count)> during_write;
  int flushes = 0;  // flush calls
};

// The sink that writes to printer. Its lost callback is left null: what the
// memory printer takes, it keeps.
printer_sink memory_sink(memory_printer& printer);

// Every message a job sent, as the filter would write it to standard error:
// one line each (a message is one line), its level's prefix first,
// without the line break.
struct memory_log {
  std::vector<std::string> lines;
};

log_sink memory_log_sink(memory_log& log);

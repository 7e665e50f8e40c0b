// The printer sink: where a job writes every printer byte. A front end
// gives the job a small record of callbacks; the filter's writes to its
// standard output, a printer application's to its device.
#pragma once

#include <cstddef>

struct printer_sink {
  void* context;  // handed to every callback
  // Offers count bytes (count > 0); returns how many the printer took, from
  // the first one. Fewer than count is a failed write.
  size_t (*write)(void* context, const unsigned char* bytes, size_t count);
  // Whether bytes the sink took earlier have been lost since (a buffered
  // sink whose buffer could not be delivered). May be null: never.
  bool (*lost)(void* context);
  // Delivers whatever the sink holds. Returns 0, or -1 when bytes were lost,
  // now or earlier. May be null: nothing held.
  int (*flush)(void* context);
};

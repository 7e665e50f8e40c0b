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
  // Room for count bytes at the end of what the sink holds, for a caller
  // to build bytes in place rather than copy them in; nullptr when there is
  // none now. The sink's memory goes on for sink_room_margin bytes before
  // the room: a caller may write there too if it puts those bytes back as
  // they were. Nothing is taken until commit. May be null: no room ever.
  unsigned char* (*room)(void* context, size_t count);
  // Takes the first count bytes of the room last given (no more than it
  // was asked for); returns how many it took, as write does.
  size_t (*commit)(void* context, size_t count);
};

// The bytes before a sink's room that a caller may borrow.
constexpr size_t sink_room_margin = 64;

// The filter's sinks: printer bytes to standard output, messages to
// standard error as the lines the CUPS scheduler reads.
#pragma once

#include <cstddef>

#include "log.h"
#include "output/printer_sink.h"

// Message prefixes the scheduler understands, by level.
constexpr const char* PREFIX_INFO = "INFO: ";
constexpr const char* PREFIX_ERROR = "ERROR: ";
constexpr const char* PREFIX_DEBUG = "DEBUG: ";
constexpr const char* PREFIX_PAGE = "PAGE: ";

// The prefix the scheduler reads for a message of this level.
const char* message_prefix(message_level level);

// The most printer bytes the filter holds before writing them out: large
// writes cost the filter fewer calls. On the bench, into /dev/null 16, 32
// and 64 KiB ran alike; into a pipe of 64 KiB, 32 KiB writes ran fastest
// and 64 KiB ones slowest (see init_printer_stream).
constexpr size_t printer_stream_buffer_bytes = 64 * 1024;

// The filter's printer stream: a descriptor with a buffer of the filter's
// own in front of it, so that the stream leaves in a few large write calls
// (stdio sizes its buffer by st_blksize: 4 KiB for a pipe). The front end
// owns the record for the job's life.
struct printer_stream {
  int descriptor;   // where the printer bytes go (the filter's: 1)
  size_t capacity;  // bytes of buffer used: printer_stream_buffer_bytes, or half a pipe's capacity
  size_t held;      // bytes in buffer not yet written
  bool lost;        // a write failed: bytes were lost, and nothing more is written
  unsigned char* buffer;  // memory + sink_room_margin
  // The buffer, after the margin a caller building in the sink's room may
  // borrow (see printer_sink).
  unsigned char memory[sink_room_margin + printer_stream_buffer_bytes];
};

// Makes stream an empty stream to descriptor. For a pipe the buffer is
// used only up to half the pipe's capacity (32 KiB for a 64 KiB pipe).
void init_printer_stream(printer_stream* stream, int descriptor);

// The printer sink of stream. Bytes are held until the buffer is full; then
// a buffer's worth leaves in one write, the held bytes and as many of the
// new ones as fill it (taken where they are, not copied), and no write is
// larger than the buffer. Short and interrupted writes are carried on. The
// sink's room is the buffer after the held bytes (which are written out
// first when it is too short), so a bit image is built where it is sent
// from; on a pipe the room reaches past the capacity, and what a commit
// leaves past it moves to the buffer's start once the capacity has gone
// out, so that the writes keep the capacity's size.
// Once a write fails the stream is lost: what it held is dropped, every
// later write takes nothing and every flush fails, so no byte after a lost
// one reaches the printer.
printer_sink printer_stream_sink(printer_stream* stream);

// Writes out what stream holds. Returns 0, or -1 when bytes were lost, now
// or earlier.
int flush_printer_stream(printer_stream* stream);

// Writes each message as one line on standard error, its level's prefix
// first.
log_sink standard_error_log();

#include "filter_sinks.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// Writes first_count bytes of first, then second_count of second, to
// descriptor, in as many calls as short writes make it take; an interrupted
// call is made again. Returns how many bytes went out before a failure, or
// all of them.
size_t write_pieces(int descriptor, const unsigned char* first, size_t first_count, const unsigned char* second,
                    size_t second_count) {
  const size_t total = first_count + second_count;
  size_t done = 0;
  while (done < total) {
    ssize_t wrote;
    if (done < first_count && second_count > 0) {
      iovec pieces[2] = {{const_cast<unsigned char*>(first) + done, first_count - done},
                         {const_cast<unsigned char*>(second), second_count}};
      wrote = writev(descriptor, pieces, 2);
    } else if (done < first_count) {
      wrote = write(descriptor, first + done, first_count - done);
    } else {
      wrote = write(descriptor, second + (done - first_count), total - done);
    }
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;
    done += static_cast<size_t>(wrote);
  }
  return done;
}

// The sink's write: see printer_stream_sink. Returns how many of the bytes
// were held or written before a failure.
size_t write_printer_stream(void* context, const unsigned char* bytes, size_t count) {
  printer_stream& stream = *static_cast<printer_stream*>(context);
  if (stream.lost) return 0;
  size_t done = 0;
  while (count - done > stream.capacity - stream.held) {
    // No room for the rest: a full buffer's worth leaves, the held bytes
    // first and then as many of these as make it up, taken from where they
    // are. No write is ever larger than the buffer.
    const size_t held = stream.held;
    const size_t part = stream.capacity - held;
    stream.held = 0;
    const size_t written = write_pieces(stream.descriptor, stream.buffer, held, bytes + done, part);
    if (written != held + part) {
      stream.lost = true;
      return written > held ? done + written - held : done;
    }
    done += part;
  }
  memcpy(stream.buffer + stream.held, bytes + done, count - done);
  stream.held += count - done;
  return count;
}

bool printer_stream_lost(void* context) { return static_cast<printer_stream*>(context)->lost; }

// The sink's room: the whole buffer after the held bytes (on a pipe it
// goes past the capacity), which are written out first when what is left
// is too short. nullptr once the stream is lost, and for more than the
// buffer holds.
unsigned char* printer_stream_room(void* context, size_t count) {
  printer_stream& stream = *static_cast<printer_stream*>(context);
  if (stream.lost || count > printer_stream_buffer_bytes) return nullptr;
  if (count > printer_stream_buffer_bytes - stream.held && flush_printer_stream(&stream) != 0) return nullptr;
  return stream.buffer + stream.held;
}

// Takes bytes built in the room; what fills the capacity leaves in writes
// of the capacity, as from write_printer_stream, and the rest moves to the
// buffer's start. Returns count, or 0 when a write fails (the stream is
// then lost).
size_t commit_printer_stream(void* context, size_t count) {
  printer_stream& stream = *static_cast<printer_stream*>(context);
  if (stream.lost) return 0;
  stream.held += count;
  if (stream.held < stream.capacity) return count;
  const size_t leaving = stream.held / stream.capacity * stream.capacity;
  for (size_t done = 0; done < leaving; done += stream.capacity) {
    if (write_pieces(stream.descriptor, stream.buffer + done, stream.capacity, nullptr, 0) != stream.capacity) {
      stream.held = 0;
      stream.lost = true;
      return 0;
    }
  }
  stream.held -= leaving;
  memmove(stream.buffer, stream.buffer + leaving, stream.held);
  return count;
}

int flush_printer_stream_sink(void* context) { return flush_printer_stream(static_cast<printer_stream*>(context)); }

}  // namespace

void init_printer_stream(printer_stream* stream, int descriptor) {
  stream->descriptor = descriptor;
  stream->buffer = stream->memory + sink_room_margin;
  stream->capacity = printer_stream_buffer_bytes;
  // Into a pipe, a write of half what it holds finds room while the reader
  // still has the other half to take, so the two work side by side; a
  // write of the whole pipe waits for the reader to empty it.
  const int pipe_bytes = fcntl(descriptor, F_GETPIPE_SZ);
  if (pipe_bytes > 0 && static_cast<size_t>(pipe_bytes) / 2 < stream->capacity)
    stream->capacity = static_cast<size_t>(pipe_bytes) / 2;
  stream->held = 0;
  stream->lost = false;
}

printer_sink printer_stream_sink(printer_stream* stream) {
  return {stream, write_printer_stream, printer_stream_lost, flush_printer_stream_sink, printer_stream_room,
          commit_printer_stream};
}

int flush_printer_stream(printer_stream* stream) {
  if (stream->lost) return -1;
  const size_t held = stream->held;
  stream->held = 0;
  if (held == 0 || write_pieces(stream->descriptor, stream->buffer, held, nullptr, 0) == held) return 0;
  stream->lost = true;
  return -1;
}

const char* message_prefix(message_level level) {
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

namespace {

// Prefix and text in one write where they fit a line buffer, so that a line
// reaches the scheduler whole (put together by hand: a page says its
// progress every 128 lines).
void write_standard_error(void* /*context*/, message_level level, const char* text) {
  const char* prefix = message_prefix(level);
  const size_t prefix_length = strlen(prefix);
  const size_t text_length = strlen(text);
  char line[1024];
  if (prefix_length + text_length < sizeof line) {
    memcpy(line, prefix, prefix_length);
    memcpy(line + prefix_length, text, text_length + 1);
    fputs(line, stderr);
    return;
  }
  fputs(prefix, stderr);
  fputs(text, stderr);
}

}  // namespace

log_sink standard_error_log() { return {nullptr, write_standard_error}; }

// The output channel, the message log and unit conversion: every byte for the
// printer and every message for the scheduler passes through here. Every
// other part of the filter includes this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

// Result codes of every stage; the job's result becomes the exit status.
constexpr int RESULT_OK = 0;
constexpr int RESULT_USAGE = 1;      // bad command line, raster file not opened
constexpr int RESULT_NO_PPD = 2;     // the PPD cannot be read
constexpr int RESULT_EIO = 5;        // a write to the printer stream failed
constexpr int RESULT_ENOMEM = 12;    // memory exhausted
constexpr int RESULT_EINVAL = 22;    // an argument or setting a stage cannot use
constexpr int RESULT_REFUSED = -1;   // unsupported model, option, page size or raster

// Message prefixes the scheduler understands.
constexpr const char* PREFIX_INFO = "INFO: ";
constexpr const char* PREFIX_ERROR = "ERROR: ";
constexpr const char* PREFIX_DEBUG = "DEBUG: ";
constexpr const char* PREFIX_PAGE = "PAGE: ";

// Writes formatted text (a control byte and command letters, "%c%s") to the
// printer stream. Returns 0, or -1 when the stream reported an error, now or
// for an earlier write it could not deliver. A missing format writes nothing.
int write_command(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Writes count bytes to the printer stream unchanged, offering what is left
// up to three times. Returns 0 when every byte was taken, else -1; -1 also
// once the stream has failed to deliver earlier bytes (a failed flush).
// Missing bytes or a count of 0 write nothing and return 0. Afterwards a pending
// cancellation is carried out (see cancel_point): a command's parameters are
// always the last piece written, so no command is ever split by it.
int write_bytes(const void* bytes, uint32_t count);

// Writes prefix and formatted text as one message line on standard error.
// file, line and operation name the place of the call and are not written.
void log_message(const char* file, int line, const char* operation, const char* prefix,
                 const char* format, ...) __attribute__((format(printf, 5, 6)));

// log_message with the place of the call filled in.
#define LOG_MESSAGE(operation, prefix, ...) \
  log_message("rastertodmpr", __LINE__, (operation), (prefix), __VA_ARGS__)

// value x to / from, rounded to the nearest whole number, halves up; 0 when
// any argument is 0. Computed in 64 bits, so exact for every 32-bit input;
// the result keeps its low 32 bits.
uint32_t convert_units(uint32_t value, uint32_t from, uint32_t to);

// A new buffer of size bytes (contents not cleared), or nullptr when size is
// 0 or memory is exhausted (errno then says why).
void* allocate(size_t size);

// Gives back a buffer from allocate; nullptr is ignored.
void release(void* buffer);

// Cancellation. The SIGTERM handler only records the request; the job is
// cancelled at the next safe point of the main flow, where no stdio call,
// allocation or raster read is half done:
// - after every write_bytes (so after every whole command),
// - after every raster line handled,
// - at once while the filter waits for raster input (read_raster_input).

// The handler installed for SIGTERM while a page prints: async-signal-safe.
void note_cancel_request(int signal_number);

// Sets the function that carries out a cancellation; it must not return.
void set_cancel_action(void (*action)(int signal_number));

// Carries out a recorded cancellation request, if there is one and an action
// is set; otherwise returns at once. Cheap enough to call per line.
void cancel_point();

// Forgets a recorded request (a SIGTERM that came too late to count).
void discard_cancel_request();

// The raster input: its descriptor, and the bytes read from it so far (so
// that an input without a raster's sync word can be told from an empty one).
struct raster_input {
  int descriptor;
  uint64_t bytes_read;
};

// Reads raster input for libcups (a cupsRasterOpenIO callback; context is a
// raster_input), reading ahead a block at a time. While it waits for input
// it watches for a cancellation request and carries it out at once.
ssize_t read_raster_input(void* context, unsigned char* buffer, size_t length);

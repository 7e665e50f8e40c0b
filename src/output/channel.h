// The output channel and the helpers every stage uses: every printer byte
// of a job passes through write_command and write_bytes to the job's
// printer sink; unit conversion; memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "results.h"

struct job_context;

// Writes formatted text (a control byte and command letters, "%c%s") to the
// job's printer, offering what is left up to three times as write_bytes
// does. Returns 0, or -1 when the printer took less, or had lost bytes
// before. A missing format writes nothing. Writes nothing and returns
// -1 once the job is cancelled.
int write_command(job_context* job, const char* format, ...) __attribute__((format(printf, 2, 3)));

// write_command for text already formatted: a command's control byte and
// letters, with no safe point after them.
int write_command_bytes(job_context* job, const unsigned char* bytes, uint32_t count);

// Writes count bytes to the job's printer unchanged, offering what is left
// up to three times. Returns 0 when every byte was taken, else -1; -1 also
// once the printer has lost earlier bytes. Missing bytes or a count of 0
// write nothing and return 0. Afterwards it is a safe point for a
// cancellation (see cancellation.h): a command's parameters are always the
// last piece written, so no command is ever split by it. Writes nothing and
// returns -1 once the job is cancelled.
int write_bytes(job_context* job, const void* bytes, uint32_t count);

// The printer sink's room for count bytes (see printer_sink), to build
// bytes in place; nullptr when the sink has none, or once the job is
// cancelled or has lost bytes (a write then reports it).
unsigned char* printer_room(job_context* job, size_t count);

// Hands the first count bytes built in the room printer_room gave to the
// printer, as write_bytes hands bytes over: the same result, and the same
// safe point afterwards.
int commit_bytes(job_context* job, uint32_t count);

// Delivers what the printer sink holds. Returns 0, or -1 when bytes were
// lost, now or earlier.
int flush_printer(job_context* job);

// value x to / from, rounded to the nearest whole number, halves up; 0 when
// any argument is 0. Computed in 64 bits, so exact for every 32-bit input;
// the result keeps its low 32 bits.
uint32_t convert_units(uint32_t value, uint32_t from, uint32_t to);

// A new buffer of size bytes (contents not cleared), or nullptr when size is
// 0 or memory is exhausted (errno then says why).
void* allocate(size_t size);

// Gives back a buffer from allocate; nullptr is ignored.
void release(void* buffer);

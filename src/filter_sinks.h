// The filter's sinks: printer bytes to standard output, messages to
// standard error as the lines the CUPS scheduler reads.
#pragma once

#include "log.h"
#include "output/printer_sink.h"

// Message prefixes the scheduler understands, by level.
constexpr const char* PREFIX_INFO = "INFO: ";
constexpr const char* PREFIX_ERROR = "ERROR: ";
constexpr const char* PREFIX_DEBUG = "DEBUG: ";
constexpr const char* PREFIX_PAGE = "PAGE: ";

// The prefix the scheduler reads for a message of this level.
const char* message_prefix(message_level level);

// Writes to the process's stdout stream (whatever stdout is when a write is
// made) through stdio's buffer. Lost bytes show as the stream's error
// indicator: a failed flush drops the buffer it could not deliver.
printer_sink standard_output_sink();

// Writes each message as one line on standard error, its level's prefix
// first.
log_sink standard_error_log();

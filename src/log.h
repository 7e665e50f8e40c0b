// The log sink: where a job sends every message, with its level. The
// filter's writes CUPS-prefixed lines to standard error; a printer
// application's goes to its job log.
#pragma once

#include <cstdint>

struct job_context;

enum message_level {
  MESSAGE_DEBUG,  // for a field report
  MESSAGE_INFO,   // progress and state
  MESSAGE_ERROR,  // why a job or page was refused or failed
  MESSAGE_PAGE,   // page accounting: "page-number copies"
};

struct log_sink {
  void* context;  // handed to every call
  // One whole message, as formatted (ending in a line break).
  void (*message)(void* context, message_level level, const char* text);
};

// Formats a message and hands it to the job's log sink as one piece. file,
// line and operation name the place of the call and are not written. A
// missing format or a job without a sink writes nothing.
void log_message(const job_context* job, const char* file, int line, const char* operation, message_level level,
                 const char* format, ...) __attribute__((format(printf, 6, 7)));

// log_message with the place of the call filled in.
#define LOG_MESSAGE(job, operation, level, ...) \
  log_message((job), "rastertodmpr", __LINE__, (operation), (level), __VA_ARGS__)

#include "log.h"

#include <cstdarg>
#include <cstdio>

#include "job_context.h"
#include "output/channel.h"

void log_message(const job_context* job, const char* /*file*/, int /*line*/, const char* /*operation*/,
                 message_level level, const char* format, ...) {
  if (format == nullptr || job == nullptr || job->log.message == nullptr) return;
  // Most messages fit the stack; a long one (an echoed option value) gets a
  // buffer of its own, so no message is cut.
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  int length = vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  if (length < 0) return;
  if (static_cast<size_t>(length) < sizeof text) {
    job->log.message(job->log.context, level, text);
    return;
  }
  char* long_text = static_cast<char*>(allocate(static_cast<size_t>(length) + 1));
  if (long_text == nullptr) {
    job->log.message(job->log.context, level, text);  // cut, rather than nothing
    return;
  }
  va_start(arguments, format);
  vsnprintf(long_text, static_cast<size_t>(length) + 1, format, arguments);
  va_end(arguments);
  job->log.message(job->log.context, level, long_text);
  release(long_text);
}

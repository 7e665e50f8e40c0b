/*
 * Points descriptor 2 at a temporary file, and puts the saved descriptor back before the file is
 * read.
 */
#include "support/stderr_capture.h"

#include <unistd.h>

stderr_capture::stderr_capture() : file_(std::tmpfile()) {
  std::fflush(stderr);
  saved_ = dup(2);
  dup2(fileno(file_), 2);
}

stderr_capture::~stderr_capture() {
  restore();
  std::fclose(file_);
}

std::string stderr_capture::text() {
  restore();
  std::string out;
  std::rewind(file_);
  for (int c; (c = std::fgetc(file_)) != EOF;) out += static_cast<char>(c);
  return out;
}

void stderr_capture::restore() {
  // Negative once restored, so the destructor can follow text() without closing the descriptor
  // twice.
  if (saved_ < 0) return;
  std::fflush(stderr);
  dup2(saved_, 2);
  close(saved_);
  saved_ = -1;
}

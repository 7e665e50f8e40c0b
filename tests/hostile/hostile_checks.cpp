/*
 * Parses the whole output as printer commands first, then compares its raw last bytes, so a stream
 * that parses can still fail for how it ends.
 */
#include "hostile_checks.h"

#include "dmpr-preview/stream_parser.h"
#include "support/byte_compare.h"
#include "support/printer_bytes.h"

namespace {

// A short hex view of the stream's end, for failure messages.
std::string stream_end(const std::string& out) {
  const size_t shown = 48;
  return out.size() <= shown ? hex(out) : "... " + hex(out.substr(out.size() - shown));
}

// The size test must come first: for an output shorter than the tail the subtraction would wrap
// around.
bool ends_with(const std::string& out, const std::string& tail) {
  return out.size() >= tail.size() && out.compare(out.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

::testing::AssertionResult strict_stream(const std::string& out, bool* cancelled) {
  parsed_stream stream;
  diagnostic_list diagnostics;
  if (parse_stream(reinterpret_cast<const unsigned char*>(out.data()), out.size(), stream, diagnostics) != 0) {
    // A null result is allowed for: the failure then reads byte 0 and "?".
    const diagnostic* error = first_diagnostic(diagnostics, DIAGNOSTIC_ERROR);
    return ::testing::AssertionFailure() << "not whole commands at byte " << (error ? error->offset : 0) << " of "
                                         << out.size() << ": " << (error ? error->text : "?")
                                         << "\nstream end: " << stream_end(out);
  }
  // Written only after a successful parse; otherwise the caller's value stays as it was, so
  // callers should initialise it.
  if (cancelled != nullptr) *cancelled = stream.cancelled;
  if (stream.cancelled && !ends_with(out, cancel_tail()))
    return ::testing::AssertionFailure() << "a cancelled stream without 16 zeros, FF, ESC @, CR at its end: "
                                         << stream_end(out);
  // Cancelled streams go through this test as well.
  if (!out.empty() && !ends_with(out, job_end()))
    return ::testing::AssertionFailure() << "the stream does not end with the printer reset: " << stream_end(out);
  return ::testing::AssertionSuccess();
}


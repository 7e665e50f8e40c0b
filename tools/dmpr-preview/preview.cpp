/*
 * Chains the stream parser and the printer model over one shared diagnostic list.
 */
#include "dmpr-preview/preview.h"

int preview_stream(const unsigned char* bytes, size_t size, const model_options& options, stream_preview& preview) {
  preview.diagnostics = diagnostic_list{};
  int malformed = parse_stream(bytes, size, preview.stream, preview.diagnostics);
  // Runs even after a parse error; the OR keeps that failure in the result.
  malformed |= run_printer_model(bytes, preview.stream, options, preview.run, preview.diagnostics);
  return malformed;
}

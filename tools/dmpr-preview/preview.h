// The preview in one call, for the tool and for tests: parse a printer
// command stream and play it on the printer model.
//
//   stream_preview preview;
//   int malformed = preview_stream(bytes, size, model_options{}, preview);
//   render_options view{180, 180};
//   page_bitmap page;
//   render_page(preview.run.pages[0], view, page);
//   pixel_is_dot(page, 3, 0);
#pragma once

#include <cstddef>

#include "dmpr-preview/diagnostics.h"
#include "dmpr-preview/page_render.h"
#include "dmpr-preview/printer_model.h"
#include "dmpr-preview/stream_parser.h"

struct stream_preview {
  parsed_stream stream;
  printer_run run;
  diagnostic_list diagnostics;
};

// Parses size bytes and plays what parsed well (everything before the first
// parse error) on the printer model. Returns 0 when the stream is well
// formed and no error was found on its pages, else 1; the diagnostics say
// what was found.
int preview_stream(const unsigned char* bytes, size_t size, const model_options& options, stream_preview& preview);

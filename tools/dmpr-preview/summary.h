// The text report of a preview: what the stream holds and does, page by
// page, and every finding.
#pragma once

#include <cstdio>

#include "dmpr-preview/preview.h"

// Writes the summary: bytes, pages, passes and dots; the set-up seen; for
// each page its passes, modes, dots, paper feed and head travel; whether
// the job was cancelled; the count of errors and warnings.
void write_summary(FILE* out, const char* source, const stream_preview& preview);

// Writes every finding as "SOURCE: offset N: error: TEXT", one a line.
void write_diagnostics(FILE* out, const char* source, const diagnostic_list& diagnostics);

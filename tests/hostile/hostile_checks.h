// The check the hostile tests share: the strict printer-stream check. (The
// job's messages without the per-page noise are job_messages() of
// support/job_runs.h.)
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/filter_runner.h"
#include "support/job_runs.h"

// Success when the stream is a printer stream the printer can follow to its
// end: whole commands only, every begun bit image complete to its announced
// length. A cancelled stream must also end with at least 16 zero bytes, the
// form feed, ESC @ and CR; one that is not cancelled must end with ESC @, CR
// unless it is empty. *cancelled (when given) says which it was.
::testing::AssertionResult strict_stream(const std::string& out, bool* cancelled = nullptr);


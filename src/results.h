// Result codes of every stage of the printer core; the filter's job result
// becomes its exit status.
#pragma once

constexpr int RESULT_OK = 0;
constexpr int RESULT_USAGE = 1;       // bad command line, raster file not opened
constexpr int RESULT_NO_PPD = 2;      // the PPD cannot be read
constexpr int RESULT_EIO = 5;         // a write to the printer failed
constexpr int RESULT_ENOMEM = 12;     // memory exhausted
constexpr int RESULT_EINVAL = 22;     // an argument or setting a stage cannot use
constexpr int RESULT_CANCELLED = 125; // the job was cancelled (ECANCELED); its tail is still to be written
constexpr int RESULT_REFUSED = -1;    // unsupported model, option, page size or raster

// The files the bench looks into: raster inputs (their pages) and printer
// streams (their length, and whether one equals a saved reference). The
// page count and the comparison run in a child process of their own (see
// in_child), so that none of their buffers stays behind in the runner.
#pragma once

#include <cstdint>
#include <string>

// compare_streams' result when the two files are equal byte for byte.
constexpr int64_t streams_identical = INT64_MAX;

// The number of pages in the raster stream at path, read with libcups, or
// -1 when it cannot be read.
int64_t count_raster_pages(const std::string& path);

// The length of the file at path in bytes, or -1.
int64_t file_bytes(const std::string& path);

// Compares the files at the two paths: streams_identical, or the offset of
// the first byte where they differ (the shorter one's length when one is
// the other's beginning), or -1 when either cannot be read.
int64_t compare_streams(const std::string& path, const std::string& reference_path);

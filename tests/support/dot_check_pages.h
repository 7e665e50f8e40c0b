// The dot-for-dot check (dot_check.h) on the tests' own pages, as a
// GoogleTest assertion:
//
//   EXPECT_TRUE(prints_dot_for_dot(run.out, pages, dot_offset{7, -7}));
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/dot_check.h"
#include "support/raster_writer.h"

// A test page's picture as the checker reads it.
raster_dots raster_dots_of(const test_page& page);

// Success when the printer stream prints the pages dot for dot, moved by
// offset; otherwise the message lists the first mismatches. The preview
// the check played, when asked for, is left in *preview.
::testing::AssertionResult prints_dot_for_dot(const std::string& stream, const std::vector<test_page>& pages,
                                              const dot_offset& offset = dot_offset{},
                                              stream_preview* preview = nullptr);

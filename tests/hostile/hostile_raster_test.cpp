// Hostile rasters through the whole filter, run as a process: headers with
// impossible, zero, huge or contradicting fields, and streams that break
// off. Each gives its documented result: the whole printer stream, the exit
// status and the messages, with the offending value on the page's DEBUG
// line where the filter refuses the page.
#include <gtest/gtest.h>

#include "hostile_checks.h"
#include "hostile_rasters.h"
#include "support/byte_compare.h"
#include "support/ppd_writer.h"

// Names the row in gtest's messages.
void PrintTo(const hostile_raster& row, std::ostream* out) { *out << row.name; }

namespace {

class hostile_raster_run : public ::testing::TestWithParam<hostile_raster> {};

TEST_P(hostile_raster_run, gives_its_documented_result) {
  const hostile_raster& row = GetParam();
  const hostile_outcome expected = row.outcome();
  run_request request = standard_request(row.raster(), row.options);
  request.ppd_path = write_ppd_file(hostile_printer());
  filter_run run = run_filter(request);

  EXPECT_EQ(expected.exit_status, run.exit_status) << describe(run);
  EXPECT_EQ(expected.messages, job_messages(run));
  EXPECT_TRUE(same_bytes(expected.out, run.out));
  EXPECT_TRUE(strict_stream(run.out));
  if (!expected.debug_field.empty()) {
    bool shown = false;
    for (const std::string& line : run.err_lines)
      if (line.rfind("DEBUG: Page 1: ", 0) == 0 && line.find(expected.debug_field) != std::string::npos) shown = true;
    EXPECT_TRUE(shown) << "no DEBUG line of page 1 shows \"" << expected.debug_field << "\"\n" << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(hostile, hostile_raster_run, ::testing::ValuesIn(hostile_rasters()),
                         [](const ::testing::TestParamInfo<hostile_raster>& info) { return info.param.name; });

}  // namespace

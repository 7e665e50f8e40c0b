// Built only with DMPR_TSAN: checks that ThreadSanitizer really takes effect
// where the thread tests rely on it. The filter and the test programs are
// instrumented, and a data race in a process the runner starts is reported
// and fails that run, with the TSAN_OPTIONS the suite runs under.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "support/filter_runner.h"

namespace {

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(tsan_build, the_filter_and_the_test_programs_are_instrumented) {
  EXPECT_NE(std::string::npos, file_bytes(RASTERTODMPR_PATH).find("__tsan_init"))
      << "the filter is not built with ThreadSanitizer";
  EXPECT_NE(std::string::npos, file_bytes("/proc/self/exe").find("__tsan_init"))
      << "this test program is not built with ThreadSanitizer";
}

TEST(tsan_build, a_data_race_in_a_process_the_runner_starts_fails_the_run) {
  run_request request;
  request.program = RACE_PROBE_PATH;
  request.args = std::vector<std::string>{};
  filter_run run = run_filter(request);
  EXPECT_NE(std::string::npos, run.err.find("WARNING: ThreadSanitizer: data race")) << describe(run);
  EXPECT_NE(0, run.exit_status) << "a racing run still exits with status 0";
}

}  // namespace

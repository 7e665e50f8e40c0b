// Built only with DMPR_SANITIZE: checks that the sanitizers really take
// effect where the tests rely on them. The filter the tests start is
// instrumented for AddressSanitizer and UndefinedBehaviorSanitizer and runs
// with leak checking at its exit, and a leak in a process the runner starts
// fails that run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "support/filter_runner.h"

namespace {

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The options the test process got (from CI), with more appended.
std::string asan_options_with(const std::string& more) {
  const char* inherited = std::getenv("ASAN_OPTIONS");
  return std::string("ASAN_OPTIONS=") + (inherited != nullptr && *inherited != '\0' ? std::string(inherited) + ":" : "") +
         more;
}

TEST(sanitizer_build, the_filter_is_instrumented_and_checks_leaks_at_exit) {
  const std::string binary = file_bytes(RASTERTODMPR_PATH);
  EXPECT_NE(std::string::npos, binary.find("__asan_init")) << "the filter is not built with AddressSanitizer";
  EXPECT_NE(std::string::npos, binary.find("__ubsan_handle_")) << "the filter is not built with UndefinedBehaviorSanitizer";

  // help=1 makes the AddressSanitizer runtime list its flags with the values
  // in force: those of this environment, as every filter run inherits it.
  run_request request;
  request.args = std::vector<std::string>{"1", "user", "title", "1", ""};
  request.env = {asan_options_with("help=1")};
  filter_run run = run_filter(request);
  EXPECT_NE(std::string::npos, run.err.find("Available flags for AddressSanitizer")) << run.err.substr(0, 2000);
  for (const char* flag : {"detect_leaks", "leak_check_at_exit"}) {
    std::regex in_force(std::string("\\b") + flag + "\\s*\\n[^\\n]*\\(Current Value: true\\)");
    EXPECT_TRUE(std::regex_search(run.err, in_force)) << flag << " is not on in the filter's runs";
  }
}

TEST(sanitizer_build, a_leak_in_a_process_the_runner_starts_fails_the_run) {
  run_request request;
  request.program = LEAK_PROBE_PATH;
  request.args = std::vector<std::string>{};
  filter_run run = run_filter(request);
  EXPECT_NE(std::string::npos, run.err.find("LeakSanitizer: detected memory leaks")) << run.err;
  EXPECT_FALSE(run.exit_status == 0) << "a leaking run still exits with status 0";
}

}  // namespace

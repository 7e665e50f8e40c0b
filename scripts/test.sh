#!/usr/bin/env bash
# Builds the filter and runs every test twice: in a normal build with
# warnings as errors, and in a build with AddressSanitizer and
# UndefinedBehaviorSanitizer, whose leak checking covers every filter
# process the tests start (sanitizer_build_test checks that it does). Then
# the thread tests (CTest label "threads") run again in a ThreadSanitizer
# build, where any data race fails them. Last, each fuzz target runs for
# about a minute, all three at once, in a clang build (fuzz/run.sh).
#
# DMPR_BUILD_ROOT (default build) is where the build directories go;
# DMPR_FUZZ_SECONDS (default 60) how long each fuzz target runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh

jobs=$(nproc)
root=${DMPR_BUILD_ROOT:-build}
run_suite() {
  local dir=$1; shift
  cmake -S . -B "$dir" -DDMPR_WERROR=ON "$@" > /dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}

echo "== tests =="
run_suite "$root/test" -DCMAKE_BUILD_TYPE=RelWithDebInfo
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer =="
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite "$root/sanitize" -DCMAKE_BUILD_TYPE=Debug -DDMPR_SANITIZE=ON
echo "== thread tests under ThreadSanitizer =="
# Only the thread tests' programs (target dmpr_thread_tests) are built: the
# other tests do not run here. --no-tests=error fails the stage if the
# label ever matches nothing.
cmake -S . -B "$root/tsan" -DDMPR_WERROR=ON -DCMAKE_BUILD_TYPE=Debug -DDMPR_TSAN=ON > /dev/null
cmake --build "$root/tsan" -j "$jobs" --target dmpr_thread_tests
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  ctest --test-dir "$root/tsan" -L threads --no-tests=error --output-on-failure -j "$jobs"
echo "== fuzz smoke runs =="
bash fuzz/run.sh --build "$root/fuzz" all "${DMPR_FUZZ_SECONDS:-60}"

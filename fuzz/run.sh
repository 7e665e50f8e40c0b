#!/usr/bin/env bash
# Builds and runs the fuzz targets for a given time each.
#
# usage: fuzz/run.sh [--build DIR] TARGET|all SECONDS
#
#   TARGET   job (a whole print job), options (PPD and job options) or
#            preview (dmpr-preview's stream parser); all runs the three at
#            once, one process each.
#   SECONDS  how long each target fuzzes.
#   --build  the clang build directory (default build-fuzz); configured with
#            DMPR_FUZZ=ON on first use.
#
# Seeds are generated afresh from the test fixtures on every run; each
# target's working corpus is kept in DIR/fuzz/corpus/TARGET between runs and
# its log in DIR/fuzz/logs/TARGET.log. A finding (crash, leak, undefined
# behaviour, timeout, memory blow-up) is written to DIR/fuzz/findings/TARGET/,
# emptied at the start of each run, and makes the script fail (slow inputs
# are kept there too, as slow-unit-*, without failing it). It prints executions, executions per second and
# coverage for each target.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

build=build-fuzz
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    -*) echo "unknown option: $1" >&2; exit 2 ;;
    *) break ;;
  esac
done
if [ $# -ne 2 ]; then
  echo "usage: fuzz/run.sh [--build DIR] job|options|preview|all SECONDS" >&2
  exit 2
fi
case $1 in
  all) targets=(job options preview) ;;
  job | options | preview) targets=("$1") ;;
  *) echo "unknown target: $1 (job, options, preview or all)" >&2; exit 2 ;;
esac
seconds=$2
case $seconds in '' | *[!0-9]*) echo "SECONDS must be a whole number" >&2; exit 2 ;; esac

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DDMPR_FUZZ=ON -DDMPR_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
fi
cmake --build "$build" -j "$(nproc)" --target make_seeds "${targets[@]/#/fuzz_}"

work=$build/fuzz
rm -rf "$work/seeds"
"$work/make_seeds" "$work/seeds"

# Memory: the filter must cope with a failed allocation (result 12), so a
# request beyond what any printable page needs (a 64 MiB line buffer at the
# widest) returns nothing, as a small machine's malloc would; the rest of the
# input's memory stays under libFuzzer's limit.
export ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=512:detect_leaks=1
export LSAN_OPTIONS=suppressions=$source_dir/fuzz/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run_target() {
  local target=$1
  rm -rf "$work/findings/$target"
  mkdir -p "$work/corpus/$target" "$work/findings/$target" "$work/logs"
  # Every wait is bounded: a target that does not stop on its own is killed.
  timeout --kill-after=10 $((seconds + 120)) \
    "$work/fuzz_$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
    -close_fd_mask=2 -print_final_stats=1 -dict="$source_dir/fuzz/$target.dict" \
    -artifact_prefix="$work/findings/$target/" \
    "$work/corpus/$target" "$work/seeds/$target" > "$work/logs/$target.log" 2>&1
}

pids=()
for target in "${targets[@]}"; do
  run_target "$target" &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  status=0
  wait "${pids[$i]}" || status=$?
  log=$work/logs/$target.log
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  if [ "$status" -eq 0 ]; then
    printf 'fuzz %-8s ok: %s runs, %s exec/s, coverage %s\n' "$target" "${runs:-?}" "${speed:-?}" "${coverage:-?}"
  else
    failed=1
    printf 'fuzz %-8s FINDING (status %s) after %s runs; log %s\n' "$target" "$status" "${runs:-?}" "$log"
    ls "$work/findings/$target" | sed 's/^/  finding: /'
    grep -E '^(SUMMARY|==[0-9]+==ERROR|fuzz_[a-z]+:|.*runtime error)' "$log" | head -5 | sed 's/^/  /'
  fi
done
exit $failed

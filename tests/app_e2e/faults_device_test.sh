#!/bin/bash
# Printers that fail: a device that takes no byte (/dev/full: every write
# fails with ENOSPC) and a FIFO without a reader (PAPPL's file device opens
# it as nothing, and every write fails). PAPPL ignores what the line
# callback returns and flushes without a result, so only the app's own
# checks (failed writes, and the device's count of written bytes after the
# last flush) keep such a job from ending completed. Each job must end
# aborted with a reason, whether the failure comes in the page (a page
# larger than the device's 8 KiB buffer) or only at the last flush (a small
# page, a small raw stream); the failing printer still answers, and a good
# printer of the same server still prints.
set -euo pipefail
source "$(dirname "$0")/faults_lib.sh"
faults_arguments "$@"

files=$FAULTS_WORK/files

# Jobs for each failing printer: name | document | format.
jobs=(
  "big_page|big.pwg|image/pwg-raster"
  "small_page|small.pwg|image/pwg-raster"
  "small_raw_stream|small.prn|application/vnd.dmpr-stream"
)

# failing_case PRINTER ROW: the job ends aborted, with a message.
failing_case() {
  local printer=$1 name document format result
  IFS='|' read -r name document format <<<"$2"
  name=$printer-$name
  echo "== $name"
  result=$(print_job "$printer" "$files/$document" "$format" "$name")
  echo "$result"
  expect_state "$result" aborted "$name"
  [ -n "$(field "$result" job-state-message)" ] || fail "job $name was aborted without a message"
  expect_printer_answers "$printer"
  expect_app_up good
}

page "$files/big.pwg" --size 540x720 --dpi 180x180 --noise
page "$files/small.pwg" --size 64x48 --dpi 180x180
mkfifo "$FAULTS_WORK/fifo"

faults_start
app_add good dmpr24 >/dev/null
app_add full dmpr24 file:///dev/full >/dev/null
app_add fifo dmpr24 "file://$FAULTS_WORK/fifo" >/dev/null

# The small raw stream: what the good printer printed for the small page
# (a few hundred bytes, well formed).
result=$(print_job good "$files/small.pwg" image/pwg-raster small-stream)
expect_state "$result" completed small-stream
cp "$(app_output good small-stream)" "$files/small.prn"

for printer in full fifo; do
  for row in "${jobs[@]}"; do failing_case "$printer" "$row"; done
done
expect_clean_stop
echo "PASS: ${#jobs[@]} jobs on each of 2 failing printers aborted; $GOOD_JOBS good jobs after them"

#!/bin/bash
# Cancel-Job from a second connection while a raster is still arriving:
# dmpr-faults-cancel sends a page slowly and cancels the job once the
# printer's output has begun, then writes on until the server has ended
# the job. The job must end canceled, and the printer stream must be well
# formed, end in the whole cancellation tail (16 zeros after any zeros a
# begun bit image was owed, FF, ESC @, CR), and feed no paper for the blank
# lines PAPPL passes on after a cancel. The app stays up.
set -euo pipefail
source "$(dirname "$0")/faults_lib.sh"
faults_arguments "$@"

files=$FAULTS_WORK/files

# feed_after_last_image STREAM: paper fed (in 1/180 inch) after the last
# bit image, before the tail.
feed_after_last_image() {
  items "$1" | awk '$2 == "ESC" && $3 == "*" { feed = 0 } $2 == "ESC" && $3 == "J" { feed += $4 } END { print feed + 0 }'
}

# cancelled_case NAME PRINTER PAGE CANCEL-AFTER BAND: cancels a job of the
# page after CANCEL-AFTER bytes; at most one band advance (BAND, 1/180
# inch) may follow the last bit image.
cancelled_case() {
  local name=$1 printer=$2 page_file=$3 cancel_after=$4 band=$5
  echo "== $name"
  local stream
  stream=$(app_output "$printer" "$name")
  "$FAULTS_TOOLS/dmpr-faults-cancel" "$APP_URI/ipp/print/$printer" "$page_file" image/pwg-raster "$name" \
    "$cancel_after" "$stream" || fail "job $name did not end canceled"
  items "$stream" | grep -q ' ESC \* ' || fail "$name: nothing of the page was printed before the cancel"
  expect_well_formed "$stream"
  expect_cancel_tail "$stream"
  local fed
  fed=$(feed_after_last_image "$stream")
  [ "$fed" -le "$band" ] || fail "$name: $fed/180 in of paper fed after the last bit image; at most $band for one band"
  expect_app_up "$printer"
}

faults_start
app_add p24 dmpr24 >/dev/null
app_add p48 dmpr48 >/dev/null

# Noise pages: PackBits cannot shrink them, so a byte count in the file is
# about a line count. The client waits for the printer's first bytes before
# it cancels, so the part sent first must bring more than the device's
# 8 KiB buffer of printer output: 128 KiB is about 240 lines of the 720 of
# the 180 dpi page (10 bands, some 16 KiB of output).
page "$files/noise-180.pwg" --size 540x720 --dpi 180x180 --noise
cancelled_case cancel_in_a_page p24 "$files/noise-180.pwg" 131072 24
# A 360 dpi page the 48-dot head prints at 180 dpi, a quarter of the
# output for the same input: 400 000 bytes are some 550 of its 1440 lines
# (11 bands, 12 KiB of output).
page "$files/noise-360.pwg" --size 720x1440 --dpi 360x360 --noise --seed 3
cancelled_case cancel_in_a_reduced_page p48 "$files/noise-360.pwg" 400000 24
# The same page again, cancelled later: no state of a cancelled job is
# left in the printer for the next.
cancelled_case cancel_in_a_page_again p24 "$files/noise-180.pwg" 200000 24

expect_clean_stop
echo "PASS: 3 jobs cancelled in their page; $GOOD_JOBS good jobs after them"

#!/bin/bash
# Two printers of one server printing at the same time (PAPPL runs a job
# thread for each): dmpr-faults-together keeps both jobs inside their pages
# at once. Each printer must write the same bytes as it does for the same
# page printed alone: nothing of one job may leak into the other. Two
# rounds, the pages swapped between the heads.
set -euo pipefail
source "$(dirname "$0")/faults_lib.sh"
faults_arguments "$@"

files=$FAULTS_WORK/files

# The first part of each page sent before both printers must have begun:
# enough for more than 8 KiB of printer output (see faults_cancel_test.sh).
declare -A first_part=([page-180.pwg]=131072 [page-360.pwg]=400000)

# together_round ROUND PAGE-FOR-P24 PAGE-FOR-P48: both pages at once, then
# each alone; the streams must be the same.
together_round() {
  local round=$1 page24=$2 page48=$3
  echo "== round $round: $page24 on p24, $page48 on p48"
  local together=together-$round
  "$FAULTS_TOOLS/dmpr-faults-together" image/pwg-raster "$together" \
    "$APP_URI/ipp/print/p24" "$files/$page24" "${first_part[$page24]}" "$(app_output p24 "$together")" \
    "$APP_URI/ipp/print/p48" "$files/$page48" "${first_part[$page48]}" "$(app_output p48 "$together")" ||
    fail "round $round: the jobs printed together did not both complete"
  local printer page alone result
  for printer in p24 p48; do
    if [ "$printer" = p24 ]; then page=$page24; else page=$page48; fi
    alone=alone-$round
    result=$(print_job "$printer" "$files/$page" image/pwg-raster "$alone")
    expect_state "$result" completed "$alone"
    expect_well_formed "$(app_output "$printer" "$alone")"
    cmp "$(app_output "$printer" "$together")" "$(app_output "$printer" "$alone")" ||
      fail "round $round: $printer printed $page differently beside another job than alone"
  done
}

page "$files/page-180.pwg" --size 540x720 --dpi 180x180 --noise --seed 11
page "$files/page-360.pwg" --size 720x1440 --dpi 360x360 --noise --seed 12

faults_start
app_add p24 dmpr24 >/dev/null
app_add p48 dmpr48 >/dev/null

together_round 1 page-180.pwg page-360.pwg
together_round 2 page-360.pwg page-180.pwg
expect_app_up p24
expect_app_up p48
expect_clean_stop
echo "PASS: two rounds of two printers at once, each the same as alone"

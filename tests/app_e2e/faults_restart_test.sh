#!/bin/bash
# A restart keeps a printer's defaults: the app's own (a print direction, a
# vertical offset) and the default form's offset, set with
# Set-Printer-Attributes, are there again over IPP after the server is
# shut down and started on the same state file, and the next job prints
# with them (ESC U 1, the page moved down by both offsets). A bad default
# is never used: set over IPP (PAPPL stores it unchecked) or written into
# the state file while the server is down, jobs print with the option's own
# default, and after a start the printer shows that default.
set -euo pipefail
source "$(dirname "$0")/faults_lib.sh"
faults_arguments "$@"

files=$FAULTS_WORK/files
state=$FAULTS_WORK/server/state
# 2.54 mm of the form and 1.27 mm of the printer's own offset: 18 and 9
# lines at 180 dpi.
form_offset_hmm=254
form_offset_lines=18
own_offset_hmm=127
both_offset_lines=27

# set_defaults DIRECTION VERTICAL-OFFSET FORM-TOP-OFFSET: Set-Printer-Attributes.
set_defaults() {
  ipptool -t -d direction="$1" -d voffset="$2" -d topoffset="$3" "$APP_URI/ipp/print/p24" \
    "$FAULTS_DIR/faults_set_defaults.test" >"$APP_WORK/set-defaults.out" 2>&1 ||
    fail "Set-Printer-Attributes failed: $(cat "$APP_WORK/set-defaults.out")"
}

# expect_defaults DIRECTION VERTICAL-OFFSET FORM-TOP-OFFSET: the printer's
# defaults over IPP.
expect_defaults() {
  ipptool -t -d direction="$1" -d voffset="$2" -d topoffset="$3" "$APP_URI/ipp/print/p24" \
    "$FAULTS_DIR/faults_defaults.test" >"$APP_WORK/defaults.out" 2>&1 ||
    fail "the printer's defaults are not $*: $(cat "$APP_WORK/defaults.out")"
}

# expect_job JOB DIRECTION-COMMAND LINES: a job of the page prints with ESC
# U 1 (DIRECTION-COMMAND unidirectional) or no ESC U (none), moved down by
# LINES.
expect_job() {
  local job=$1 direction=$2 lines=$3 result stream
  result=$(print_job p24 "$files/page.pwg" image/pwg-raster "$job")
  expect_state "$result" completed "$job"
  stream=$(app_output p24 "$job")
  expect_well_formed "$stream"
  local sent
  sent=$(items "$stream" | awk '$2 == "ESC" && $3 == "U" { print $4 }')
  case "$direction" in
    unidirectional) [ "$sent" = 1 ] || fail "job $job: ESC U 1 expected, the stream has '${sent}'" ;;
    none) [ -z "$sent" ] || fail "job $job: no ESC U expected, the stream has ESC U $sent" ;;
  esac
  expect_dots "$files/page.ras" "$stream" 0 "$lines"
}

# restart: shuts the server down and starts it again on the same state file.
restart() {
  expect_clean_stop
  faults_start
}

page "$files/page.pwg" --size 360x360 --dpi 180x180 --reference "$files/page.ras" --seed 21

faults_start
app_add p24 dmpr24 >/dev/null

echo "== good defaults, kept by a restart"
set_defaults unidirectional "$own_offset_hmm" "$form_offset_hmm"
expect_job before-restart unidirectional "$both_offset_lines"
restart
expect_defaults unidirectional "$own_offset_hmm" "$form_offset_hmm"
expect_job after-restart unidirectional "$both_offset_lines"

echo "== bad defaults set over IPP: never used, dropped"
set_defaults sideways 9999 "$form_offset_hmm"
expect_job bad-defaults none "$form_offset_lines"
restart
expect_defaults printer-default 0 "$form_offset_hmm"
expect_job bad-defaults-after-restart none "$form_offset_lines"

echo "== bad defaults written into the state file: dropped at start"
set_defaults unidirectional "$own_offset_hmm" "$form_offset_hmm"
expect_clean_stop
grep -q '^dmpr-print-direction-default unidirectional$' "$state" || fail "the state file holds no direction default"
sed -i -e 's/^dmpr-print-direction-default .*/dmpr-print-direction-default sideways/' \
  -e 's/^dmpr-vertical-offset-default .*/dmpr-vertical-offset-default 9999/' "$state"
faults_start
expect_defaults printer-default 0 "$form_offset_hmm"
expect_job edited-state none "$form_offset_lines"
expect_printer_answers p24
expect_clean_stop
echo "PASS: defaults kept through 3 restarts; bad ones dropped"

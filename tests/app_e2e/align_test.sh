#!/usr/bin/env bash
# The alignment page end to end: "Print Test Page" on a printer's web page
# prints the alignment page for its default media as a job; the job is
# waited for over IPP, and its stream is drawn on the preview's printer
# model and checked by dmpr-app-align-check: the ruler ticks on the dots
# mm x dpi / 25.4 gives, moved by exactly the print offset in force (the
# form's media-top-offset / media-left-offset plus the printer's
# dmpr-*-offset defaults, converted as the core converts them), and the
# whole page as drawn, its offset line included. At each head's default
# resolution, at the resolutions print-quality-default picks, without the
# page format, and no page for an offset out of range.
#   align_test.sh --app PATH --ipptool PATH --curl PATH --check PATH --work DIR
set -euo pipefail

while [ $# -gt 0 ]; do
  case "$1" in
    --app) app=$2 ;;
    --ipptool) ipptool=$2 ;;
    --curl) curl=$2 ;;
    --check) check=$2 ;;
    --work) work=$2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done
source "$(dirname "$0")/app_harness.sh"
# The harness calls ipptool by name.
PATH=$(dirname "$ipptool"):$PATH
wait_test=$(dirname "$0")/align-wait.test

rm -rf "$work"; mkdir -p "$work"
trap 'app_stop || true' EXIT
app_start --app "$app" --work "$work/app"
app_wait_control_socket
web="http://127.0.0.1:$APP_PORT"

failures=0
cases=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The default media of every printer: Letter, with the app's margins
# (hundredths of a millimetre).
letter=21590x27940
margin_left_right=635
margin_top_bottom=423

# press_test_page PRINTER NAME: posts the printer page's "Print Test Page"
# form (with the page's session token); the answer is in $work/NAME.html.
# Prints the page's banner.
press_test_page() {
  local printer=$1 name=$2 session
  session=$("$curl" -s "$web/$printer/" | sed -n 's/.*name="session" value="\([^"]*\)".*/\1/p' | head -1)
  "$curl" -s -o "$work/$name.html" --data "session=$session&action=print-test-page" "$web/$printer/"
  sed -n 's/.*class="banner">\([^<]*\)<.*/\1/p' "$work/$name.html"
}

# wait_for_jobs PRINTER NAME: waits until the printer has no job left to
# print; prints the ended jobs' states, one a line.
wait_for_jobs() {
  ipptool -t "$APP_URI/ipp/print/$1" "$wait_test" >"$work/ipptool-$2.out" 2>&1 ||
    { fail "$2: Get-Jobs: $(grep -m3 'status-code\|EXPECTED\|FAIL' "$work/ipptool-$2.out" || true)"; return 1; }
  sed -n 's/^ *job-state (enum) = \(.*\)$/\1/p' "$work/ipptool-$2.out"
}

# align_case NAME PRINTER HxV DOWN RIGHT: the printer's test page prints,
# its job completes, and its stream is the alignment page at HxV dpi moved
# DOWN and RIGHT hundredths of a millimetre.
align_case() {
  local name=$1 printer=$2 dpi=$3 down=$4 right=$5 banner states stream job_png
  cases=$((cases + 1))
  # The Preview page's alignment page, before anything is printed.
  "$curl" -s -o "$work/$name-before.png" "$web/$printer/alignment.png"
  banner=$(press_test_page "$printer" "$name")
  [ "$banner" = "Test page printed." ] || { fail "$name: the printer's page answered '$banner'"; return 0; }
  states=$(wait_for_jobs "$printer" "$name") || return 0
  if grep -qv '^completed$' <<<"$states"; then
    fail "$name: not every job completed: $(tr '\n' ' ' <<<"$states")"
    return 0
  fi
  # The file device names its file after the job: every test page writes
  # "Test Page.prn". Each case keeps its own.
  stream=$work/$name.prn
  mv "$work/app/out/$printer/Test Page.prn" "$stream" 2>/dev/null || { fail "$name: no stream"; return 0; }
  "$check" --dpi "$dpi" --media "$letter" --down "$down" --right "$right" "$stream" >"$work/$name.check" 2>&1 ||
    { fail "$name: $(head -12 "$work/$name.check")"; return 0; }
  # ... is the page the printer printed, drawn from its kept stream: the
  # same PNG, byte for byte.
  job_png=$("$curl" -s "$web/$printer/preview" |
    sed -n 's/.*<img src="\([^"]*preview.png?job=[0-9]*\)&amp;\(page=1\)".*/\1\&\2/p' | head -1)
  "$curl" -s -o "$work/$name-printed.png" "$web$job_png"
  cmp -s "$work/$name-before.png" "$work/$name-printed.png" ||
    fail "$name: the alignment page's preview ($web/$printer/alignment.png) is not the page printed ($job_png)"
  echo "$name: $(tail -1 "$work/$name.check")"
}

# set_printer PRINTER NAME ATTR-LINE...: Set-Printer-Attributes, failing
# the test when it is refused.
set_printer() {
  app_set_printer "$@" ||
    fail "Set-Printer-Attributes $2: $(grep -m3 'status-code\|EXPECTED' "$work/app/ipptool-set-$2.out" || true)"
}

# media_col_default PRINTER NAME DOWN RIGHT: the printer's default media,
# Letter on continuous stock, with these offsets (the Media page's fields).
media_col_default() {
  local width=${letter%x*} length=${letter#*x}
  set_printer "$1" "$2" "ATTR collection media-col-default { MEMBER collection media-size { \
MEMBER integer x-dimension $width MEMBER integer y-dimension $length } MEMBER integer media-top-offset $3 \
MEMBER integer media-left-offset $4 MEMBER integer media-top-margin $margin_top_bottom \
MEMBER integer media-bottom-margin $margin_top_bottom MEMBER integer media-left-margin $margin_left_right \
MEMBER integer media-right-margin $margin_left_right MEMBER keyword media-source main \
MEMBER keyword media-type continuous }"
}

app_add p9 dmpr9 >/dev/null
app_add p24 dmpr24 >/dev/null
app_add p48 dmpr48 >/dev/null
app_add plain dmpr24 >/dev/null

# Each head's default resolution, no offset.
#          name       printer dpi      down right
align_case plain-9    p9      60x60    0    0
align_case plain-24   p24     180x180  0    0
align_case plain-48   p48     180x180  0    0

# The form's offsets from the Media page (media-col-default), then the
# printer's own offset defaults on top: they add up, in fractions of a dot.
media_col_default p24 form-offsets 150 -50
align_case form-24    p24     180x180  150  -50
set_printer p24 vendor-offsets 'ATTR integer dmpr-vertical-offset-default 75' \
  'ATTR integer dmpr-horizontal-offset-default 133'
align_case form-and-printer-24 p24 180x180 225 83

# print-quality-default high: the page at the head's high resolution
# (non-square on the 9- and 24-pin heads), moved up and left as well.
set_printer p9 high-9 'ATTR enum print-quality-default 5'
media_col_default p9 form-9 200 300
align_case high-9     p9      120x60   200  300
set_printer p48 high-48 'ATTR enum print-quality-default 5'
media_col_default p48 form-48 -100 -150
align_case high-48    p48     360x360  -100 -150
set_printer p24 high-24 'ATTR enum print-quality-default 5'
align_case high-24    p24     360x180  225  83

# Without the page format the printer starts at the top of form, and the
# page is drawn from there: the marks land on the same paper dots.
set_printer plain no-format 'ATTR boolean dmpr-page-format-default false'
media_col_default plain form-plain 50 0
align_case no-format  plain   180x180  50   0

# An offset beyond 5 mm in sum: no page and no job (PAPPL's banner says
# "Test page printed." whenever the callback returns, so the printer's log
# says why), and the printer still prints a good one afterwards.
cases=$((cases + 1))
set_printer plain too-far 'ATTR integer dmpr-vertical-offset-default 480'
press_test_page plain too-far >/dev/null
states=$(wait_for_jobs plain too-far) || true
[ "$(grep -c . <<<"$states")" -eq 1 ] || fail "too-far: jobs of the printer: $(tr '\n' ' ' <<<"$states")"
[ ! -e "$work/app/out/plain/Test Page.prn" ] || fail "too-far: a stream was printed"
grep -q 'No alignment page: The print offset (5.30 mm down, 0.00 mm right) is beyond 5 mm' "$work/app/log" ||
  fail "too-far: the log does not say why there is no page"
set_printer plain back 'ATTR integer dmpr-vertical-offset-default -30'
align_case back-in-range plain 180x180 20 0

app_stop || true
# A sanitizer's report from the server (its exit status is not looked at).
if grep -q 'ERROR: AddressSanitizer\|runtime error:' "$work/app/server.out" 2>/dev/null; then
  fail "the server reported: $(grep -m3 'ERROR: \|runtime error:' "$work/app/server.out")"
fi
echo "$cases cases, $failures failures"
[ "$failures" -eq 0 ]

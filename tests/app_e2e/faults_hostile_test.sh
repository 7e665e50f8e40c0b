#!/bin/bash
# Hostile jobs against one dmpr-app server: rasters the app must refuse or
# reduce, documents in the wrong format, raw streams good and bad, values
# out of range, pages as long as the paper allows and longer, a raster cut
# in the middle of a page. Every refused job ends aborted with a reason
# and sends the printer nothing (or, for a page cut short, a well-formed
# stream ending in the cancellation tail); every job that should print
# prints dot for dot. After each case the server still answers and a good
# job still prints. With --valgrind the server runs under memcheck, and
# the test fails on any error it finds.
set -euo pipefail
source "$(dirname "$0")/faults_lib.sh"
faults_arguments "$@"

files=$FAULTS_WORK/files

# The documents of the refusal cases.
make_refused_documents() {
  ghostscript_page "$files/one-bit.pwg" -r180 -dcupsColorSpace=3 -dcupsBitsPerColor=1
  page "$files/at-200dpi.pwg" --size 200x200 --dpi 200x200
  page "$files/small.pwg" --size 64x48 --dpi 180x180
  # 100 inches of raster at 60 dpi, for a printer loaded with Letter.
  page "$files/hundred-inch.pwg" --size 180x6000 --dpi 60x60 --blank-edge 10
  printf 'Hello, printer.\nA second line of plain text.\n' >"$files/text.txt"
  printf 'not a raster at all\n' >"$files/junk.pwg"
  page "$files/noise.pwg" --size 540x720 --dpi 180x180 --noise
  head -c 1000 "$files/noise.pwg" >"$files/cut-in-header.pwg"
  # ESC @ then ESC Z, which the printer has no command for.
  printf '\033@\033Zgarbage' >"$files/not-well-formed.prn"
  # A bit image announcing 100 columns and bringing 3 bytes.
  printf '\033@\033*\047\144\000abc' >"$files/cut-bit-image.prn"
}

# Jobs that must be refused: name | printer | document | format | what the
# reasons or message say (extended regular expression) | job attributes.
refusals=(
  # PAPPL hands a gray-only driver its own 8-bit header for a 1-bit raster.
  "one_bit_pwg_raster|p24|one-bit.pwg|image/pwg-raster|document-format-error|"
  # 200 dpi reduces to no mode of the 9-pin head by whole factors.
  "resolution_no_mode_reaches|p9|at-200dpi.pwg|image/pwg-raster|No bit-image mode|"
  # PAPPL 1.3.1 crashed on an unknown format when the driver had no raw one.
  "text_as_octet_stream|p24|text.txt|application/octet-stream|aborted|"
  "junk_as_pwg_raster|p24|junk.pwg|image/pwg-raster|aborted|"
  "raster_cut_in_its_header|p24|cut-in-header.pwg|image/pwg-raster|aborted|"
  "raw_stream_not_well_formed|p24|not-well-formed.prn|application/vnd.dmpr-stream|not well formed|"
  "raw_stream_cut_in_a_bit_image|p24|cut-bit-image.prn|application/vnd.dmpr-stream|not well formed|"
  "vertical_offset_9999|p24|small.pwg|image/pwg-raster|dmpr-vertical-offset|ATTR integer dmpr-vertical-offset 9999"
  "horizontal_offset_below_range|p24|small.pwg|image/pwg-raster|dmpr-horizontal-offset|ATTR integer dmpr-horizontal-offset -501"
  "offset_not_a_number|p24|small.pwg|image/pwg-raster|dmpr-vertical-offset|ATTR name dmpr-vertical-offset 2mm"
  "direction_bogus|p24|small.pwg|image/pwg-raster|dmpr-print-direction|ATTR keyword dmpr-print-direction bogus"
  "page_format_not_boolean|p24|small.pwg|image/pwg-raster|dmpr-page-format|ATTR keyword dmpr-page-format sometimes"
  "form_offset_600|p24|small.pwg|image/pwg-raster|print offset|ATTR collection media-col { MEMBER integer media-top-offset 600 }"
  # Each offset is in range; together they move the print 6 mm.
  "offsets_beyond_range_together|p24|small.pwg|image/pwg-raster|print offset|ATTR integer dmpr-vertical-offset 300 ATTR collection media-col { MEMBER integer media-top-offset 300 }"
  "raster_longer_than_its_paper|p9|hundred-inch.pwg|image/pwg-raster|longer than its paper|"
)

# refused_case ROW: the job ends aborted with its reason (or the server
# refuses it), the printer gets nothing, and the app stays up.
refused_case() {
  local name printer document format pattern attributes result
  IFS='|' read -r name printer document format pattern attributes <<<"$1"
  echo "== $name"
  local attribute_lines=()
  [ -z "$attributes" ] || attribute_lines=("$attributes")
  result=$(print_job "$printer" "$files/$document" "$format" "$name" "${attribute_lines[@]}")
  echo "$result"
  expect_refused "$result" "$pattern" "$name"
  expect_nothing_printed "$printer" "$name"
  expect_app_up "$printer"
}

# Jobs that must print: name | printer | page (dmpr-faults-pages
# arguments) | the reduction to the printed mode | job attributes.
reductions=(
  # A raster finer than the job's resolution is reduced, not squeezed or cut.
  "raster_360_job_at_180|p24|--size 720x480 --dpi 360x360|2x2|ATTR resolution printer-resolution 180x180dpi"
  "raster_360_job_at_360x180|p24|--size 720x480 --dpi 360x360|1x2|ATTR resolution printer-resolution 360x180dpi"
  "raster_360_on_48_dots|p48|--size 720x480 --dpi 360x360|1x1|ATTR resolution printer-resolution 360x360dpi"
  # No resolution of the 9-pin head is 300 dpi; 60 dpi is a fifth of it.
  "raster_300_on_9_pins|p9|--size 600x300 --dpi 300x300|5x5|"
  # A custom form 100 inches long: the longest the printer takes.
  "hundred_inch_form|p9|--size 180x6000 --dpi 60x60 --blank-edge 10|1x1|ATTR collection media-col { MEMBER collection media-size { MEMBER integer x-dimension 7620 MEMBER integer y-dimension 254000 } }"
)

# reduced_case ROW: the job completes, and the stream is well formed and
# prints the page reduced by whole factors, dot for dot.
reduced_case() {
  local name printer page_arguments reduce attributes result
  IFS='|' read -r name printer page_arguments reduce attributes <<<"$1"
  echo "== $name"
  local attribute_lines=() arguments
  [ -z "$attributes" ] || attribute_lines=("$attributes")
  read -r -a arguments <<<"$page_arguments"
  page "$files/$name.pwg" "${arguments[@]}" --reference "$files/$name.ras" --reduce "$reduce"
  result=$(print_job "$printer" "$files/$name.pwg" image/pwg-raster "$name" "${attribute_lines[@]}")
  echo "$result"
  expect_state "$result" completed "$name"
  expect_well_formed "$(app_output "$printer" "$name")"
  expect_dots "$files/$name.ras" "$(app_output "$printer" "$name")"
  expect_app_up "$printer"
}

# A well-formed raw stream (what the app printed for a page) goes to the
# printer byte for byte.
raw_stream_byte_for_byte() {
  echo "== raw_stream_byte_for_byte"
  local stream result
  stream=$(app_output p24 raster_360_job_at_180)
  result=$(print_job p24 "$stream" application/vnd.dmpr-stream raw_stream_byte_for_byte)
  echo "$result"
  expect_state "$result" completed raw_stream_byte_for_byte
  cmp "$stream" "$(app_output p24 raw_stream_byte_for_byte)" || fail "the raw stream did not reach the printer unchanged"
  expect_app_up p24
}

# A raster that ends in the middle of its page (PAPPL ends the page as if
# it were whole): aborted for the missing data, and what was printed ends
# in the cancellation tail.
raster_cut_in_a_page() {
  echo "== raster_cut_in_a_page"
  local size result stream
  size=$(stat -c %s "$files/noise.pwg")
  head -c $((size / 2)) "$files/noise.pwg" >"$files/cut-in-page.pwg"
  result=$(print_job p24 "$files/cut-in-page.pwg" image/pwg-raster raster_cut_in_a_page --length)
  echo "$result"
  expect_refused "$result" "job-data-insufficient" raster_cut_in_a_page
  stream=$(app_output p24 raster_cut_in_a_page)
  [ -s "$stream" ] || fail "the cut page printed nothing of its first half"
  expect_well_formed "$stream"
  expect_cancel_tail "$stream"
  expect_app_up p24
}

make_refused_documents
faults_start
app_add p9 dmpr9 >/dev/null
app_add p24 dmpr24 >/dev/null
app_add p48 dmpr48 >/dev/null

for row in "${refusals[@]}"; do refused_case "$row"; done
for row in "${reductions[@]}"; do reduced_case "$row"; done
raw_stream_byte_for_byte
raster_cut_in_a_page

expect_clean_stop
if [ -n "$FAULTS_VALGRIND" ]; then
  status=$(cat "$FAULTS_WORK/server/valgrind.status" 2>/dev/null || echo none)
  [ "$status" = 0 ] || { cat "$FAULTS_WORK/valgrind.log" >&2; fail "valgrind's status for the server: $status"; }
fi
echo "PASS: ${#refusals[@]} refused, ${#reductions[@]} reduced, a raw stream, a cut page; $GOOD_JOBS good jobs after them"

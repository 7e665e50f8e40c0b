#!/usr/bin/env bash
# Print offsets: the job's dmpr-vertical-offset / dmpr-horizontal-offset,
# the form's media-top-offset / media-left-offset from the job's media-col,
# both at once (they add up), and printer defaults set with
# Set-Printer-Attributes (dmpr-*-offset-default, media-col-default) applied
# to later jobs that name no offset. The dots must land where the
# conversion puts them: the raster moved by round(offset x dpi / 25.4 mm)
# dots (half away from zero), what moves off the top or left edge not
# printed; where the offset is a 0.5 mm multiple the stream must also equal
# the filter's with DMVShift / DMHShift.
#
# usage: print_offsets.sh [print_common.sh arguments]
set -euo pipefail
source "$(dirname "$0")/print_common.sh"

seed=200
form_points=612x432   # 8.5 x 6 in
form=$(points_to_hmm "$form_points")

# offset_dots HUNDREDTHS_MM DPI: an offset in dots, rounded half away from zero.
offset_dots() {
  local hmm=$1 dpi=$2 sign=1
  [ "$hmm" -ge 0 ] || { sign=-1; hmm=$(( -hmm )); }
  echo $(( sign * ((2 * hmm * dpi + 2540) / (2 * 2540)) ))
}

# shifted_raster OUT HxV: a synthetic page on the form, its frame on the
# printable area's top and left edges and 6 mm clear of its right and
# bottom edges, so that a 5 mm move right or down stays on the form.
shifted_raster() {
  local out=$1 dpi=$2 pixels room_h room_v
  pixels=$(printable_pixels "$form" "$dpi")
  room_h=$(( (600 * ${dpi%x*} + 2539) / 2540 ))
  room_v=$(( (600 * ${dpi#*x} + 2539) / 2540 ))
  seed=$((seed + 1))
  synthetic_raster "$out" "$dpi" "$form" --seed "$seed" \
    --pixels "$(( ${pixels%x*} - room_h ))x$(( ${pixels#*x} - room_v ))"
}

# offset_case NAME PRINTER DRIVER MODE DOWN_HMM RIGHT_HMM FILTER-SHIFTS [ATTR-LINE ...]:
# a job on the 8.5 x 6 in form in MODE with the given attributes prints
# its raster moved DOWN_HMM down and RIGHT_HMM right; FILTER-SHIFTS ("" for
# none) are the filter's DMVShift/DMHShift options for the same move.
offset_case() {
  local name=$1 printer=$2 driver=$3 mode=$4 down=$5 right=$6 shifts=$7
  shift 7
  local raster=$work/in/$name.pwg state stream
  cases=$((cases + 1))
  shifted_raster "$raster" "$mode" || { fail "$name: no input raster"; return 0; }
  state=$(app_print_with "$printer" "$raster" image/pwg-raster "$name" "ATTR resolution printer-resolution ${mode}dpi" "$@")
  expect_completed "$name" "$state" || return 0
  check_stream "$printer" "$name" "$raster" "$mode" "$form" \
    "$(offset_dots "$right" "${mode%x*}")" "$(offset_dots "$down" "${mode#*x}")" || return 0
  [ -z "$shifts" ] ||
    filter_equal "$name" "$(app_output "$printer" "$name")" "$raster" "$mode" "$driver" "$form_points" "$shifts" || true
}

size_only=$(media_col "${form%x*}" "${form#*x}")
# media_col_offsets DOWN RIGHT: the form's media-col with its offsets.
media_col_offsets() {
  media_col "${form%x*}" "${form#*x}" "MEMBER integer media-top-offset $1 MEMBER integer media-left-offset $2"
}
vertical='ATTR integer dmpr-vertical-offset'
horizontal='ATTR integer dmpr-horizontal-offset'

start_server
app_add p9 dmpr9 >/dev/null
app_add p24 dmpr24 >/dev/null
app_add p48 dmpr48 >/dev/null

# The job's own offsets, the form's, and both: each head's resolutions,
# whole and fractional dots, moves off the top and left edge.
#           name                 printer driver mode     down right filter shifts
offset_case vendor-180           p24 dmpr24 180x180  150  -50  "DMVShift=1.5 DMHShift=-0.5" "$size_only" "$vertical 150" "$horizontal -50"
offset_case vendor-fine-360      p48 dmpr48 360x360  133  277  "" "$size_only" "$vertical 133" "$horizontal 277"
offset_case vendor-up-left-clip  p24 dmpr24 360x180  -500 -500 "DMVShift=-5 DMHShift=-5" "$size_only" "$vertical -500" "$horizontal -500"
offset_case vendor-60-down-right p9  dmpr9  60x60    500  500  "DMVShift=5 DMHShift=5" "$size_only" "$vertical 500" "$horizontal 500"
offset_case form-offsets         p24 dmpr24 180x180  250  100  "DMVShift=2.5 DMHShift=1" "$(media_col_offsets 250 100)"
offset_case form-offsets-120x60  p9  dmpr9  120x60   -350 450  "DMVShift=-3.5 DMHShift=4.5" "$(media_col_offsets -350 450)"
offset_case form-plus-vendor     p48 dmpr48 360x360  450  -500 "DMVShift=4.5 DMHShift=-5" \
  "$(media_col_offsets 300 -200)" "$vertical 150" "$horizontal -300"

# Printer defaults of the app's own offsets: a job without them takes the
# defaults; a job's own value takes the place of the default.
app_add p24-defaults dmpr24 >/dev/null
if app_set_printer p24-defaults vendor-defaults 'ATTR integer dmpr-vertical-offset-default -150' \
    'ATTR integer dmpr-horizontal-offset-default 100'; then
  offset_case default-vendor     p24-defaults dmpr24 180x180 -150 100 "DMVShift=-1.5 DMHShift=1" "$size_only"
  offset_case default-and-job    p24-defaults dmpr24 360x180 50   100 "DMVShift=0.5 DMHShift=1" "$size_only" "$vertical 50"
else
  fail "Set-Printer-Attributes of the offset defaults: $(grep -m3 'status-code\|EXPECTED' "$work/app/ipptool-set-vendor-defaults.out" || true)"
fi

# The loaded form's offsets as the printer's default media-col: a job
# without media-col, and one naming only the size, keep them.
app_add p48-form dmpr48 >/dev/null
if app_set_printer p48-form media-col-default "ATTR collection media-col-default { MEMBER collection media-size { \
MEMBER integer x-dimension ${form%x*} MEMBER integer y-dimension ${form#*x} } MEMBER integer media-top-offset 200 \
MEMBER integer media-left-offset -100 MEMBER integer media-top-margin $margin_top_bottom \
MEMBER integer media-bottom-margin $margin_top_bottom MEMBER integer media-left-margin $margin_left_right \
MEMBER integer media-right-margin $margin_left_right MEMBER keyword media-source main \
MEMBER keyword media-type continuous }"; then
  offset_case default-form       p48-form dmpr48 360x360 200 -100 "DMVShift=2 DMHShift=-1"
  offset_case default-form-size  p48-form dmpr48 180x180 200 -100 "DMVShift=2 DMHShift=-1" "$size_only"
else
  fail "Set-Printer-Attributes of media-col-default: $(grep -m3 'status-code\|EXPECTED' "$work/app/ipptool-set-media-col-default.out" || true)"
fi

# The defaults are the printers' own: a server started again from the
# same state file applies them as before.
app_stop || true
app_start --app "$app" --work "$work/app" --state "$work/app/state"
app_wait_control_socket
offset_case restarted-vendor     p24-defaults dmpr24 180x180 -150 100 "DMVShift=-1.5 DMHShift=1" "$size_only"
offset_case restarted-form       p48-form dmpr48 360x360 200 -100 "DMVShift=2 DMHShift=-1"
finish

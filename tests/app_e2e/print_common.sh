# What the app's printing tests share: their arguments, one server, the
# rasters they send and the checks of what the printer got. Sourced by
# print_*.sh after `set -euo pipefail`.
#
# Arguments (print.cmake passes them all): --app --ipptool --gs
# --make-raster --gray-check --preview --filter --ppd-dir --sample --work.

source "$(dirname "${BASH_SOURCE[0]}")/app_harness.sh"

app="" ipptool="" gs="" make_raster="" gray_check="" preview="" filter="" ppd_dir="" sample="" work=""
while [ $# -gt 0 ]; do
  case $1 in
    --app) app=$2 ;;
    --ipptool) ipptool=$2 ;;
    --gs) gs=$2 ;;
    --make-raster) make_raster=$2 ;;
    --gray-check) gray_check=$2 ;;
    --preview) preview=$2 ;;
    --filter) filter=$2 ;;
    --ppd-dir) ppd_dir=$2 ;;
    --sample) sample=$2 ;;
    --work) work=$2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift 2
done
for arg in app ipptool gs make_raster gray_check preview filter ppd_dir sample work; do
  [ -n "${!arg}" ] || { echo "missing --${arg//_/-}" >&2; exit 2; }
done
# The harness calls ipptool by name.
PATH=$(dirname "$ipptool"):$PATH
# Under AddressSanitizer, no leak report at exit: PAPPL 1.3.1 itself never
# frees its main loop's option lists, the footer it is given or its client
# log buffers, so every dmpr-app process (server and sub-commands) would
# fail on PAPPL's leaks. Memory errors still abort; the app's own leaks are
# for a leak checker that knows PAPPL's.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0

# The app's margins on every form, in hundredths of a millimetre: 1/4 inch
# left and right, 1/6 inch top and bottom.
margin_left_right=635
margin_top_bottom=423

rm -rf "$work"
mkdir -p "$work/in"
failures=0
cases=0

# app_stop is called where set -e does not apply: a connection it makes
# to wake the server may be refused once the server closes its port, and
# the server's exit status is not this test's result.
trap 'app_stop || true' EXIT

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# finish: the script's result, after the server has stopped.
finish() {
  app_stop || true
  # A sanitizer's report from the server (its exit status is not looked at).
  if grep -q 'ERROR: AddressSanitizer\|runtime error:' "$work/app/server.out" 2>/dev/null; then
    fail "the server reported: $(grep -m3 'ERROR: \|runtime error:' "$work/app/server.out")"
  fi
  echo "$cases cases, $failures failures"
  [ "$failures" -eq 0 ]
}

# start_server: this test's one server, ready for sub-commands (app_add).
start_server() {
  app_start --app "$app" --work "$work/app"
  app_wait_control_socket
}

# printer_units HUNDREDTHS_MM: a length on the form as the page length and
# page format commands give it, in 1/360 inch: rounded to 1/3600 inch, then
# to 1/360.
printer_units() {
  local units_3600=$(( ($1 * 3600 * 2 + 2540) / (2540 * 2) ))
  echo $(( (units_3600 + 5) / 10 ))
}

# gs_raster OUT HxV WIDTH_PT LENGTH_PT: the sample invoice as an 8-bit
# sGray PWG raster from Ghostscript, on a sheet of that size.
gs_raster() {
  "$gs" -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pwgraster -r"$2" -dcupsColorSpace=18 -dcupsBitsPerColor=8 \
    -dDEVICEWIDTHPOINTS="$3" -dDEVICEHEIGHTPOINTS="$4" -dFIXEDMEDIA -sOutputFile="$1" "$sample" >/dev/null 2>&1
}

# synthetic_raster OUT HxV WIDTHxLENGTH_HMM [dmpr-app-make-raster options]:
# an exact 0/255 raster on a sheet of that size.
synthetic_raster() {
  local out=$1 dpi=$2 size=$3
  shift 3
  "$make_raster" --dpi "$dpi" --size "$size" "$@" "$out"
}

# expect_completed JOB STATE-LINES: the job ended completed.
expect_completed() {
  local job=$1 state=$2
  if ! grep -qx 'job-state=completed' <<<"$state"; then
    # What ipptool said, so that a failure shows why.
    fail "$job: the job did not complete: $(tr '\n' ' ' <<<"$state")" \
      "$(tail -n 8 "$APP_WORK/ipptool-$job.out" 2>/dev/null | tr '\n' ' ')"
    return 1
  fi
}

# points_to_hmm WIDTHxLENGTH_PT: a size in whole points in hundredths of a
# millimetre (exact for multiples of 18 pt, a quarter inch).
points_to_hmm() {
  local width=${1%x*} length=${1#*x}
  echo "$(( width * 2540 / 72 ))x$(( length * 2540 / 72 ))"
}

# media_col WIDTH_HMM LENGTH_HMM [MEMBER-LINE ...]: a job's media-col naming
# the size (and the members given, e.g. 'MEMBER integer media-top-offset 150').
media_col() {
  local width=$1 length=$2
  shift 2
  echo "ATTR collection media-col { MEMBER collection media-size { MEMBER integer x-dimension $width MEMBER integer y-dimension $length } $* }"
}

# printable_pixels WIDTHxLENGTH_HMM HxV: the pixels of the form's printable
# area at that resolution (the sheet less the app's margins, whole pixels
# only), as WxH. The printer prints a raster's column 0 at the left margin
# and its line 0 at the top margin, so a raster of this size reaches every
# edge of the printable area and nothing beyond it.
printable_pixels() {
  local width=${1%x*} length=${1#*x} h=${2%x*} v=${2#*x}
  echo "$(( (width - 2 * margin_left_right) * h / 2540 ))x$(( (length - 2 * margin_top_bottom) * v / 2540 ))"
}

# check_stream PRINTER JOB RASTER MODE WIDTHxLENGTH_HMM [COLUMNS LINES]: the
# job's stream is well formed on a sheet that wide (dmpr-preview has
# nothing to say about it) and prints the raster, thresholded and reduced
# to MODE (HxV dpi), dot for dot, moved by the given dots, one page a
# raster page, each with a form feed, the form's page length and its
# margins as the page format (1/6 inch top and bottom).
check_stream() {
  local printer=$1 job=$2 raster=$3 mode=$4 size=$5 columns=${6:-0} lines=${7:-0}
  local stream width=${5%x*} length=${5#*x}
  stream=$(app_output "$printer" "$job")
  [ -s "$stream" ] || { fail "$job: no printer stream at $stream"; return 1; }
  if ! "$preview" --check --width "$((width / 100)).$(printf %02d $((width % 100)))mm" "$stream" \
      >"$work/$job.preview" 2>&1 || [ -s "$work/$job.preview" ]; then
    fail "$job: dmpr-preview --check: $(head -3 "$work/$job.preview")"
    return 1
  fi
  "$gray_check" --mode "$mode" --page-length "$(printer_units "$length")" \
    --page-format "$(printer_units $margin_top_bottom),$(printer_units $((length - margin_top_bottom)))" --shift "$columns" "$lines" \
    "$raster" "$stream" >"$work/$job.check" 2>&1 ||
    { fail "$job: $(head -6 "$work/$job.check")"; return 1; }
}

# band_height V_DPI: the dots per column of the bit-image modes at that
# vertical resolution (8 at 60, 24 at 180, 48 at 360 dpi).
band_height() {
  case $1 in
    60) echo 8 ;;
    180) echo 24 ;;
    360) echo 48 ;;
    *) echo "band_height: no mode at $1 dpi down" >&2; return 2 ;;
  esac
}

# show_difference A B: the first differing byte of two streams and a hex
# window of both around it.
show_difference() {
  local at
  at=$(cmp "$1" "$2" 2>&1 | sed -n 's/.* byte \([0-9]*\),.*/\1/p' || true)
  if [ -z "$at" ]; then
    echo "  one stream is a prefix of the other: $(stat -c %s "$1") and $(stat -c %s "$2") bytes" >&2
    return
  fi
  local from=$(( at > 16 ? at - 17 : 0 ))
  echo "  first difference at byte offset $((at - 1)); app, then filter, from offset $from:" >&2
  od -A d -t x1 -j "$from" -N 40 "$1" | head -3 >&2
  od -A d -t x1 -j "$from" -N 40 "$2" | head -3 >&2
}

# filter_equal NAME APP-STREAM GRAY MODE DRIVER WIDTHxLENGTH_PT OPTIONS: the
# app's stream equals what rastertodmpr writes, with the description of
# DRIVER's head, PageSize=Custom.WIDTHxLENGTH and OPTIONS, for the dots of
# GRAY (at MODE, HxV dpi, thresholded) as a 1-bit raster.
filter_equal() {
  local name=$1 stream=$2 gray=$3 mode=$4 driver=$5 points=$6 options=$7
  local dots=$work/in/$name.ras filter_out=$work/$name.filter.prn
  "$gray_check" --mode "$mode" --dots-out "$dots" --row-count "$(band_height "${mode#*x}")" "$gray" ||
    { fail "$name: no 1-bit raster"; return 1; }
  if ! PPD=$ppd_dir/$driver.ppd "$filter" 1 user "$name" 1 "PageSize=Custom.$points $options" "$dots" \
      >"$filter_out" 2>"$work/$name.filter.err"; then
    fail "$name: the filter failed: $(grep -m3 ERROR "$work/$name.filter.err" || true)"
    return 1
  fi
  if ! cmp -s "$stream" "$filter_out"; then
    fail "$name: the app's stream differs from the filter's (PageSize=Custom.$points $options)"
    show_difference "$stream" "$filter_out"
    return 1
  fi
}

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
  echo "$cases cases, $failures failures"
  [ "$failures" -eq 0 ]
}

# start_server: this test's one server.
start_server() {
  app_start --app "$app" --work "$work/app"
}

# page_length_units HUNDREDTHS_MM: the ESC ( C value of a form that long,
# in 1/360 inch: the length rounded to 1/3600 inch, then to 1/360.
page_length_units() {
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
    fail "$job: the job did not complete: $(tr '\n' ' ' <<<"$state")"
    return 1
  fi
}

# printable_pixels WIDTHxLENGTH_HMM HxV: the pixels of the form's printable
# area at that resolution (the sheet less the app's margins, whole pixels
# only), as WxH. The printer prints a raster's column 0 at the left margin
# and its line 0 at the top margin, so a raster of this size reaches every
# edge of the printable area and nothing beyond it.
printable_pixels() {
  local width=${1%x*} length=${1#*x} h=${2%x*} v=${2#*x}
  echo "$(( (width - 2 * 635) * h / 2540 ))x$(( (length - 2 * 423) * v / 2540 ))"
}

# check_stream PRINTER JOB RASTER MODE WIDTHxLENGTH_HMM [COLUMNS LINES]: the
# job's stream is well formed on a sheet that wide (dmpr-preview has
# nothing to say about it) and prints the raster, thresholded and reduced
# to MODE (HxV dpi), dot for dot, moved by the given dots, one page a
# raster page, each with a form feed and the form's page length.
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
  "$gray_check" --mode "$mode" --page-length "$(page_length_units "$length")" --shift "$columns" "$lines" \
    "$raster" "$stream" >"$work/$job.check" 2>&1 ||
    { fail "$job: $(head -6 "$work/$job.check")"; return 1; }
}

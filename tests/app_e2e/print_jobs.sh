#!/usr/bin/env bash
# Print-Job at every advertised resolution of every driver (named with
# printer-resolution, and picked by print-quality draft, normal and high),
# from Ghostscript's PWG rasters of the sample invoice and from exact
# synthetic 0/255 rasters, at finer resolutions that the app reduces by
# whole factors, and on every kind of form: each job completes, its stream
# is well formed and prints the raster dot for dot in the expected
# bit-image mode, one page a raster page with a form feed, and sets the
# form's page length.
#
# usage: print_jobs.sh [print_common.sh arguments]
set -euo pipefail
source "$(dirname "$0")/print_common.sh"

seed=1

# hmm_to_points HUNDREDTHS_MM: the length in points, for Ghostscript.
hmm_to_points() { awk -v hmm="$1" 'BEGIN { printf "%.2f", hmm * 72 / 2540 }'; }

# make_input KIND OUT HxV WIDTHxLENGTH_HMM: the job's document.
#   gs       the invoice from Ghostscript on the whole sheet (sGray)
#   syn      a synthetic page filling the printable area (sGray)
#   syn2     the same, two pages
#   black    a synthetic page in black_8 (255 is black)
#   odd      a synthetic page of odd width and height (2 pages), so that
#            a reduction leaves a last column and line that only some pixels reach
#   urf      a synthetic page as Apple raster (what CUPS sends), 2 pages
#   levels   a synthetic page in every gray level, dark pixels from the
#            threshold up, light ones below it (sGray)
#   levels-k the same in black_8
make_input() {
  local kind=$1 out=$2 dpi=$3 size=$4 pixels
  pixels=$(printable_pixels "$size" "$dpi")
  seed=$((seed + 1))
  case $kind in
    gs) gs_raster "$out" "$dpi" "$(hmm_to_points "${size%x*}")" "$(hmm_to_points "${size#*x}")" ;;
    syn) synthetic_raster "$out" "$dpi" "$size" --pixels "$pixels" --seed "$seed" ;;
    syn2) synthetic_raster "$out" "$dpi" "$size" --pixels "$pixels" --seed "$seed" --pages 2 ;;
    black) synthetic_raster "$out" "$dpi" "$size" --pixels "$pixels" --seed "$seed" --type black_8 ;;
    odd) synthetic_raster "$out" "$dpi" "$size" --seed "$seed" --pages 2 \
           --pixels "$(( ${pixels%x*} - 1 - ${pixels%x*} % 2 ))x$(( ${pixels#*x} - 1 - ${pixels#*x} % 2 ))" ;;
    levels) synthetic_raster "$out" "$dpi" "$size" --pixels "$pixels" --seed "$seed" --levels ;;
    levels-k) synthetic_raster "$out" "$dpi" "$size" --pixels "$pixels" --seed "$seed" --levels --type black_8 ;;
    urf) synthetic_raster "$out" "$dpi" "$size" --pixels "$pixels" --seed "$seed" --pages 2 --format urf ;;
    *) echo "make_input: unknown kind $kind" >&2; return 2 ;;
  esac
}

# print_case NAME PRINTER KIND RASTER-DPI MODE WIDTHxLENGTH_HMM [ATTR-LINE ...]:
# prints a KIND document at RASTER-DPI on a form of that size, with the
# job attributes given, and checks that it printed in MODE dot for dot.
print_case() {
  local name=$1 printer=$2 kind=$3 dpi=$4 mode=$5 size=$6
  shift 6
  local raster=$work/in/$name.pwg format=image/pwg-raster state
  [ "$kind" != urf ] || { raster=$work/in/$name.urf; format=image/urf; }
  cases=$((cases + 1))
  make_input "$kind" "$raster" "$dpi" "$size" || { fail "$name: no input raster"; return; }
  state=$(app_print_with "$printer" "$raster" "$format" "$name" "$@")
  expect_completed "$name" "$state" || return 0
  check_stream "$printer" "$name" "$raster" "$mode" "$size" || true
}

letter=21590x27940
letter_media='ATTR keyword media na_letter_8.5x11in'
draft='ATTR enum print-quality 3'
normal='ATTR enum print-quality 4'
high='ATTR enum print-quality 5'

start_server
app_add p9 dmpr9 >/dev/null
app_add p24 dmpr24 >/dev/null
app_add p48 dmpr48 >/dev/null

# Every advertised resolution, named in the job; and print-quality picking
# entries 0, 1 and 2 ({A, A, B}) of a job that names none. A job in the
# raster's own resolution prints in that mode.
#          name               printer kind  raster   mode     form     job attributes
print_case p9-named-60        p9  syn   60x60    60x60    $letter "$letter_media" 'ATTR resolution printer-resolution 60dpi'
print_case p9-named-120x60    p9  gs    120x60   120x60   $letter "$letter_media" 'ATTR resolution printer-resolution 120x60dpi'
print_case p9-draft           p9  syn2  60x60    60x60    $letter "$letter_media" "$draft"
print_case p9-normal          p9  gs    60x60    60x60    $letter "$letter_media" "$normal"
print_case p9-high            p9  syn   120x60   120x60   $letter "$letter_media" "$high"
print_case p24-named-180      p24 gs    180x180  180x180  $letter "$letter_media" 'ATTR resolution printer-resolution 180dpi'
print_case p24-named-360x180  p24 syn2  360x180  360x180  $letter "$letter_media" 'ATTR resolution printer-resolution 360x180dpi'
print_case p24-draft          p24 syn   180x180  180x180  $letter "$letter_media" "$draft"
print_case p24-normal         p24 gs    180x180  180x180  $letter "$letter_media" "$normal"
print_case p24-high           p24 gs    360x180  360x180  $letter "$letter_media" "$high"
print_case p48-named-180      p48 syn   180x180  180x180  $letter "$letter_media" 'ATTR resolution printer-resolution 180dpi'
print_case p48-named-360      p48 gs    360x360  360x360  $letter "$letter_media" 'ATTR resolution printer-resolution 360dpi'
print_case p48-draft          p48 gs    180x180  180x180  $letter "$letter_media" "$draft"
print_case p48-normal         p48 syn   180x180  180x180  $letter "$letter_media" "$normal"
print_case p48-high           p48 syn2  360x360  360x360  $letter "$letter_media" "$high"

# Finer rasters, reduced by whole factors (a dot is the OR of the pixels
# it stands for): down only, across and down, and with a last column and
# line that only some pixels reach.
print_case p9-120x120-high    p9  syn   120x120  120x60   $letter "$letter_media" "$high"
print_case p9-120x120-at-60   p9  odd   120x120  60x60    $letter "$letter_media" 'ATTR resolution printer-resolution 60dpi'
print_case p24-360-high       p24 syn   360x360  360x180  $letter "$letter_media" "$high"
print_case p24-360-at-180     p24 odd   360x360  180x180  $letter "$letter_media" 'ATTR resolution printer-resolution 180dpi'
print_case p24-360-gs-high    p24 gs    360x360  360x180  $letter "$letter_media" "$high"
print_case p48-720-high       p48 syn   720x720  360x360  $letter "$letter_media" "$high"
print_case p48-720-odd-high   p48 odd   720x720  360x360  $letter "$letter_media" "$high"
print_case p48-360-at-180     p48 syn   360x360  180x180  $letter "$letter_media" "$draft"

# Rasters in neither the job's resolution nor one reducing to it: the
# raster's own resolution when the head has that mode, else the finest
# mode it reduces to.
print_case p9-360-at-60       p9  syn   360x360  60x60    $letter "$letter_media" "$normal"
print_case p24-own-120x180    p24 syn   120x180  120x180  $letter "$letter_media" "$normal"
print_case p24-240x120-finest p24 syn   240x120  240x60   $letter "$letter_media" "$normal"

# Apple raster, as CUPS 2.4 sends it to a driverless queue: square, at
# A for draft and normal and B for high, 360x360 reduced for the 24-pin head.
print_case urf-p9-normal      p9  urf   60x60    60x60    $letter "$letter_media" "$normal"
print_case urf-p9-high        p9  urf   120x120  120x60   $letter "$letter_media" "$high"
print_case urf-p24-draft      p24 urf   180x180  180x180  $letter "$letter_media" "$draft"
print_case urf-p24-high       p24 urf   360x360  360x180  $letter "$letter_media" "$high"
print_case urf-p48-high       p48 urf   360x360  360x360  $letter "$letter_media" "$high"

# The forms: the default (Letter, no media in the job), the named sizes,
# custom sizes as media-col (a short form and a long continuous one), and
# a raster whose 255 is black.
print_case form-default       p24 syn   180x180  180x180  $letter
print_case form-a4            p24 gs    180x180  180x180  21000x29700 'ATTR keyword media iso_a4_210x297mm'
print_case form-legal         p48 syn   360x360  360x360  21590x35560 'ATTR keyword media na_legal_8.5x14in' "$high"
print_case form-fanfold-us    p24 syn   180x180  180x180  37782x27940 'ATTR keyword media custom_fanfold-us_14.875x11in'
print_case form-fanfold-eur   p9  syn   120x60   120x60   21590x30480 'ATTR keyword media na_fanfold-eur_8.5x12in' "$high"
print_case form-foolscap      p24 gs    360x180  360x180  21590x33020 'ATTR keyword media na_foolscap_8.5x13in' "$high"
print_case form-8.5x6in       p24 syn2  180x180  180x180  21590x15240 "$(media_col 21590 15240)"
print_case form-8.5x22in      p24 syn   360x180  360x180  21590x55880 "$(media_col 21590 55880)" "$high"
print_case form-3x3in         p48 syn   360x360  360x360  7620x7620   "$(media_col 7620 7620)" "$high"
print_case form-14.875x100in  p9  syn   60x60    60x60    37782x254000 "$(media_col 37782 254000)" "$draft"
print_case form-fanfold-us-360 p48 syn  360x360  360x360  37782x27940 'ATTR keyword media custom_fanfold-us_14.875x11in' "$high"
print_case form-black-8       p24 black 180x180  180x180  $letter "$letter_media"

# Gray levels: a dot wherever the darkness reaches the threshold (128),
# in both colour spaces, with and without a reduction.
print_case levels-sgray       p24 levels   180x180 180x180 $letter "$letter_media"
print_case levels-black       p48 levels-k 360x360 360x360 $letter "$letter_media" "$high"
print_case levels-reduced     p9  levels   120x120 120x60  $letter "$letter_media" "$high"
print_case levels-k-reduced   p24 levels-k 360x360 360x180 $letter "$letter_media" "$high"

# A whole sheet without a page format: the printer's first line is then the
# top of form, so the sheet keeps its top margin and loses only its left,
# right and bottom ones (a job with a page format loses its top margin too,
# as every case above shows).
top_of_form_case() {
  local name=$1 printer=$2 dpi=$3 mode=$4 raster=$work/in/$1.pwg state stream
  shift 4
  cases=$((cases + 1))
  make_input gs "$raster" "$dpi" $letter || { fail "$name: no input raster"; return; }
  state=$(app_print_with "$printer" "$raster" image/pwg-raster "$name" "$letter_media" 'ATTR boolean dmpr-page-format false' "$@")
  expect_completed "$name" "$state" || return 0
  stream=$(app_output "$printer" "$name")
  "$gray_check" --mode "$mode" --page-length "$(printer_units "${letter#*x}")" --top-of-form "$raster" "$stream" \
    >"$work/$name.check" 2>&1 || fail "$name: $(head -6 "$work/$name.check")"
}
top_of_form_case top-of-form-180 p24 180x180 180x180
top_of_form_case top-of-form-360 p24 360x360 360x180 "$high"
finish

#!/usr/bin/env bash
# The app against the filter, byte for byte: a job on a custom form in
# whole points, from an exact 0/255 raster at the bit-image mode's own
# resolution, must give the very stream rastertodmpr writes for the same
# dots (the raster thresholded, as a 1-bit CUPS raster) with the printer
# description of the same head and the equivalent options: DMQuality for
# dmpr-print-quality and dmpr-print-direction (or print-quality draft and
# high), DMSpeed for dmpr-high-speed-graphics, DMTopMP for
# dmpr-page-format, DMPackMode for dmpr-exit-packet-mode, DMVShift and
# DMHShift (0.5 mm steps) for the offsets in hundredths of a millimetre.
# The filter's custom size keeps its HWMargins (18 12 18 12 pt), which are
# the app's margins, so both set the same page length and page format.
#
# usage: print_filter_bytes.sh [print_common.sh arguments]
set -euo pipefail
source "$(dirname "$0")/print_common.sh"

seed=100

# same_bytes NAME PRINTER DRIVER MODE WIDTHxLENGTH_PT FILTER-OPTIONS [ATTR-LINE ...]:
# the app's job on a WIDTHxLENGTH_PT custom form, from a raster at MODE
# (HxV dpi) with the given job attributes, equals the filter's stream for
# the same dots with PageSize=Custom.WIDTHxLENGTH and FILTER-OPTIONS. The
# job names MODE as its printer-resolution unless it gives a print-quality
# or the call sets name_resolution=no (the print-quality, the job's or the
# printer's default, then picks the job's resolution).
same_bytes() {
  local name=$1 printer=$2 driver=$3 mode=$4 points=$5 options=$6
  shift 6
  local size gray=$work/in/$name.pwg state resolution=("ATTR resolution printer-resolution ${mode}dpi")
  [[ " $* " != *" print-quality "* && ${name_resolution:-yes} = yes ]] || resolution=()
  size=$(points_to_hmm "$points")
  cases=$((cases + 1))
  seed=$((seed + 1))
  synthetic_raster "$gray" "$mode" "$size" --pixels "$(printable_pixels "$size" "$mode")" --seed "$seed" --pages 2 ||
    { fail "$name: no input raster"; return 0; }
  state=$(app_print_with "$printer" "$gray" image/pwg-raster "$name" "$(media_col "${size%x*}" "${size#*x}")" \
    "${resolution[@]}" "$@")
  expect_completed "$name" "$state" || return 0
  filter_equal "$name" "$(app_output "$printer" "$name")" "$gray" "$mode" "$driver" "$points" "$options" || true
}

# raw_same NAME PRINTER STREAM: STREAM sent as the drivers' own format
# (a well-formed printer stream) reaches the printer unchanged.
raw_same() {
  local name=$1 printer=$2 stream=$3 state
  cases=$((cases + 1))
  state=$(app_print_with "$printer" "$stream" application/vnd.dmpr-stream "$name")
  expect_completed "$name" "$state" || return 0
  cmp -s "$stream" "$(app_output "$printer" "$name")" ||
    { fail "$name: the raw stream reached the printer changed"; show_difference "$(app_output "$printer" "$name")" "$stream"; }
}

start_server
app_add p9 dmpr9 >/dev/null
app_add p24 dmpr24 >/dev/null
app_add p48 dmpr48 >/dev/null

# 8.5 x 6 in and 8.5 x 11 in forms; offsets are 0.5 mm steps.
quality='ATTR keyword dmpr-print-quality'
direction='ATTR keyword dmpr-print-direction'
#          name                   printer driver  mode     points   filter options                          app attributes
same_bytes d9-plain               p9  dmpr9  60x60    612x432  ""
same_bytes d9-bidi-letter         p9  dmpr9  120x60   612x792  "DMQuality=BiDi"                       "$direction bidirectional"
same_bytes d9-union-packet-shift  p9  dmpr9  120x60   612x432  "DMQuality=UniOn DMPackMode=Auto DMVShift=5 DMHShift=-5" \
  "$direction unidirectional" 'ATTR boolean dmpr-exit-packet-mode true' 'ATTR integer dmpr-vertical-offset 500' \
  'ATTR integer dmpr-horizontal-offset -500'
same_bytes d9-printer-margins     p9  dmpr9  60x60    612x432  "DMTopMP=Printer"                      'ATTR boolean dmpr-page-format false'
same_bytes d9-draft-no-quality    p9  dmpr9  60x60    612x432  "DMQuality=BiDi"                       'ATTR enum print-quality 3' "$direction bidirectional"
same_bytes d9-high-no-quality     p9  dmpr9  120x60   612x432  ""                                     'ATTR enum print-quality 5'
same_bytes d24-plain              p24 dmpr24 180x180  612x432  ""
same_bytes d24-std-bidi-letter    p24 dmpr24 180x180  612x792  "DMQuality=StdBiDi"                    "$quality standard" "$direction bidirectional"
same_bytes d24-hs-union-speed     p24 dmpr24 180x180  612x432  "DMQuality=HSUniOn DMSpeed=DmspdHigh" \
  "$quality high-speed" "$direction unidirectional" 'ATTR boolean dmpr-high-speed-graphics true'
same_bytes d24-draft-bidi         p24 dmpr24 180x180  612x432  "DMQuality=HSBiDi"                     'ATTR enum print-quality 3' "$direction bidirectional"
same_bytes d24-high-union-360x180 p24 dmpr24 360x180  612x432  "DMQuality=StdUniOn"                   'ATTR enum print-quality 5' "$direction unidirectional"
same_bytes d24-draft-but-standard p24 dmpr24 180x180  612x432  "DMQuality=StdBiDi" \
  'ATTR enum print-quality 3' "$quality standard" "$direction bidirectional"
same_bytes d24-high-but-hs        p24 dmpr24 360x180  612x432  "DMQuality=HSUniOn" \
  'ATTR enum print-quality 5' "$quality high-speed" "$direction unidirectional"
same_bytes d24-speed-120x180      p24 dmpr24 120x180  612x432  "DMSpeed=DmspdHigh" \
  'ATTR enum print-quality 4' 'ATTR boolean dmpr-high-speed-graphics true'
same_bytes d24-speed-360x180      p24 dmpr24 360x180  612x432  "DMSpeed=DmspdHigh"                    'ATTR boolean dmpr-high-speed-graphics true'
same_bytes d24-printer-packet     p24 dmpr24 360x180  612x432  "DMTopMP=Printer DMPackMode=Auto" \
  'ATTR boolean dmpr-page-format false' 'ATTR boolean dmpr-exit-packet-mode true'
same_bytes d24-shift              p24 dmpr24 180x180  612x432  "DMVShift=1.5 DMHShift=-0.5" \
  'ATTR integer dmpr-vertical-offset 150' 'ATTR integer dmpr-horizontal-offset -50'
same_bytes d24-shift-360x180      p24 dmpr24 360x180  612x792  "DMQuality=HSBiDi DMVShift=-2 DMHShift=3" \
  "$quality high-speed" "$direction bidirectional" 'ATTR integer dmpr-vertical-offset -200' \
  'ATTR integer dmpr-horizontal-offset 300'
same_bytes d48-plain              p48 dmpr48 360x360  612x432  ""
same_bytes d48-hs-bidi-speed      p48 dmpr48 180x180  612x432  "DMQuality=HSBiDi DMSpeed=DmspdHigh" \
  "$quality high-speed" "$direction bidirectional" 'ATTR boolean dmpr-high-speed-graphics true'
same_bytes d48-high-union         p48 dmpr48 360x360  612x792  "DMQuality=StdUniOn"                   'ATTR enum print-quality 5' "$direction unidirectional"
same_bytes d48-printer-shift      p48 dmpr48 360x360  612x432  "DMTopMP=Printer DMVShift=0.5 DMHShift=4.5" \
  'ATTR boolean dmpr-page-format false' 'ATTR integer dmpr-vertical-offset 50' 'ATTR integer dmpr-horizontal-offset 450'

# Printer defaults of every option of the app's own, set with
# Set-Printer-Attributes, apply to a job that gives none; a job's own
# value takes the place of its default.
app_add p24-defaults dmpr24 >/dev/null
if app_set_printer p24-defaults defaults 'ATTR keyword dmpr-print-quality-default high-speed' \
    'ATTR keyword dmpr-print-direction-default unidirectional' 'ATTR boolean dmpr-high-speed-graphics-default true' \
    'ATTR boolean dmpr-page-format-default false' 'ATTR boolean dmpr-exit-packet-mode-default true'; then
  same_bytes default-all          p24-defaults dmpr24 180x180 612x432 \
    "DMQuality=HSUniOn DMSpeed=DmspdHigh DMTopMP=Printer DMPackMode=Auto"
  same_bytes default-job-bidi     p24-defaults dmpr24 180x180 612x432 \
    "DMQuality=HSBiDi DMSpeed=DmspdHigh DMTopMP=Printer DMPackMode=Auto" "$direction bidirectional"
else
  fail "Set-Printer-Attributes of the defaults: $(grep -m3 'status-code\|EXPECTED' "$work/app/ipptool-set-defaults.out" || true)"
fi

# The printer's print-quality-default picks the resolution and the quality
# command of a job that gives neither.
app_add p24-high dmpr24 >/dev/null
if app_set_printer p24-high quality-default 'ATTR enum print-quality-default 5'; then
  name_resolution=no same_bytes default-quality-high p24-high dmpr24 360x180 612x432 "DMQuality=StdBiDi" \
    "$direction bidirectional"
else
  fail "Set-Printer-Attributes of print-quality-default: $(grep -m3 'status-code\|EXPECTED' "$work/app/ipptool-set-quality-default.out" || true)"
fi

# The filter's streams as raw jobs: with the exit-packet command and
# 8-dot images, with 48-dot images and offsets.
raw_same raw-d9-packet  p9  "$work/d9-union-packet-shift.filter.prn"
raw_same raw-d24-packet p24 "$work/d24-printer-packet.filter.prn"
raw_same raw-d48-shift  p48 "$work/d48-printer-shift.filter.prn"
finish

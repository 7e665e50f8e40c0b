#!/usr/bin/env bash
# What each driver's printer advertises over IPP (print_attributes.test),
# and the values ipptool cannot compare exactly, compared here as ipptool
# shows them: the resolutions in their order ({A, A, B}: PAPPL takes
# draft, normal and high from entries 0, 1 and 2), every media size and the
# custom range, and the offset ranges.
#
# usage: print_attributes.sh [print_common.sh arguments]
set -euo pipefail
source "$(dirname "$0")/print_common.sh"

# The named sizes and the custom range, in hundredths of a millimetre.
media_sizes='{x-dimension=21590 y-dimension=27940},{x-dimension=21590 y-dimension=35560},{x-dimension=21000 y-dimension=29700},{x-dimension=37782 y-dimension=27940},{x-dimension=21590 y-dimension=30480},{x-dimension=21590 y-dimension=33020},{x-dimension=7620-37782 y-dimension=7620-254000}'

# expect_shown DRIVER OUTPUT NAME VALUE: ipptool showed NAME with exactly VALUE.
expect_shown() {
  local driver=$1 output=$2 name=$3 value=$4 shown
  shown=$(sed -n "s/^ *$name ([^)]*) = //p" "$output")
  [ "$shown" = "$value" ] || fail "$driver: $name is '$shown', not '$value'"
}

# check_driver DRIVER A B [quality_command]: a printer of the driver
# advertises resolutions {A, A, B} (ipptool's spelling) with A the default,
# the media, formats and offsets, and the app's own attributes of its head.
check_driver() {
  local driver=$1 a=$2 b=$3 quality=${4:-}
  local output=$work/$driver.attributes
  local defines=(-d res_a="$a" -d res_b="$b")
  [ -z "$quality" ] || defines+=(-d quality_command=1)
  cases=$((cases + 1))
  app_add "p-$driver" "$driver" >/dev/null
  if ! ipptool -t "${defines[@]}" "$APP_URI/ipp/print/p-$driver" \
      "$(dirname "$0")/print_attributes.test" >"$output" 2>&1; then
    fail "$driver: print_attributes.test:"
    sed -n '/EXPECTED\|GOT/p' "$output" | head -20 >&2
  fi
  expect_shown "$driver" "$output" printer-resolution-supported "$a,$a,$b"
  expect_shown "$driver" "$output" media-size-supported "$media_sizes"
  local name
  for name in media-top-offset-supported media-left-offset-supported dmpr-vertical-offset-supported \
      dmpr-horizontal-offset-supported; do
    expect_shown "$driver" "$output" "$name" "-500-500"
  done
}

start_server
check_driver dmpr9 60dpi 120x60dpi
check_driver dmpr24 180dpi 360x180dpi quality_command
check_driver dmpr48 180dpi 360dpi quality_command
finish

#!/usr/bin/env bash
# PDF and PostScript sent straight to dmpr-app: Ghostscript renders them at
# the job's resolution and media, and the pages print exactly as the same
# document rasterized by hand and sent as PWG raster. A document Ghostscript
# cannot read ends the job aborted with nothing printed.
#   documents_test.sh --app PATH --preview PATH --sample FILE.ps --work DIR
set -euo pipefail

while [ $# -gt 0 ]; do
  case "$1" in
    --app) app=$2; shift 2 ;;
    --preview) preview=$2; shift 2 ;;
    --sample) sample=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
source "$(dirname "$0")/app_harness.sh"
require() { command -v "$1" >/dev/null || { echo "FAIL: $1 not found" >&2; exit 1; }; }
require gs; require ipptool; require ps2pdf

rm -rf "$work"; mkdir -p "$work"
trap app_stop EXIT
app_start --app "$app" --work "$work/server"
app_add forms dmpr24

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# expect_state JOB STATE: the job ended in STATE.
expect_state() {
  local job=$1 want=$2 got
  got=$(grep '^job-state=' <<<"$3" | cut -d= -f2)
  [ "$got" = "$want" ] || fail "$job ended $got, not $want: $3"
}

# The reference: the sample as a 180 dpi Letter PWG raster (the job's
# resolution at normal quality and the default media).
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pwgraster -r180 -dcupsColorSpace=18 -dcupsBitsPerColor=8 \
  -sPAPERSIZE=letter -sOutputFile="$work/sample.pwg" "$sample"
expect_state raster completed "$(app_print forms "$work/sample.pwg" image/pwg-raster raster)"

# PostScript as itself and as octet-stream (recognised by its first bytes).
for format in application/postscript application/octet-stream; do
  job=ps-${format##*/}
  expect_state "$job" completed "$(app_print forms "$sample" "$format" "$job")"
  cmp -s "$(app_output forms raster)" "$(app_output forms "$job")" || fail "$job differs from the raster's stream"
done

# PDF: printed and well formed.
ps2pdf "$sample" "$work/sample.pdf"
for format in application/pdf application/octet-stream; do
  job=pdf-${format##*/}
  expect_state "$job" completed "$(app_print forms "$work/sample.pdf" "$format" "$job")"
  "$preview" --check "$(app_output forms "$job")" || fail "$job is not a well-formed stream"
done

# A document Ghostscript cannot render: aborted, nothing printed.
printf '%%PDF-1.4\nnot a document\n' > "$work/broken.pdf"
expect_state broken aborted "$(app_print forms "$work/broken.pdf" application/pdf broken)"
out=$(app_output forms broken)
[ ! -s "$out" ] || fail "the broken document printed $(stat -c %s "$out") bytes"

# The app is still up and prints.
expect_state after completed "$(app_print forms "$work/sample.pwg" image/pwg-raster after)"

[ "$failures" -eq 0 ] && echo "PASS: documents" || exit 1

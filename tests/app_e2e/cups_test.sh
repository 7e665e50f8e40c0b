#!/usr/bin/env bash
# dmpr-app behind ordinary CUPS queues. A private scheduler on loopback has
# IPP Everywhere queues on the app's printers (lpadmin -m everywhere), and
# the sample goes in with lp at each print quality and on a custom size.
# CUPS sends this app PDF; a queue whose description takes raster only
# (the everywhere description without its PDF, JPEG and PNG lines) sends
# Apple raster. For each job the app's own job must complete, its stream
# must be well formed, print in the intended bit-image mode, and print dot
# for dot what CUPS sent: the same document through the queue's
# description with cupsfilter, as the raster itself or rendered from the
# PDF at the mode's resolution, thresholded and reduced by the test's own
# rule (dmpr-app-cups-dots), then held against the stream
# (dmpr-raster-check). Then the app refuses a device a CUPS queue drives,
# from every way a printer is added, and a loaded printer on such a device
# takes no jobs.
#   cups_test.sh --app PATH --preview PATH --dots PATH --raster-check PATH
#                --sample FILE.ps --work DIR
set -euo pipefail

while [ $# -gt 0 ]; do
  case "$1" in
    --app) app=$2 ;;
    --preview) preview=$2 ;;
    --dots) dots=$2 ;;
    --raster-check) raster_check=$2 ;;
    --sample) sample=$2 ;;
    --work) work=$2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
  shift 2
done
here=$(cd "$(dirname "$0")" && pwd)
source "$here/app_harness.sh"
source "$here/cups_scheduler.sh"
for tool in cupsd cups-config lpadmin lpstat lpoptions lp cupsfilter ipptool gs curl; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool not found" >&2; exit 1; }
done
[ "$(id -u)" -eq 0 ] || { echo "FAIL: the private scheduler runs as root" >&2; exit 1; }

rm -rf "$work"; mkdir -p "$work/ref"
trap 'app_stop || true; cups_stop' EXIT  # the scheduler stops even when the app never ran
trap 'exit 1' INT TERM HUP  # a killed test still stops its servers

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# The scheduler first: the app inherits CUPS_SERVER, so its device check
# asks this scheduler.
cups_start || { echo "FAIL: no scheduler" >&2; exit 1; }
app_start --app "$app" --work "$work/server"
app_add forms dmpr24

# lpadmin_quiet ARGS...: lpadmin, without its warnings that drivers and raw
# queues are deprecated.
lpadmin_quiet() {
  local out status=0
  out=$(lpadmin "$@" 2>&1) || status=$?
  [ -z "$out" ] || grep -v 'deprecated' <<<"$out" >&2 || true
  return "$status"
}

# queue_ready QUEUE: the scheduler serves the queue's description with its
# print qualities (lpadmin -m everywhere may finish it after it returns).
queue_ready() { lpoptions -p "$1" -l 2>/dev/null | grep -q '^cupsPrintQuality'; }

# add_queue QUEUE PRINTER [lpadmin model options]: a queue on an app printer,
# IPP Everywhere by default; waits until it is ready.
add_queue() {
  local queue=$1 printer=$2
  shift 2
  [ $# -gt 0 ] || set -- -m everywhere
  lpadmin_quiet -p "$queue" -E -v "$APP_URI/ipp/print/$printer" "$@" || return 1
  until queue_ready "$queue"; do
    kill -0 "$CUPS_PID" 2>/dev/null || return 1
    sleep 0.1
  done
}

add_queue invoices forms || { fail "lpadmin -m everywhere did not add the queue invoices"; exit 1; }
# The description CUPS keeps for a printer that takes raster only.
sed '/^\*cupsFilter2: "\(application\/vnd.cups-pdf\|image\/jpeg\|image\/png\) /d' \
  "$CUPS_WORK/root/ppd/invoices.ppd" >"$work/raster-only.ppd"
add_queue invoices-raster forms -P "$work/raster-only.ppd" || { fail "no raster-only queue"; exit 1; }
# Queues that point at the app are no device of the app's: a printer is
# still added while they exist.
app_add wide dmpr48 || fail "a printer could not be added while CUPS queues point at the app"
add_queue wide-forms wide || { fail "lpadmin -m everywhere did not add the queue wide-forms"; exit 1; }
app_add narrow dmpr9
add_queue narrow-forms narrow || { fail "lpadmin -m everywhere did not add the queue narrow-forms"; exit 1; }

# ---------------------------------------------------------------------------
# Jobs through CUPS.

# app_job PRINTER JOB: the app's CSV line for the job named JOB (name,
# state, format, reasons), or nothing before the app has it.
app_job() {
  ipptool -c "$APP_URI/ipp/print/$1" "$here/cups-app-jobs.test" 2>/dev/null | grep "^$2," || true
}

# wait_app_job PRINTER JOB CUPS-ID: waits until the app's job has ended and
# prints its line; fails when the CUPS job ended before the app had one.
wait_app_job() {
  local line
  while :; do
    line=$(app_job "$1" "$2")
    case $(cut -d, -f2 <<<"$line") in
      completed | aborted | canceled) echo "$line"; return 0 ;;
    esac
    if [ -z "$line" ] && [ -n "$(cups_job_state "$3")" ]; then return 1; fi
    sleep 0.1
  done
}

# wait_cups_job ID: waits until the CUPS job has ended; prints its state.
wait_cups_job() {
  until [ -n "$(cups_job_state "$1")" ]; do sleep 0.1; done
  cups_job_state "$1"
}

# make_reference NAME QUEUE OPTIONS MODE MEDIA: the dots the job should
# print, in $work/ref/NAME.ras. What CUPS sends, from cupsfilter with the
# queue's description: Apple raster for MEDIA "-", taken as it is; else
# PDF, rendered by Ghostscript at MODE (HxV dpi) on MEDIA (WxH points).
make_reference() {
  local name=$1 queue=$2 options=$3 mode=$4 media=$5 ref=$work/ref/$1 ppd
  ppd=$CUPS_WORK/root/ppd/$queue.ppd
  # shellcheck disable=SC2086  # OPTIONS are lp's words
  if [ "$media" = - ]; then
    cupsfilter -p "$ppd" -m image/urf $options "$sample" >"$ref.urf" 2>"$ref.log" || return 1
    "$dots" --mode "$mode" "$ref.urf" "$ref.ras" 2>>"$ref.log"
  else
    cupsfilter -p "$ppd" -m application/vnd.cups-pdf $options "$sample" >"$ref.pdf" 2>"$ref.log" || return 1
    gs -q -dSAFER -dBATCH -dNOPAUSE -dNOINTERPOLATE -sDEVICE=pwgraster -dcupsColorSpace=18 -dcupsBitsPerColor=8 \
      -r"$mode" -dDEVICEWIDTHPOINTS="${media%x*}" -dDEVICEHEIGHTPOINTS="${media#*x}" -dFIXEDMEDIA -dPDFFitPage \
      -sOutputFile="$ref.pwg" "$ref.pdf" >>"$ref.log" 2>&1 || return 1
    "$dots" --mode "$mode" "$ref.pwg" "$ref.ras" 2>>"$ref.log"
  fi
}

# print_case NAME QUEUE PRINTER OPTIONS FORMAT MODE DOTS MEDIA: prints the
# sample on QUEUE with the lp OPTIONS and checks the app's job and stream.
print_case() {
  local name=$1 queue=$2 printer=$3 options=$4 format=$5 mode=$6 pins=$7 media=$8
  local job id line cups_state stream summary state got_format reasons
  job=cups-$(tr -c 'a-zA-Z0-9\n' - <<<"$name")
  # shellcheck disable=SC2086  # OPTIONS are lp's words
  id=$(cups_submit "$queue" "$sample" -t "$job" $options) || { fail "$name: lp refused the job"; return; }
  line=$(wait_app_job "$printer" "$job" "$id") ||
    { fail "$name: CUPS job $id ended $(cups_job_state "$id") and the app never had it"; cups_log_tail >&2; return; }
  cups_state=$(wait_cups_job "$id")
  IFS=, read -r _ state got_format reasons <<<"$line"
  [ "$state" = completed ] || { fail "$name: the app's job ended $state ($reasons)"; return; }
  [ "$cups_state" = completed ] || fail "$name: the CUPS job ended $cups_state"
  [ "$got_format" = "$format" ] || fail "$name: CUPS sent $got_format, not $format"

  stream=$(app_output "$printer" "$job")
  "$preview" --check "$stream" || fail "$name: the stream is not well formed"
  # The bit-image modes the preview's parser found: one, the intended one.
  summary=$("$preview" -n "$stream" | sed -n 's/^page [0-9]* (from offset [0-9]*): [0-9]* passes in mode 0x[0-9a-f]* (\(.*\));.*/\1/p')
  [ "$summary" = "$mode dpi, $pins dots" ] || fail "$name: printed in mode '$summary', not '$mode dpi, $pins dots'"

  make_reference "$job" "$queue" "$options" "$mode" "$media" ||
    { fail "$name: no reference dots"; cat "$work/ref/$job.log" >&2; return; }
  "$raster_check" "$work/ref/$job.ras" "$stream" >/dev/null || fail "$name: the stream does not print what CUPS sent"
}

# One row per job: name | queue | app printer | lp options | the format
# CUPS must send | the mode the stream must print in (HxV dpi) | its dots
# per column | the media in points for a PDF (- for raster).
# CUPS's Draft and Normal are the 24-pin head's 180 dpi mode; High asks for
# 360 dpi: the app renders PDF at 360 x 180 and halves Apple raster's
# 360 x 360 down; the 48-dot head prints 360 dpi square, the 9-pin head 60 dpi
# and, for High, 120 x 60 dpi.
cases=(
  "Draft|invoices|forms|-o print-quality=3|application/pdf|180x180|24|612x792"
  "Normal|invoices|forms|-o print-quality=4|application/pdf|180x180|24|612x792"
  "High|invoices|forms|-o print-quality=5|application/pdf|360x180|24|612x792"
  "High by the description's own option|invoices|forms|-o cupsPrintQuality=High|application/pdf|360x180|24|612x792"
  "custom size 8.5 x 6 in|invoices|forms|-o PageSize=Custom.8.5x6in|application/pdf|180x180|24|612x432"
  "raster, Draft|invoices-raster|forms|-o print-quality=3|image/urf|180x180|24|-"
  "raster, High from 360 dpi square|invoices-raster|forms|-o print-quality=5|image/urf|360x180|24|-"
  "raster, custom size 8.5 x 6 in|invoices-raster|forms|-o PageSize=Custom.8.5x6in|image/urf|180x180|24|-"
  "48-dot head, High|wide-forms|wide|-o print-quality=5|application/pdf|360x360|48|612x792"
  "9-pin head, Normal|narrow-forms|narrow|-o print-quality=4|application/pdf|60x60|8|612x792"
  "9-pin head, High|narrow-forms|narrow|-o print-quality=5|application/pdf|120x60|8|612x792"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name queue printer options format mode pins media <<<"$row"
  print_case "$name" "$queue" "$printer" "$options" "$format" "$mode" "$pins" "$media"
done

# ---------------------------------------------------------------------------
# A device a CUPS queue drives is refused, with the queue named.

port=$CUPS_WORK/port.prn
: >"$port"
lpadmin_quiet -p lineprinter -E -v "file://$port" || fail "no CUPS queue on $port"
reason='driven by the CUPS queue lineprinter ('
web="http://127.0.0.1:$APP_PORT"

# The add sub-command fails and says why.
if app_cli add -d taken-cli -m dmpr24 -v "file://$port" >"$work/add.out" 2>&1; then
  fail "add took a device the CUPS queue drives"
fi
grep -qF "$reason" "$work/add.out" || fail "add gave no reason: $(cat "$work/add.out")"

# The Add Printer page shows the reason and adds nothing.
session=$(curl -s "$web/addprinter" | sed -n 's/.*name="session" value="\([^"]*\)".*/\1/p' | head -1)
status=$(curl -s -o "$work/add.html" -w '%{http_code}' \
  --data "session=$session&printer_name=taken-web&driver_name=dmpr24&device_uri=file://$port" "$web/addprinter")
[ "$status" = 200 ] || fail "the Add Printer page answered $status"
grep -qF "$reason" "$work/add.html" || fail "the Add Printer page gave no reason"

# Create-Printer from another client, past the add sub-command's check: the
# server refuses it and its log says why.
ipptool -t -d name=taken-ipp -d driver=dmpr24 -d device="file://$port" "$APP_URI/ipp/system" \
  "$here/cups-create-printer.test" >"$work/create.out" 2>&1 && fail "Create-Printer took a device the CUPS queue drives"
grep -qF "No printer added: The device file://$port is already $reason" "$APP_WORK/log" || fail "the server logged no reason for Create-Printer"

printers=$(app_cli printers)
for name in taken-cli taken-web taken-ipp; do
  ! grep -qx "$name" <<<"$printers" || fail "printer $name was added on the CUPS queue's device"
done

# ---------------------------------------------------------------------------
# At start-up: a loaded printer whose device a CUPS queue now drives takes no
# jobs in that run; once the queue is gone, the next start takes jobs again.

# accepting PRINTER: its printer-is-accepting-jobs.
accepting() {
  ipptool -c "$APP_URI/ipp/print/$1" "$here/cups-printer-accepting.test" 2>/dev/null | tail -n 1
}

app_stop
lpadmin_quiet -p forms-direct -E -v "file://$APP_WORK/out/forms" || fail "no CUPS queue on the forms printer's device"
app_start --app "$app" --work "$work/server"
[ "$(accepting forms)" = false ] || fail "forms takes jobs on the device of a CUPS queue"
[ "$(accepting wide)" = true ] || fail "wide, on a device of its own, takes no jobs"
grep -qF "Printer 'forms' takes no jobs: The device file://$APP_WORK/out/forms?ext=prn is already driven by the CUPS queue forms-direct (" "$APP_WORK/log" ||
  fail "the start logged no reason for forms"

app_stop
lpadmin -x forms-direct
app_start --app "$app" --work "$work/server"
[ "$(accepting forms)" = true ] || fail "forms takes no jobs once the CUPS queue is gone"

if [ "$failures" -ne 0 ]; then
  echo "$failures failures" >&2
  exit 1
fi
echo "PASS: cups"

#!/usr/bin/env bash
# Printers on a serial: device. A pseudo-terminal stands in for the serial
# printer (serial_pty_printer: the app opens its slave side as
# serial:/dev/pts/N): the stream arrives whole and byte for byte as a file:
# printer gets it, XON/XOFF holds the job and lets it go on, a printer that
# hangs up ends the job aborted, and a URI the scheme refuses prints nothing.
# Nothing here waits on a clock: the printer pauses on a byte count and
# reports what the port did, and the jobs are followed over IPP.
#   serial_test.sh --app PATH --printer PATH --page FILE.ps --work DIR
set -euo pipefail

while [ $# -gt 0 ]; do
  case "$1" in
    --app) app=$2; shift 2 ;;
    --printer) pty_printer=$2; shift 2 ;;
    --page) page=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
here=$(dirname "$0")
source "$here/app_harness.sh"
for tool in ipptool gs; do command -v "$tool" >/dev/null || { echo "FAIL: $tool not found" >&2; exit 1; }; done

rm -rf "$work"; mkdir -p "$work"
trap app_stop EXIT
# A printer that ended early makes a write to it fail, not end this script.
trap '' PIPE
app_start --app "$app" --work "$work/server"
app_add reference dmpr24

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# expect_state JOB STATE RESULT: the job ended in STATE (RESULT from app_print).
expect_state() {
  local got
  got=$(grep '^job-state=' <<<"$3" | cut -d= -f2)
  [ "$got" = "$2" ] || fail "$1 ended ${got:-nowhere}, not $2: $3"
}

# start_printer NAME QUERY [serial_pty_printer options]: a pseudo-terminal
# printer in the background, talked to through two FIFOs (PTY_IN, PTY_OUT),
# and an app printer NAME on its port with the URI query QUERY.
start_printer() {
  local name=$1 query=$2 word
  shift 2
  mkfifo "$work/$name.in" "$work/$name.out"
  "$pty_printer" --out "$work/$name.prn" "$@" <"$work/$name.in" >"$work/$name.out" &
  PTY_PID=$!
  exec {PTY_IN}>"$work/$name.in" {PTY_OUT}<"$work/$name.out"
  read -r word PTY_PORT <&"$PTY_OUT"
  [ "$word" = port ] || { fail "$name: the printer gave '$word'"; return 1; }
  app_add "$name" dmpr24 "serial:$PTY_PORT?$query"
}

# stop_printer: waits for the printer's end; a fault it found fails the test.
stop_printer() {
  exec {PTY_IN}>&- {PTY_OUT}<&-
  wait "$PTY_PID" || fail "the printer reported a fault"
}

# printer_says WORD: the printer's next line is WORD NUMBER; prints NUMBER.
printer_says() {
  local word number
  read -r word number <&"$PTY_OUT" || { fail "the printer ended before '$1'"; return 1; }
  [ "$word" = "$1" ] || { fail "the printer said '$word $number', not '$1'"; return 1; }
  echo "$number"
}

# finish_printer: the printer reads what is left and writes its file.
finish_printer() {
  echo finish >&"$PTY_IN" 2>/dev/null || true
  printer_says received >/dev/null || true
  stop_printer
}

# The reference: the page printed to a file: printer.
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pwgraster -r180 -dcupsColorSpace=18 -dcupsBitsPerColor=8 \
  -sPAPERSIZE=letter -sOutputFile="$work/page.pwg" "$page"
expect_state reference completed "$(app_print reference "$work/page.pwg" image/pwg-raster reference)"
reference=$(app_output reference reference)
# The data holds the flow-control bytes themselves, so the cases below show
# they go to the printer as data.
od -An -v -tx1 "$reference" >"$work/reference.hex"
for byte in 11 13; do
  grep -qw "$byte" "$work/reference.hex" || fail "the reference stream holds no 0x$byte byte"
done

# A serial printer gets the stream byte for byte as the file: printer did.
start_printer whole "baud=19200&flow=xonxoff"
expect_state whole completed "$(app_print whole "$work/page.pwg" image/pwg-raster whole)"
finish_printer
cmp "$reference" "$work/whole.prn" || fail "the serial stream differs from the file: stream"

# XOFF after 64 KiB holds the job: once the port has stopped, the job is
# still printing over IPP and the printer got no more than the
# pseudo-terminal held (serial_pty_printer checks the bound); after XON the
# rest arrives whole and in order and the job completes.
start_printer paused "baud=19200&flow=xonxoff" --pause-after 65536
app_print paused "$work/page.pwg" image/pwg-raster paused >"$work/paused.result" &
print_pid=$!
if printer_says paused >/dev/null; then
  ipptool -t "$APP_URI/ipp/print/paused" "$here/serial-processing.test" >"$work/paused-ipp.out" 2>&1 ||
    fail "the paused job is not printing: $(cat "$work/paused-ipp.out")"
  echo resume >&"$PTY_IN" 2>/dev/null || true
  printer_says resumed >/dev/null || true
fi
wait "$print_pid"
expect_state paused completed "$(cat "$work/paused.result")"
finish_printer
cmp "$reference" "$work/paused.prn" || fail "the stream held by XOFF differs from the file: stream"

# A printer that hangs up after 64 KiB (the master side closes) ends the
# job aborted, not completed.
start_printer hangup "baud=19200&flow=xonxoff" --hang-up-after 65536
expect_state hangup aborted "$(app_print hangup "$work/page.pwg" image/pwg-raster hangup)"
printer_says hung-up >/dev/null || true
stop_printer

# The app is still up and prints to a serial printer.
start_printer after "baud=115200&bits=8&parity=none&stop=1&flow=xonxoff"
expect_state after completed "$(app_print after "$work/page.pwg" image/pwg-raster after)"
finish_printer
cmp "$reference" "$work/after.prn" || fail "the stream after a hang-up differs from the file: stream"

# A URI the scheme would refuse (a baud rate it does not set) adds no
# printer: the add sub-command says why, and the printer is not there.
mkfifo "$work/refused.in" "$work/refused.out"
"$pty_printer" --out "$work/refused.prn" <"$work/refused.in" >"$work/refused.out" &
PTY_PID=$!
exec {PTY_IN}>"$work/refused.in" {PTY_OUT}<"$work/refused.out"
read -r _ PTY_PORT <&"$PTY_OUT"
if app_cli add -d refused -m dmpr24 -v "serial:$PTY_PORT?baud=12345&flow=xonxoff" 2>"$work/refused-add.err"; then
  fail "a printer was added on a URI with baud=12345"
fi
grep -q "has baud=12345, not a rate the app sets" "$work/refused-add.err" ||
  fail "the add sub-command does not say why: $(cat "$work/refused-add.err")"
! app_cli printers | grep -qx refused || fail "the refused printer is listed"
finish_printer
app_stop
[ ! -s "$work/refused.prn" ] || fail "a refused URI sent $(stat -c %s "$work/refused.prn") bytes to the port"

[ "$failures" -eq 0 ] && echo "PASS: serial" || exit 1

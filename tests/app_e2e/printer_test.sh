#!/usr/bin/env bash
# The app's own parts around the printers: the sub-commands that PAPPL's
# main loop would answer with a DNS-SD lookup (which aborts the program
# without an Avahi daemon), the web pages (PAPPL 1.3.1 crashed on every page
# without a footer), the Add Printer page's checks, and Identify-Printer.
#   printer_test.sh --app PATH --work DIR
set -euo pipefail

while [ $# -gt 0 ]; do
  case "$1" in
    --app) app=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
source "$(dirname "$0")/app_harness.sh"
app_require ipptool curl

rm -rf "$work"; mkdir -p "$work"
trap app_stop EXIT
app_start --app "$app" --work "$work/server"
app_add forms dmpr24

web="http://127.0.0.1:$APP_PORT"

# devices and drivers answer without DNS-SD.
app_cli devices >"$work/devices.txt" || fail "devices failed"
app_cli drivers >"$work/drivers.txt" || fail "drivers failed"
for driver in dmpr9 dmpr24 dmpr48; do
  grep -q "^$driver " "$work/drivers.txt" || fail "drivers does not list $driver"
done

# Every page of the web interface answers 200, and the server stays up.
for page in / /addprinter /forms /forms/printing /forms/media /forms/delete /forms/jobs; do
  status=$(curl -s -o "$work/page.html" -w '%{http_code}' "$web$page" || true)
  [ "$status" = 200 ] || fail "page $page answered $status"
done
kill -0 "$APP_PID" || fail "the server died on a web page"

# session_of PAGE: the form token the page hands out.
session_of() { curl -s "$web$1" | sed -n 's/.*name="session" value="\([^"]*\)".*/\1/p' | head -1; }

# add_form FIELDS: posts the Add Printer form; prints the HTTP status and
# where it redirects to.
add_form() { curl -s -o "$work/add.html" -w '%{http_code} %{redirect_url}' --data "$1" "$web/addprinter"; }

# A good form adds the printer and leads to its page.
session=$(session_of /addprinter)
result=$(add_form "session=$session&printer_name=labels&driver_name=dmpr9&device_uri=file://$work/server/out%3Fext=prn")
[[ "$result" == "302 $web/labels" ]] || fail "the Add Printer form gave $result"

# Refused: no session token, a name with a slash, an unknown driver, a
# device the app cannot open, a serial: URI with a baud rate the port does
# not set. None adds a printer.
declare -A refused=(
  [no-session]="printer_name=nosession&driver_name=dmpr9&device_uri=file:///dev/null"
  [bad-name]="session=SESSION&printer_name=a/b&driver_name=dmpr9&device_uri=file:///dev/null"
  [bad-driver]="session=SESSION&printer_name=baddriver&driver_name=other&device_uri=file:///dev/null"
  [bad-device]="session=SESSION&printer_name=baddevice&driver_name=dmpr9&device_uri=nosuch://x"
  [bad-serial]="session=SESSION&printer_name=badserial&driver_name=dmpr9&device_uri=serial:/dev/null%3Fbaud=12345"
)
for case in "${!refused[@]}"; do
  session=$(session_of /addprinter)
  result=$(add_form "${refused[$case]//SESSION/$session}")
  [[ "$result" == "200 " ]] || fail "$case: the form gave $result"
  grep -q 'class="banner"' "$work/add.html" || fail "$case: no reason shown"
  [ "$case" != bad-serial ] || grep -q 'has baud=12345, not a rate the app sets' "$work/add.html" ||
    fail "bad-serial: the page does not say what is wrong with the URI"
done
printers=$(app_cli printers)
grep -qw labels <<<"$printers" || fail "printers does not list the added printer: $printers"
for name in nosession a baddriver baddevice badserial; do
  ! grep -qw "$name" <<<"$printers" || fail "a refused form added printer $name"
done

# Identify-Printer sounds the bell: one BEL byte to the device.
mkdir -p "$work/bell" && : >"$work/bell/bell.prn"  # a regular file: appended to
app_add bell dmpr24 "file://$work/bell/bell.prn"
ipptool -t "$APP_URI/ipp/print/bell" "$(dirname "$0")/identify-printer.test" >"$work/identify.out" 2>&1 ||
  fail "Identify-Printer: $(cat "$work/identify.out")"
[ "$(od -An -tx1 "$work/bell/bell.prn" | tr -d ' \n')" = 07 ] || fail "Identify-Printer wrote $(od -An -tx1 "$work/bell/bell.prn")"

app_test_result printer

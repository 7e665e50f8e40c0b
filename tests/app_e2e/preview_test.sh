#!/usr/bin/env bash
# The Preview page: every job's printer stream is kept as the device takes
# it, and its pages come back as PNGs whose black pixels are the printed
# raster's dots, with red guides where the form's offsets put the print.
# Bad query values are refused and the server stays up; the copies go
# beyond the newest 10, with their printer and with the server.
#   preview_test.sh --app PATH --check PATH --work DIR
set -euo pipefail

while [ $# -gt 0 ]; do
  case "$1" in
    --app) app=$2; shift 2 ;;
    --check) check=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
  esac
done
here=$(cd "$(dirname "$0")" && pwd)
source "$here/app_harness.sh"
for tool in ipptool curl; do command -v "$tool" >/dev/null || { echo "FAIL: $tool not found" >&2; exit 1; }; done

rm -rf "$work"; mkdir -p "$work"
trap app_stop EXIT
app_start --app "$app" --work "$work/server"
app_add forms dmpr24
spool=$work/server/spool
web="http://127.0.0.1:$APP_PORT"

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

# get PATH [FILE]: GETs a page; prints the HTTP status.
get() { curl -s -o "${2:-/dev/null}" -w '%{http_code}' --path-as-is "$web$1" || true; }

# expect_completed JOB RESULT: the job ended completed.
expect_completed() { grep -q '^job-state=completed' <<<"$2" || fail "$1 did not complete: $2"; }

# compare JOB PNG: the PNG's dots against the test raster; sets shift_x,
# shift_y (where raster (0, 0) landed), guide_x, guide_y, and fails unless
# the PNG is the whole Letter sheet at the raster's 180 dpi.
compare() {
  local out
  if ! out=$("$check" compare "$work/page.pwg" "$2" 2>"$work/compare-$1.err"); then
    fail "$1: the preview's dots are not the raster's: $(head -5 "$work/compare-$1.err")"
  fi
  local size
  read -r _ shift_x shift_y _ guide_x guide_y _ size <<<"$out"
  [ "$size" = "1530 1980" ] || fail "$1: the PNG is $size pixels, not the 8.5 x 11 in sheet at 180 dpi (1530 1980)"
}

"$check" raster "$work/page.pwg"

# A raster job: its stream is kept, byte for byte what the printer got.
expect_completed plain "$(app_print forms "$work/page.pwg" image/pwg-raster plain)"
cmp -s "$spool/stream-1-1.prn" "$(app_output forms plain)" || fail "the kept stream of job 1 is not what the printer got"

# The printer's pages link to the Preview page.
[ "$(get /forms "$work/printer.html")" = 200 ] || fail "the printer page failed"
grep -q 'href="/forms/preview"' "$work/printer.html" || fail "the printer page has no link to the preview"

# The Preview page lists the job and shows its page.
[ "$(get /forms/preview "$work/preview.html")" = 200 ] || fail "the preview page failed"
grep -q '<td>1</td><td>plain</td><td>completed</td>' "$work/preview.html" || fail "the preview page does not list job 1"
grep -q '<img src="/forms/preview.png?job=1&amp;page=1"' "$work/preview.html" || fail "the preview page has no image of job 1"
! grep -q 'page=2' "$work/preview.html" || fail "the preview page shows a second page of a one-page job"

# The PNG: the raster's dots exactly, the guides crossing at the print's
# corner (the offsets are those it was printed with). The raster is the
# whole sheet, whose margins (1/4 in and 1/6 in: 45 and 30 pixels at 180
# dpi) are not printed: the print's corner is raster pixel (45, 30).
margin_x=45 margin_y=30
[ "$(get "/forms/preview.png?job=1&page=1" "$work/plain.png")" = 200 ] || fail "the PNG of job 1 failed"
compare plain "$work/plain.png"
plain_x=$shift_x plain_y=$shift_y
[ "$guide_x $guide_y" = "$((shift_x + margin_x)) $((shift_y + margin_y))" ] ||
  fail "the guides ($guide_x, $guide_y) do not cross at the print's corner ($((shift_x + margin_x)), $((shift_y + margin_y)))"

# Offsets of 1 mm right and 2 mm down (7 and 14 dots at 180 dpi): a job
# printed now lands that far from the first; the first job's dots stay
# where they were and its guides move with the offsets.
ipptool -t -d top=200 -d left=100 "$APP_URI/ipp/print/forms" "$here/set-offsets.test" >"$work/offsets.out" 2>&1 ||
  fail "Set-Printer-Attributes: $(cat "$work/offsets.out")"
expect_completed shifted "$(app_print forms "$work/page.pwg" image/pwg-raster shifted)"
[ "$(get "/forms/preview.png?job=2&page=1" "$work/shifted.png")" = 200 ] || fail "the PNG of job 2 failed"
compare shifted "$work/shifted.png"
[ "$((shift_x - plain_x)) $((shift_y - plain_y))" = "7 14" ] ||
  fail "the offset job moved by ($((shift_x - plain_x)), $((shift_y - plain_y))), not (7, 14)"
[ "$guide_x $guide_y" = "$((shift_x + margin_x)) $((shift_y + margin_y))" ] ||
  fail "job 2: the guides ($guide_x, $guide_y) are not at the print's corner"
get "/forms/preview.png?job=1&page=1" "$work/plain-again.png" >/dev/null
compare plain-again "$work/plain-again.png"
[ "$shift_x $shift_y" = "$plain_x $plain_y" ] || fail "job 1's dots moved with the offsets"
[ "$guide_x $guide_y" = "$((plain_x + margin_x + 7)) $((plain_y + margin_y + 14))" ] || fail "job 1's guides ($guide_x, $guide_y) did not move with the offsets"
get "/forms/preview?job=1" "$work/preview1.html" >/dev/null
grep -q '2.00 mm down, 1.00 mm right' "$work/preview1.html" || fail "the page does not give the form's offsets"
grep -q 'job=2">Show' "$work/preview1.html" || fail "job 1's page offers no link to job 2"

# A raw job (job 1's stream sent again): kept as sent.
cp "$spool/stream-1-1.prn" "$work/stream.prn"
expect_completed raw "$(app_print forms "$work/stream.prn" application/vnd.dmpr-stream raw)"
cmp -s "$spool/stream-1-3.prn" "$work/stream.prn" || fail "the raw job's kept stream is not the stream sent"

# Refused queries: the status for each, and the server stays up.
declare -A refused=(
  ["/forms/preview?job=abc"]=400
  ["/forms/preview?job=999999"]=404
  ["/forms/preview?job=-1"]=400
  ["/forms/preview?job=01"]=400
  ["/forms/preview?job="]=400
  ["/forms/preview?job=1234567890123"]=400
  ["/forms/preview?job=../../etc/passwd"]=400
  ["/forms/preview?file=stream-1-1.prn"]=400
  ["/forms/preview.png?job=1"]=400
  ["/forms/preview.png?page=1"]=400
  ["/forms/preview.png?job=abc&page=1"]=400
  ["/forms/preview.png?job=999999&page=1"]=404
  ["/forms/preview.png?job=1&page=0"]=400
  ["/forms/preview.png?job=1&page=9999"]=404
  ["/forms/preview.png?job=1&page=1.5"]=400
  ["/forms/preview.png?job=%2e%2e%2fstream-1-1&page=1"]=400
  ["/forms/preview.png?job=1&page=1&x=1"]=400
  ["/forms/preview/../../etc/passwd"]=404
  ["/nosuch/preview"]=404
)
for query in "${!refused[@]}"; do
  status=$(get "$query")
  [ "$status" = "${refused[$query]}" ] || fail "$query answered $status, not ${refused[$query]}"
done
status=$(curl -s -o /dev/null -w '%{http_code}' --data 'job=1' "$web/forms/preview" || true)
[ "$status" = 405 ] || fail "a POST to the preview answered $status, not 405"
kill -0 "$APP_PID" || fail "the server died on a bad query"

# Beyond the newest 10 a printer's copies go: twelve more raw jobs (15 in
# all) leave jobs 6 to 15, and the page and the PNG of job 5 are gone.
for n in $(seq 4 15); do
  expect_completed "raw$n" "$(app_print forms "$work/stream.prn" application/vnd.dmpr-stream "raw$n")"
done
kept=$(cd "$spool" && ls stream-1-*.prn | sed 's/stream-1-\(.*\)\.prn/\1/' | sort -n | tr '\n' ' ')
[ "$kept" = "6 7 8 9 10 11 12 13 14 15 " ] || fail "kept after 15 jobs: $kept"
[ "$(get "/forms/preview?job=5")" = 404 ] || fail "the page of dropped job 5 is still there"
[ "$(get "/forms/preview.png?job=5&page=1")" = 404 ] || fail "the PNG of dropped job 5 is still there"
get /forms/preview "$work/latest.html" >/dev/null
grep -q '<img src="/forms/preview.png?job=15&amp;page=1"' "$work/latest.html" || fail "the page does not show the newest job by default"
rows=$(grep -o '<tr><td>[0-9]*</td>' "$work/latest.html" | tr -dc '0-9\n' | tr '\n' ' ')
[ "$rows" = "15 14 13 12 11 10 9 8 7 6 " ] || fail "the page lists jobs $rows"

# A job's name is shown as text, never as markup.
expect_completed markup "$(app_print forms "$work/stream.prn" application/vnd.dmpr-stream '<b>&amp;')"
get /forms/preview "$work/markup.html" >/dev/null
# (PAPPL's escaping leaves '>' as it is: harmless without a '<'.)
grep -q '<td>&lt;b>&amp;amp;</td>' "$work/markup.html" && ! grep -q '<b>' "$work/markup.html" ||
  fail "the job's name is not escaped"

# A deleted printer's copies go with it, and so do its pages.
app_add other dmpr24
other_id=2  # the server's second printer
expect_completed other "$(app_print other "$work/stream.prn" application/vnd.dmpr-stream other)"
[ -f "$spool/stream-$other_id-1.prn" ] || fail "the second printer's job has no kept stream"
ipptool -t -d id="$other_id" "$APP_URI/ipp/system" "$here/delete-printer.test" >"$work/delete.out" 2>&1 ||
  fail "the second printer could not be deleted: $(cat "$work/delete.out")"
[ ! -e "$spool/stream-$other_id-1.prn" ] || fail "the deleted printer's kept stream is still there"
[ "$(get /other/preview)" = 404 ] || fail "the deleted printer's preview page still answers"

# A server started again has forgotten its jobs, and so the copies; the
# loaded printer has its Preview page and keeps new jobs.
app_stop
ls "$spool"/stream-*.prn >/dev/null 2>&1 && fail "copies are left after the server stopped: $(ls "$spool")"
app_start --app "$app" --work "$work/server"
web="http://127.0.0.1:$APP_PORT"
[ "$(get /forms "$work/printer2.html")" = 200 ] || fail "the loaded printer's page failed"
grep -q 'href="/forms/preview"' "$work/printer2.html" || fail "the loaded printer has no link to the preview"
[ "$(get /forms/preview "$work/empty.html")" = 200 ] || fail "the loaded printer's preview page failed"
grep -q 'No job to show' "$work/empty.html" || fail "the loaded printer's preview lists jobs it forgot"
expect_completed again "$(app_print forms "$work/page.pwg" image/pwg-raster again)"
get /forms/preview "$work/again.html" >/dev/null
png=$(grep -o '<img src="/forms/preview.png?job=[0-9]*&amp;page=1"' "$work/again.html" | sed 's/.*src="\([^"]*\)"/\1/; s/&amp;/\&/')
[ -n "$png" ] && [ "$(get "$png" "$work/again.png")" = 200 ] || fail "the PNG of the new job failed ($png)"
compare again "$work/again.png"

[ "$failures" -eq 0 ] && echo "PASS: preview" || exit 1

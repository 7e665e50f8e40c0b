# What the app's fault tests share, on top of app_harness.sh: the command
# line every fault test takes, jobs with attributes of the test's choosing,
# and the checks that a job ended as it should and that the app is still
# up. Sourced by the faults_*_test.sh scripts.
#
# Command line: --app DMPR-APP --work DIR --tools DIR (the fault tests'
# programs) --preview DMPR-PREVIEW --raster-check DMPR-RASTER-CHECK
# --ipptool IPPTOOL --gs GS [--valgrind VALGRIND]

FAULTS_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=app_harness.sh
source "$FAULTS_DIR/app_harness.sh"

# fail MESSAGE...: ends the test.
fail() {
  echo "FAIL: $*" >&2
  if [ -n "${APP_WORK:-}" ] && [ -f "$APP_WORK/log" ]; then
    echo "--- last lines of the server's log:" >&2
    tail -25 "$APP_WORK/log" >&2
  fi
  exit 1
}

# faults_arguments "$@": reads the command line into FAULTS_* variables and
# puts ipptool on the PATH (the harness calls it by name).
faults_arguments() {
  FAULTS_VALGRIND=
  while [ $# -gt 0 ]; do
    case "$1" in
      --app) FAULTS_APP=$2 ;;
      --work) FAULTS_WORK=$2 ;;
      --tools) FAULTS_TOOLS=$2 ;;
      --preview) FAULTS_PREVIEW=$2 ;;
      --raster-check) FAULTS_RASTER_CHECK=$2 ;;
      --ipptool) PATH=$(dirname "$2"):$PATH ;;
      --gs) FAULTS_GS=$2 ;;
      --valgrind) FAULTS_VALGRIND=$2 ;;
      *) echo "unknown argument $1" >&2; exit 2 ;;
    esac
    shift 2
  done
  rm -rf "$FAULTS_WORK"
  mkdir -p "$FAULTS_WORK/files" "$FAULTS_WORK/tests"
  trap 'faults_stop' EXIT
}

# faults_stop: stops the server and keeps its exit status in
# FAULTS_SERVER_STATUS.
faults_stop() {
  [ -n "${APP_PID:-}" ] || return 0
  app_stop
  FAULTS_SERVER_STATUS=$APP_SERVER_STATUS
}

# expect_clean_stop: stops the server, which must end with status 0 (in the
# sanitizer build, also without a sanitizer's error; the harness leaves the
# leak check to the valgrind test, PAPPL losing memory of its own).
expect_clean_stop() {
  faults_stop
  [ "$FAULTS_SERVER_STATUS" = 0 ] ||
    fail "the server ended with status $FAULTS_SERVER_STATUS: $(tail -30 "$APP_WORK/server.out")"
}

# faults_start: a fresh server in the work folder (under valgrind when the
# test was given one).
faults_start() {
  if [ -n "$FAULTS_VALGRIND" ]; then
    # Memory errors, and memory the app loses for good (PAPPL's own losses
    # at the program's end are suppressed), fail the test.
    app_start_valgrind "$FAULTS_VALGRIND" --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
      --suppressions="$FAULTS_DIR/faults_valgrind.supp" --num-callers=30 --log-file="$FAULTS_WORK/valgrind.log" \
      -- --app "$FAULTS_APP" --work "$FAULTS_WORK/server" "$@"
  else
    app_start --app "$FAULTS_APP" --work "$FAULTS_WORK/server" "$@" && app_wait_control_socket
  fi
}

# page FILE ARGUMENTS...: a gray page of dmpr-faults-pages (see its usage).
page() {
  local file=$1
  shift
  "$FAULTS_TOOLS/dmpr-faults-pages" --pwg "$file" "$@" || fail "dmpr-faults-pages $*"
}

# ghostscript_page FILE GS-ARGUMENTS...: a PWG raster of a small PostScript
# page (a bar and a box) made by Ghostscript.
ghostscript_page() {
  local file=$1
  shift
  printf '%s\n' '%!' '36 36 144 18 rectfill' '72 90 moveto 180 180 lineto 4 setlinewidth stroke' 'showpage' \
    >"$FAULTS_WORK/files/drawing.ps"
  "$FAULTS_GS" -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pwgraster -dDEVICEWIDTHPOINTS=216 -dDEVICEHEIGHTPOINTS=216 \
    -dFIXEDMEDIA "$@" -sOutputFile="$file" "$FAULTS_WORK/files/drawing.ps" >/dev/null 2>&1 ||
    fail "Ghostscript did not write $file"
}

# job_test NAME ATTR-LINE...: an ipptool file that prints one document with
# the given job attributes (ipptool ATTR lines, job-attributes-tag group)
# and waits for the job's end. A Print-Job that the server refuses ends the
# file: the second test is then skipped.
job_test() {
  local name=$1
  shift
  local file="$FAULTS_WORK/tests/$name.test"
  {
    echo '{ NAME "Print-Job" OPERATION Print-Job'
    echo '  GROUP operation-attributes-tag'
    echo '  ATTR charset attributes-charset utf-8 ATTR naturalLanguage attributes-natural-language en'
    echo '  ATTR uri printer-uri $uri ATTR name requesting-user-name $user'
    echo '  ATTR mimeMediaType document-format $format ATTR name job-name $name'
    echo '  GROUP job-attributes-tag'
    printf '  %s\n' "$@"
    echo '  FILE $file'
    echo '  STATUS successful-ok STATUS successful-ok-ignored-or-substituted-attributes'
    echo '  EXPECT job-id OF-TYPE integer }'
    echo '{ NAME "Wait for the job" SKIP-IF-NOT-DEFINED job-id OPERATION Get-Job-Attributes'
    echo '  GROUP operation-attributes-tag'
    echo '  ATTR charset attributes-charset utf-8 ATTR naturalLanguage attributes-natural-language en'
    echo '  ATTR uri printer-uri $uri ATTR integer job-id $job-id'
    echo '  ATTR keyword requested-attributes job-state,job-state-reasons,job-state-message,job-impressions-completed'
    echo '  STATUS successful-ok'
    echo '  EXPECT job-state WITH-VALUE >6 REPEAT-NO-MATCH'
    echo '  DISPLAY job-state DISPLAY job-state-reasons DISPLAY job-state-message DISPLAY job-impressions-completed }'
  } >"$file"
  echo "$file"
}

# print_job PRINTER FILE FORMAT JOB [--length] [ATTR-LINE...]: prints the
# file and waits for the job's end. Prints the job's end as lines
# job-state=..., job-state-reasons=..., job-state-message=...,
# job-impressions-completed=...; or, when the server refused the job,
# refused=STATUS. --length sends the document with a Content-Length (not
# chunked): PAPPL 1.3.1 waits its 60 s timeout for more of a chunked raster
# that ends inside a page.
print_job() {
  local printer=$1 file=$2 format=$3 job=$4
  shift 4
  local transfer=()
  if [ "${1:-}" = --length ]; then transfer=(-L); shift; fi
  local test_file out="$APP_WORK/ipptool-$job.out"
  test_file=$(job_test "$job" "$@")
  ipptool -c -t "${transfer[@]}" -d file="$file" -d format="$format" -d name="$job" \
    "$APP_URI/ipp/print/$printer" "$test_file" >"$out" 2>&1 || true
  if grep -q 'job-state (' "$out"; then
    sed -n 's/^ *\(job-state\|job-state-reasons\|job-state-message\|job-impressions-completed\) ([^)]*) = \(.*\)$/\1=\2/p' "$out"
  else
    echo "refused=$(sed -n 's/.*EXPECTED: STATUS .*(got \(.*\)).*/\1/p; s/^ *status-code = \([^ ]*\).*/\1/p' "$out" | head -1)"
  fi
}

# field RESULT NAME: one value of print_job's lines (ipptool shows each
# look at the job while it waits: the last is the job's end).
field() { sed -n "s/^$2=//p" <<<"$1" | tail -1; }

# expect_state RESULT STATE JOB: the job ended in STATE.
expect_state() {
  [ "$(field "$1" job-state)" = "$2" ] || fail "job $3 should have ended $2:"$'\n'"$1"
}

# expect_refused RESULT PATTERN JOB: the job was aborted with a reason (a
# job-state-message and reasons matching PATTERN, an extended regular
# expression), or refused by the server itself.
expect_refused() {
  local result=$1 pattern=$2 job=$3
  if [ -n "$(field "$result" refused)" ]; then return 0; fi
  expect_state "$result" aborted "$job"
  [ -n "$(field "$result" job-state-message)" ] || fail "job $job was aborted without a message"
  grep -Eq "$pattern" <<<"$result" || fail "job $job was aborted, but not for /$pattern/:"$'\n'"$result"
}

# expect_nothing_printed PRINTER JOB: the printer got no byte of the job.
expect_nothing_printed() {
  local output
  output=$(app_output "$1" "$2")
  [ ! -s "$output" ] || fail "job $2 sent $(stat -c %s "$output") bytes to the printer; it should send none"
}

# expect_well_formed FILE: dmpr-preview's strict check passes, without an
# error of the printer's model (dots below the page length, ...).
expect_well_formed() {
  local report=$FAULTS_WORK/check.out
  "$FAULTS_PREVIEW" --check "$1" >"$report" 2>&1 || fail "$1 is not a well-formed stream: $(cat "$report")"
}

# expect_dots RASTER STREAM [COLUMNS LINES]: the stream prints the 1-bit
# raster dot for dot, moved by the given shift.
expect_dots() {
  local shift=()
  [ $# -lt 4 ] || shift=(--shift "$3" "$4")
  local report=$FAULTS_WORK/dots.out
  "$FAULTS_RASTER_CHECK" "${shift[@]}" "$1" "$2" >"$report" 2>&1 || fail "$(cat "$report")"
}

# items STREAM: the stream's commands, one a line (dmpr-faults-items).
items() { "$FAULTS_TOOLS/dmpr-faults-items" "$1" || true; }

# expect_cancel_tail STREAM: the stream ends as a cancelled job does: the
# parser sees the whole tail, and the last bytes are 16 zeros (after any
# zeros a begun bit image was owed), FF, ESC @, CR.
expect_cancel_tail() {
  local stream=$1
  items "$stream" | tail -1 | grep -q 'well-formed cancelled' || fail "$stream does not end with a cancellation tail"
  [ "$(tail -c 20 "$stream" | od -An -tx1 | tr -d ' \n')" = "00000000000000000000000000000000""0c1b400d" ] ||
    fail "$stream does not end with 16 zeros, FF, ESC @, CR: $(tail -c 20 "$stream" | od -An -tx1)"
}

# GOOD_PAGE, GOOD_REFERENCE: a small page that prints on every head.
good_page() {
  GOOD_PAGE=$FAULTS_WORK/files/good.pwg
  GOOD_REFERENCE=$FAULTS_WORK/files/good.ras
  [ -f "$GOOD_PAGE" ] || page "$GOOD_PAGE" --size 120x72 --dpi 60x60 --reference "$GOOD_REFERENCE" --seed 9
}

# expect_printer_answers PRINTER: Get-Printer-Attributes answers for it.
expect_printer_answers() {
  ipptool -t -d printer="$1" "$APP_URI/ipp/print/$1" "$FAULTS_DIR/faults_printer_up.test" \
    >"$APP_WORK/printer-up.out" 2>&1 || fail "the server does not answer for $1: $(cat "$APP_WORK/printer-up.out")"
}

# expect_app_up PRINTER: the server answers Get-Printer-Attributes for the
# printer, and a good job prints on it: completed, one impression, well
# formed, dot for dot.
GOOD_JOBS=0
expect_app_up() {
  local printer=$1
  expect_printer_answers "$printer"
  good_page
  GOOD_JOBS=$((GOOD_JOBS + 1))
  local job=good-$printer-$GOOD_JOBS result
  result=$(print_job "$printer" "$GOOD_PAGE" image/pwg-raster "$job")
  expect_state "$result" completed "$job"
  [ "$(field "$result" job-impressions-completed)" = 1 ] || fail "job $job: one page, but:"$'\n'"$result"
  expect_well_formed "$(app_output "$printer" "$job")"
  expect_dots "$GOOD_REFERENCE" "$(app_output "$printer" "$job")"
}

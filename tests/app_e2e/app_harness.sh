# A dmpr-app server of a test's own, and the commands to drive it. Sourced
# by the app's end-to-end tests:
#
#   source app_harness.sh
#   app_start --app PATH --work DIR      # starts a server on 127.0.0.1
#   app_add NAME DRIVER                  # a printer writing DIR/out/NAME/JOB.prn
#   app_print NAME FILE FORMAT JOB [ipptool -d NAME=VALUE ...]
#   app_stop
#
# Every server has its own port, spool, state file, log and program name
# (PAPPL keeps a root server's control socket and default state under the
# program's name), so tests run side by side. Nothing here waits on a
# clock: readiness is the port accepting a connection, a job's end is its
# state over IPP.

APP_HARNESS_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# In the sanitizer build the app runs without LeakSanitizer: PAPPL 1.3.1's
# main loop never frees its option list, its footer copy or its client
# sub-commands' connection, so every server and sub-command would end
# "leaking". Buffer overruns and use after free still abort the app (and
# so fail the job under test); the valgrind test checks the app's leaks.
APP_ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# A test script's failures: fail MESSAGE reports one and goes on;
# app_test_result NAME ends the script, passed or failed.
APP_FAILURES=0
fail() { echo "FAIL: $*" >&2; APP_FAILURES=$((APP_FAILURES + 1)); }
app_test_result() { if [ "$APP_FAILURES" -eq 0 ]; then echo "PASS: $1"; else exit 1; fi; }

# app_require NAME...: stops the script when a program is missing.
app_require() {
  local tool
  for tool in "$@"; do command -v "$tool" >/dev/null || { echo "FAIL: $tool not found" >&2; exit 1; }; done
}

# app_start --app PATH --work DIR [--state FILE] [-o NAME=VALUE ...]
app_start() {
  APP_PROGRAM= APP_WORK= APP_STATE= 
  local extra=()
  while [ $# -gt 0 ]; do
    case "$1" in
      --app) APP_PROGRAM=$2; shift 2 ;;
      --work) APP_WORK=$2; shift 2 ;;
      --state) APP_STATE=$2; shift 2 ;;
      -o) extra+=(-o "$2"); shift 2 ;;
      *) echo "app_start: unknown argument $1" >&2; return 2 ;;
    esac
  done
  mkdir -p "$APP_WORK/spool" "$APP_WORK/out" "$APP_WORK/tmp"
  : "${APP_STATE:=$APP_WORK/state}"
  APP_NAME=dmpr-app-test-$$-$RANDOM
  local tries
  for tries in 1 2 3 4 5; do
    app_start_once "${extra[@]}" && return 0
    [ "$?" -eq 2 ] || return 1  # 2: the port was taken meanwhile; try another
  done
  echo "dmpr-app found no free port" >&2
  return 1
}

# One start on a port that was free a moment ago. Returns 0 when the server
# runs on it, 2 when another process took the port first, 1 on a failure.
app_start_once() {
  APP_PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  APP_URI=ipp://127.0.0.1:$APP_PORT
  local log=$APP_WORK/log first_line
  first_line=$(( $( (cat "$log" 2>/dev/null || true) | wc -l) + 1 ))
  (cd "$APP_WORK" && ASAN_OPTIONS=$APP_ASAN_OPTIONS TMPDIR="$APP_WORK/tmp" exec -a "$APP_NAME" "$APP_PROGRAM" server \
      -o listen-hostname=localhost -o server-port="$APP_PORT" -o spool-directory="$APP_WORK/spool" \
      -o log-file="$log" -o log-level=debug -o state-file="$APP_STATE" -o server-options=no-tls \
      "$@" >>"$APP_WORK/server.out" 2>&1) &
  APP_PID=$!
  # Started when its log says so: its listeners are made by then. A port
  # someone else took in the meantime shows as a listener it could not make
  # (PAPPL then goes on with the IPv6 loopback alone).
  until tail -n +"$first_line" "$log" 2>/dev/null | grep -q 'Starting system'; do
    kill -0 "$APP_PID" 2>/dev/null || { echo "dmpr-app did not start:" >&2; cat "$APP_WORK/server.out" >&2; return 1; }
    sleep 0.05
  done
  if tail -n +"$first_line" "$log" | grep -q "Unable to create listener socket for '127.0.0.1:$APP_PORT'"; then
    kill "$APP_PID" 2>/dev/null || true
    wait "$APP_PID" 2>/dev/null || true
    return 2
  fi
}

# app_cli SUB-COMMAND ARGS...: one of the main loop's client sub-commands,
# talking to this server.
app_cli() {
  (cd "$APP_WORK" && ASAN_OPTIONS=$APP_ASAN_OPTIONS TMPDIR="$APP_WORK/tmp" exec -a "$APP_NAME" "$APP_PROGRAM" "$@")
}

# app_add NAME DRIVER [DEVICE-URI]: adds a printer; by default it writes
# each job to $APP_WORK/out/NAME/JOB-NAME.prn.
app_add() {
  local name=$1 driver=$2 uri=${3:-}
  if [ -z "$uri" ]; then
    mkdir -p "$APP_WORK/out/$name"
    uri="file://$APP_WORK/out/$name?ext=prn"
  fi
  app_cli add -d "$name" -m "$driver" -v "$uri"
}

# app_print PRINTER FILE FORMAT JOB-NAME [-d NAME=VALUE ...]: prints a file
# with Print-Job and waits for the job's end. Prints the job's final state,
# reasons and message, one per line (job-state=..., ...). Extra -d values go
# to print-job.test (see its ATTR lines).
app_print() {
  local printer=$1 file=$2 format=$3 job=$4
  shift 4
  ipptool -t -d file="$file" -d format="$format" -d name="$job" "$@" \
    "$APP_URI/ipp/print/$printer" "$APP_HARNESS_DIR/print-job.test" >"$APP_WORK/ipptool-$job.out" 2>&1
  sed -n 's/^ *\(job-state\|job-state-reasons\|job-state-message\) ([^)]*) = \(.*\)$/\1=\2/p' \
    "$APP_WORK/ipptool-$job.out" | tail -3
}

# The stream a printer wrote for a job.
app_output() { echo "$APP_WORK/out/$1/$2.prn"; }

# app_stop: shuts the server down and waits for it; its exit status is
# left in APP_SERVER_STATUS for a test that wants it (PAPPL 1.3.1 may fail
# while it exits, so app_stop itself never fails).
app_stop() {
  [ -n "${APP_PID:-}" ] || return 0
  app_cli shutdown >/dev/null 2>&1 || kill "$APP_PID" 2>/dev/null || true
  # The server looks at its shutdown request when a connection wakes it.
  while kill -0 "$APP_PID" 2>/dev/null; do
    (exec 3<>"/dev/tcp/127.0.0.1/$APP_PORT") 2>/dev/null || true
    sleep 0.05
  done
  APP_SERVER_STATUS=0
  wait "$APP_PID" 2>/dev/null || APP_SERVER_STATUS=$?
  APP_PID=
}

# app_ipp_test NAME OPERATION PRINTER [ATTR-LINE ...]: writes an ipptool
# test file $APP_WORK/NAME.test for one request to a printer, with the
# operation attributes every request carries and the given ATTR lines
# (ipptool syntax, e.g. 'ATTR integer dmpr-vertical-offset 150', or a
# collection over several lines), and prints its path.
app_ipp_test() {
  local name=$1 operation=$2 printer=$3
  shift 3
  local path=$APP_WORK/$name.test line
  {
    echo "{"
    echo "  NAME \"$operation $name\""
    echo "  OPERATION $operation"
    echo "  GROUP operation-attributes-tag"
    echo "  ATTR charset attributes-charset utf-8"
    echo "  ATTR naturalLanguage attributes-natural-language en"
    echo "  ATTR uri printer-uri \$uri"
    echo "  ATTR name requesting-user-name \$user"
    for line in "$@"; do echo "  $line"; done
    echo "  STATUS successful-ok"
    echo "}"
  } >"$path"
  echo "$path"
}

# app_print_with PRINTER FILE FORMAT JOB [ATTR-LINE ...]: like app_print,
# with job attributes given as ipptool ATTR lines (GROUP job-attributes-tag
# is put before them): e.g. 'ATTR resolution printer-resolution 360x180dpi'.
# Prints the job's final state, reasons and message, one per line.
app_print_with() {
  local printer=$1 file=$2 format=$3 job=$4
  shift 4
  local test_file=$APP_WORK/print-$job.test line
  {
    echo "{"
    echo "  NAME \"Print-Job $job\""
    echo "  OPERATION Print-Job"
    echo "  GROUP operation-attributes-tag"
    echo "  ATTR charset attributes-charset utf-8"
    echo "  ATTR naturalLanguage attributes-natural-language en"
    echo "  ATTR uri printer-uri \$uri"
    echo "  ATTR name requesting-user-name \$user"
    echo "  ATTR mimeMediaType document-format \$format"
    echo "  ATTR name job-name \$name"
    if [ $# -gt 0 ]; then
      echo "  GROUP job-attributes-tag"
      for line in "$@"; do echo "  $line"; done
    fi
    echo "  FILE \$file"
    echo "  STATUS successful-ok"
    echo "  EXPECT job-id OF-TYPE integer"
    echo "}"
    # print-job.test's wait for the job's end, asking again every 0.1 s
    # (ipptool's own pause is 5 s) for a job that is still spooled.
    sed -n '/^{/,$p' "$APP_HARNESS_DIR/print-job.test" | awk 'n { print } /^}/ { n = 1 }' |
      sed 's/^\(  OPERATION Get-Job-Attributes\)$/\1\n  DELAY "0,0.1"/'
  } >"$test_file"
  ipptool -t -d file="$file" -d format="$format" -d name="$job" \
    "$APP_URI/ipp/print/$printer" "$test_file" >"$APP_WORK/ipptool-$job.out" 2>&1
  sed -n 's/^ *\(job-state\|job-state-reasons\|job-state-message\) ([^)]*) = \(.*\)$/\1=\2/p' \
    "$APP_WORK/ipptool-$job.out" | tail -3
}

# app_set_printer PRINTER NAME ATTR-LINE...: Set-Printer-Attributes with
# the given ATTR lines in the printer group. Returns ipptool's status; its
# output is in $APP_WORK/ipptool-set-NAME.out.
app_set_printer() {
  local printer=$1 name=$2
  shift 2
  local test_file
  test_file=$(app_ipp_test "set-$name" Set-Printer-Attributes "$printer" "GROUP printer-attributes-tag" "$@")
  ipptool -t "$APP_URI/ipp/print/$printer" "$test_file" >"$APP_WORK/ipptool-set-$name.out" 2>&1
}

# app_start_valgrind VALGRIND-COMMAND... -- APP_START-ARGUMENTS...: app_start
# with the server run under the valgrind command (say valgrind
# --error-exitcode=99 --log-file=FILE). valgrind names its program's
# argv[0] after the program's path, so the server runs through a link named
# like the server; the sub-commands (app_cli) run the app itself. When the
# server has ended (app_stop), $APP_WORK/valgrind.status holds valgrind's
# exit status.
app_start_valgrind() {
  local valgrind=() arguments=() app= work=
  while [ $# -gt 0 ] && [ "$1" != -- ]; do valgrind+=("$1"); shift; done
  shift
  while [ $# -gt 0 ]; do
    case "$1" in
      --app) app=$2; shift 2 ;;
      --work) work=$2; arguments+=("$1" "$2"); shift 2 ;;
      *) arguments+=("$1"); shift ;;
    esac
  done
  local name=dmpr-app-valgrind-$$-$RANDOM
  mkdir -p "$work/bin"
  ln -sf "$app" "$work/bin/$name"
  # The wrapper keeps valgrind's status; $0 is lost on a script, so the
  # link's name is written into it.
  {
    echo '#!/bin/bash'
    printf '%q ' "${valgrind[@]}" "$work/bin/$name"
    echo '"$@"'
    printf 'echo $? >%q\n' "$work/valgrind.status"
  } >"$work/bin/server-under-valgrind"
  chmod +x "$work/bin/server-under-valgrind"
  rm -f "$work/valgrind.status"
  app_start --app "$work/bin/server-under-valgrind" "${arguments[@]}" || return 1
  APP_NAME=$name
  APP_PROGRAM=$app
  app_wait_control_socket
}

# app_wait_control_socket: waits until the server's control socket, which
# the sub-commands (app_cli) connect to, takes connections. The server
# opens its port first and the socket a moment later (under valgrind, a
# long moment); a sub-command that finds no socket tries to start a server
# of its own. The server logs the socket's path once it listens.
app_wait_control_socket() {
  local socket=
  until [ -n "$socket" ] &&
        python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).connect(sys.argv[1])' "$socket" 2>/dev/null; do
    kill -0 "$APP_PID" 2>/dev/null || { echo "dmpr-app ended before its control socket was up" >&2; return 1; }
    sleep 0.05
    socket=$(sed -n "s/.*Listening for connections on '\(.*\.sock\)'.*/\1/p" "$APP_WORK/log" 2>/dev/null | tail -1)
  done
}

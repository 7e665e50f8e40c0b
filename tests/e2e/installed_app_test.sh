#!/usr/bin/env bash
# The staged install's dmpr-app prints: started from the stage with the
# staged systemd unit's own command line, but with a port, state file,
# spool and log of the test's own and under a program name of its own (a root
# server keeps its control socket at /run/NAME.sock), it takes a printer with
# a file: device and a PWG raster of the sample invoice made by Ghostscript,
# completes the job, writes a stream that the staged dmpr-preview finds well
# formed, ends on SIGTERM (what systemctl stop sends) with status 0, and
# started again has the printer back from its state file.
#
# usage: installed_app_test.sh --stage DESTDIR --bindir BINDIR --unitdir UNITDIR
#                              --work DIR --sample FILE.ps --source SOURCE_DIR
set -euo pipefail
source "$(dirname "$0")/../../scripts/require-tools.sh"

stage="" bindir="" unitdir="" work="" sample="" source=""
while [ $# -gt 0 ]; do
  case $1 in
    --stage) stage=$2 ;;
    --bindir) bindir=$2 ;;
    --unitdir) unitdir=$2 ;;
    --work) work=$2 ;;
    --sample) sample=$2 ;;
    --source) source=$2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift 2
done
for arg in stage bindir unitdir work sample source; do
  [ -n "${!arg}" ] || { echo "missing --$arg" >&2; exit 2; }
done
require_tools gs ipptool python3

app=$stage$bindir/dmpr-app
preview=$stage$bindir/dmpr-preview
[ -x "$app" ] && [ -x "$preview" ] || { echo "FAIL: no dmpr-app or dmpr-preview in $stage$bindir" >&2; exit 1; }

name=dmpr-app-pkgtest-$$
rm -rf "$work"
mkdir -p "$work/state" "$work/out" "$work/tmp"
server_pid=""

# Stops the server if it still runs and removes its control socket, which
# PAPPL leaves behind.
clean_up() {
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2> /dev/null; then
    kill -TERM "$server_pid"
    wait "$server_pid" 2> /dev/null || true
  fi
  rm -f "/run/$name.sock"
}
trap clean_up EXIT

# In a sanitizer build the app runs without LeakSanitizer: PAPPL 1.3.1's
# main loop leaks in every server and client sub-command.
app_asan_options="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0"

# as_app ARGS...: the staged program under the test's own name.
as_app() {
  (cd "$work" && ASAN_OPTIONS=$app_asan_options TMPDIR=$work/tmp exec -a "$name" "$app" "$@")
}

# unit_arguments UNIT: the arguments of the unit's ExecStart after the
# program, one a line, with the test's own port, state file and spool in
# place of the unit's, and the log on standard error at level info (the
# test waits for a line of it). Fails when the unit does not set the port,
# the state file and the spool.
unit_arguments() {
  local words i value replaced=0
  read -r -a words <<< "$(sed -n 's/^ExecStart=[^ ]* //p' "$1")"
  for ((i = 0; i < ${#words[@]}; i++)); do
    if [ "${words[i]}" != -o ] || [ $((i + 1)) -ge ${#words[@]} ]; then
      printf '%s\n' "${words[i]}"
      continue
    fi
    i=$((i + 1))
    value=${words[i]}
    case ${value%%=*} in
      server-port) value=server-port=$port replaced=$((replaced + 1)) ;;
      state-file) value=state-file=$work/state/dmpr-app.state replaced=$((replaced + 1)) ;;
      spool-directory) value=spool-directory=$work/state/spool replaced=$((replaced + 1)) ;;
      log-file | log-level) continue ;;
    esac
    printf '%s\n' -o "$value"
  done
  printf '%s\n' -o log-file=- -o log-level=info
  [ "$replaced" -eq 3 ] || { echo "FAIL: $1 does not set server-port, state-file and spool-directory" >&2; return 1; }
}

# start_server: starts the server as the unit does and returns once it
# listens on the port, or fails when it stopped or could not take the port.
start_server() {
  port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  local arguments
  arguments=$(unit_arguments "$stage$unitdir/dmpr-app.service")
  mapfile -t arguments <<< "$arguments"
  # A new log, so that the wait below reads this server's lines only;
  # started without a shell in between, so that $! is the server itself.
  rm -f "$work/server.log"
  (cd "$work" && ASAN_OPTIONS=$app_asan_options TMPDIR=$work/tmp exec -a "$name" "$app" "${arguments[@]}" \
    > "$work/server.log" 2>&1) &
  server_pid=$!
  # The log says when every listener is open and the system runs.
  until grep -q "Starting system" "$work/server.log" 2> /dev/null; do
    kill -0 "$server_pid" 2> /dev/null || { echo "FAIL: the server stopped:" >&2; cat "$work/server.log" >&2; return 1; }
    sleep 0.05
  done
  # Another program on the port would take our jobs.
  if grep -qF "Unable to create listener socket for '127.0.0.1:$port'" "$work/server.log"; then
    echo "FAIL: the server could not listen on port $port:" >&2
    cat "$work/server.log" >&2
    return 1
  fi
}

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

start_server
as_app add -d invoices -m dmpr24 -v "file://$work/out?ext=prn" || fail "dmpr-app add failed"

# An 8-bit gray PWG raster at 180 dpi on the printer's default paper
# (Letter), as a PWG client sends it.
gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pwgraster -r180 -dcupsColorSpace=18 -dcupsBitsPerColor=8 \
  -sPAPERSIZE=letter -dFIXEDMEDIA -sOutputFile="$work/invoice.pwg" "$sample" > "$work/gs.log" 2>&1 ||
  { echo "FAIL: Ghostscript made no raster:" >&2; cat "$work/gs.log" >&2; exit 1; }

job=invoice-$$
ipptool -t -d file="$work/invoice.pwg" -d format=image/pwg-raster -d name="$job" \
  "ipp://127.0.0.1:$port/ipp/print/invoices" "$source/tests/app_e2e/print-job.test" > "$work/ipptool.out" 2>&1 ||
  fail "ipptool's job failed:"$'\n'"$(cat "$work/ipptool.out")"
state=$(sed -n 's/^ *job-state ([^)]*) = \(.*\)$/\1/p' "$work/ipptool.out" | tail -1)
[ "$state" = completed ] || fail "the job ended $state, expected completed"

# The stream the printer was sent is well formed.
stream=$work/out/$job.prn
if [ -s "$stream" ]; then
  "$preview" --check "$stream" || fail "dmpr-preview --check refuses the printed stream $stream"
else
  fail "the printer got no stream ($stream)"
fi

# stop_server: SIGTERM, as systemctl stop sends it; the server must end
# with status 0.
stop_server() {
  kill -TERM "$server_pid"
  local status=0
  wait "$server_pid" || status=$?
  server_pid=""
  [ "$status" -eq 0 ] || fail "the server ended with status $status on SIGTERM"
}

# Stopped and started again (a restart of the unit), the server has the
# printer back from its state file.
stop_server
saved=$(grep '^<Printer ' "$work/state/dmpr-app.state" 2> /dev/null || true)
[[ $saved == *'driver="dmpr24"'* && $saved == *'name="invoices"'* ]] ||
  fail "the state file $work/state/dmpr-app.state does not hold the printer: $saved"
start_server
printers=$(as_app printers 2>&1) || fail "dmpr-app printers failed: $printers"
grep -qx 'invoices' <<< "$printers" || fail "the restarted server lacks the printer: $printers"
stop_server

[ "$failures" -eq 0 ] || exit 1
echo "the staged dmpr-app printed $job: $(wc -c < "$stream") bytes"

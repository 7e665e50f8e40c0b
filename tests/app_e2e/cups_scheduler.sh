# shellcheck shell=bash
# A private CUPS scheduler for the app's tests, the way the filter's
# scheduler test runs one (tests/e2e/scheduler_test.sh): cupsd as root on a
# loopback port, with its own configuration, spool, cache, state and logs;
# the system's filters, backends and data, as no filter of ours takes part.
# Sourced:
#
#   source cups_scheduler.sh
#   cups_start               # exports CUPS_SERVER=127.0.0.1:PORT
#   cups_submit QUEUE FILE [lp options...]   # prints the job's number
#   cups_job_state ID        # completed, aborted, canceled, stopped, or nothing yet
#   cups_stop
#
# Its helpers run as user lp, which cannot enter a build tree below a
# folder closed to other users, so its folders live under /tmp; CUPS_WORK
# names them.

# cups_pick_port: a loopback port nobody listens on.
cups_pick_port() {
  local port
  for _ in $(seq 50); do
    port=$((20000 + RANDOM % 40000))
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

# cups_write_config PORT: the scheduler's two configuration files.
cups_write_config() {
  local port=$1 root=$CUPS_WORK/root
  mkdir -p "$root" "$CUPS_WORK/spool/tmp" "$CUPS_WORK/cache" "$CUPS_WORK/state" "$CUPS_WORK/log"
  chmod 755 "$root"
  cat >"$root/cups-files.conf" <<EOF
ServerRoot $root
RequestRoot $CUPS_WORK/spool
TempDir $CUPS_WORK/spool/tmp
CacheDir $CUPS_WORK/cache
StateDir $CUPS_WORK/state
DataDir $(cups-config --datadir)
ServerBin $(cups-config --serverbin)
ServerKeychain $root/ssl
Printcap $root/printcap
ErrorLog $CUPS_WORK/log/error_log
AccessLog $CUPS_WORK/log/access_log
PageLog $CUPS_WORK/log/page_log
FileDevice Yes
EOF
  cat >"$root/cupsd.conf" <<EOF
Listen 127.0.0.1:$port
LogLevel debug
MaxLogSize 0
Browsing No
BrowseLocalProtocols none
DefaultShared No
WebInterface No
ErrorPolicy abort-job
PreserveJobHistory Yes
DefaultAuthType None
<Location />
  Order allow,deny
  Allow 127.0.0.1
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
}

# cups_start: starts the scheduler and waits until it answers. Up to three
# ports are tried, in case one is taken between the pick and the start.
cups_start() {
  CUPS_WORK=$(mktemp -d /tmp/dmpr-app-cups.XXXXXX)
  chmod 755 "$CUPS_WORK"
  local attempt port
  for attempt in 1 2 3; do
    port=$(cups_pick_port)
    cups_write_config "$port"
    export CUPS_SERVER=127.0.0.1:$port
    cupsd -f -c "$CUPS_WORK/root/cupsd.conf" -s "$CUPS_WORK/root/cups-files.conf" >"$CUPS_WORK/log/cupsd.out" 2>&1 &
    CUPS_PID=$!
    # Up when it answers, or gone when it could not listen.
    while kill -0 "$CUPS_PID" 2>/dev/null; do
      lpstat -r 2>/dev/null | grep -q 'is running' && return 0
      sleep 0.1
    done
    wait "$CUPS_PID" 2>/dev/null || true
    echo "cupsd did not come up on port $port (attempt $attempt):" >&2
    cat "$CUPS_WORK/log/cupsd.out" >&2 || true
  done
  return 1
}

# cups_stop: stops the scheduler and removes its folders (kept when
# DMPR_KEEP_SCRATCH=1).
cups_stop() {
  if [ -n "${CUPS_PID:-}" ]; then
    kill -TERM "$CUPS_PID" 2>/dev/null || true
    wait "$CUPS_PID" 2>/dev/null || true
    CUPS_PID=
  fi
  [ -n "${CUPS_WORK:-}" ] || return 0
  if [ "${DMPR_KEEP_SCRATCH:-0}" = 1 ]; then echo "scheduler folders kept in $CUPS_WORK"; else rm -rf "$CUPS_WORK"; fi
}

# cups_submit QUEUE FILE [lp options...]: prints the job's number.
cups_submit() {
  local queue=$1 file=$2 reply
  shift 2
  reply=$(lp -d "$queue" "$@" "$file") || return 1
  reply=${reply#*request id is "$queue"-}  # "request id is invoices-3 (1 file(s))"
  echo "${reply%% *}"
}

# cups_job_state ID: the job's end as the scheduler logged it, or nothing
# while it goes on.
cups_job_state() {
  sed -n "s/^. \[[^]]*\] \[Job $1\] Job \(completed\|aborted\|canceled\|stopped\).*/\1/p" \
    "$CUPS_WORK/log/error_log" | tail -n 1
}

# cups_log_tail: the scheduler's last lines of note, for a failure report.
cups_log_tail() { grep -v '^d' "$CUPS_WORK/log/error_log" | tail -n 30; }

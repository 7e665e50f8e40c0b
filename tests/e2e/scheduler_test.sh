#!/usr/bin/env bash
# End to end with the real scheduler: the installed filter and printer
# descriptions (a DESTDIR install) under a private cupsd on a loopback port,
# with its own server root, spool, cache, logs, data and program folders.
# Jobs go in with lp and come out through a file: device; each printer
# stream is checked, and one job is cancelled while it prints.
#
# usage: scheduler_test.sh --stage DESTDIR --serverbin DIR --datadir DIR
#                          --sample FILE --drip PROGRAM [--preview PROGRAM]
#                          [--raster-check PROGRAM]
#
# --serverbin and --datadir are the CUPS folders the install was configured
# for; the files are looked up under DESTDIR. --drip is the test helper that
# feeds a document to the filter but holds back its end until the filter
# has gone; --preview, when given, also checks
# every stream with "dmpr-preview --check", which must find it well formed
# and have nothing to say about it (no dot outside the printable area, where
# the printer places the page); --raster-check, when given,
# holds every completed job's stream against the raster Ghostscript makes
# for the queue's description and the job's options, dot for dot.
# Set DMPR_KEEP_SCRATCH=1 to keep the scheduler's folders for a look. The
# scheduler and its clients are found on the PATH.
set -euo pipefail
source "$(dirname "$0")/../../scripts/require-tools.sh"

stage="" serverbin="" datadir="" sample="" drip="" preview="" raster_check=""
while [ $# -gt 0 ]; do
  case $1 in
    --stage) stage=$2 ;;
    --serverbin) serverbin=$2 ;;
    --datadir) datadir=$2 ;;
    --sample) sample=$2 ;;
    --drip) drip=$2 ;;
    --preview) preview=$2 ;;
    --raster-check) raster_check=$2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift 2
done
for arg in stage serverbin datadir sample drip; do
  [ -n "${!arg}" ] || { echo "missing --$arg" >&2; exit 2; }
done
require_tools cupsd lpstat lpinfo lpadmin lp cancel cupsfilter cups-config
# The scheduler's folders link to these: absolute paths.
stage=$(realpath "$stage") sample=$(realpath "$sample") drip=$(realpath "$drip")
[ -z "$preview" ] || preview=$(realpath "$preview")
[ -z "$raster_check" ] || raster_check=$(realpath "$raster_check")

system_serverbin=$(cups-config --serverbin)
system_datadir=$(cups-config --datadir)
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# ---------------------------------------------------------------------------
# The private scheduler.

# open_to_all PATH: every folder on the way to PATH lets other users through.
open_to_all() {
  local dir
  dir=$(realpath "$1")
  while [ "$dir" != / ]; do
    [ "$(( 0$(stat -c %a "$dir") & 01 ))" -ne 0 ] || return 1
    dir=$(dirname "$dir")
  done
}

# The scheduler's helpers (the driver lister, the filters, the backends) run
# as user lp, which cannot enter a build tree below a folder closed to other
# users (root's home folder, a mktemp -d folder). So the scheduler's folders
# live under /tmp (or TMPDIR, when lp can reach it), and everything they hold
# of ours is a copy: a link into the build tree would lead lp nowhere.
scratch=${TMPDIR:-/tmp}
open_to_all "$scratch" || scratch=/tmp
work=$(mktemp -d "$scratch/dmpr-e2e.XXXXXX")
chmod 755 "$work"
cupsd_pid=""
raster_pids=()

cleanup() {
  local pid
  for pid in "${raster_pids[@]}"; do
    kill -TERM "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
  done
  if [ -n "$cupsd_pid" ] && kill -0 "$cupsd_pid" 2> /dev/null; then
    kill -TERM "$cupsd_pid" 2> /dev/null || true
    for _ in $(seq 50); do kill -0 "$cupsd_pid" 2> /dev/null || break; sleep 0.1; done
    kill -KILL "$cupsd_pid" 2> /dev/null || true
    wait "$cupsd_pid" 2> /dev/null || true
  fi
  if [ "${DMPR_KEEP_SCRATCH:-0}" = 1 ]; then
    echo "scheduler folders kept in $work"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP  # a killed test still stops its scheduler

# link_entries FROM TO: a symbolic link in TO for every entry of FROM that TO
# does not have yet.
link_entries() {
  local entry
  for entry in "$1"/*; do
    [ -e "$entry" ] || continue
    [ -e "$2/$(basename "$entry")" ] || ln -s "$entry" "$2/"
  done
}

# The program folder: the system's, with a filter folder of its own that
# holds the system's filters and ours. cupsd runs only filters that root owns
# and nobody else may write to, so ours is copied in with those rights.
make_serverbin() {
  local bin=$work/bin
  mkdir -p "$bin/filter"
  chmod 755 "$bin" "$bin/filter"
  link_entries "$system_serverbin/filter" "$bin/filter"
  install -m 755 "$stage$serverbin/filter/rastertodmpr" "$bin/filter/rastertodmpr"
  install -m 755 "$drip" "$bin/filter/dmpr-drip"
  link_entries "$system_serverbin" "$bin"
}

# The data folder: a copy of the staged install's data merged over links to
# the system's, so that the driver lister finds our descriptions where the
# install put them.
make_datadir() {
  local data=$work/data entry name
  mkdir -p "$data"
  for entry in "$stage$datadir"/*; do
    name=$(basename "$entry")
    if [ -d "$entry" ] && [ -d "$system_datadir/$name" ]; then
      mkdir -p "$data/$name"
      cp -R "$entry"/. "$data/$name"
      link_entries "$system_datadir/$name" "$data/$name"
    else
      cp -R "$entry" "$data/"
    fi
  done
  link_entries "$system_datadir" "$data"
  chmod -R a+rX "$data"
}

# check_folders_for_lp: the scheduler's folders hold copies of what the
# staged install gave them, never links into it, and user lp can read those
# copies and get through to what the links lead to. Names what is wrong,
# where the helpers would fail far from the cause ("lpinfo -m does not list").
check_folders_for_lp() {
  local entry target bad=0
  while IFS= read -r -d '' entry; do
    target=$(realpath "$entry")
    case $target in
      "$stage"/*) echo "FAIL: $entry leads into the staged install: $target" >&2; bad=1 ;;
    esac
    open_to_all "$(dirname "$target")" || { echo "FAIL: user lp cannot get through to $target" >&2; bad=1; }
  done < <(find "$work" -type l -print0)
  while IFS= read -r -d '' entry; do
    if [ "$(( 0$(stat -c %a "$entry") & 04 ))" -eq 0 ] || { [ -d "$entry" ] && ! open_to_all "$entry"; }; then
      echo "FAIL: user lp cannot read $entry" >&2
      bad=1
    fi
  done < <(find "$work/bin" "$work/data" ! -type l -print0)
  return "$bad"
}

# pick_port: a loopback port nobody listens on.
pick_port() {
  local port
  for _ in $(seq 50); do
    port=$((20000 + RANDOM % 40000))
    if ! (exec 3<> "/dev/tcp/127.0.0.1/$port") 2> /dev/null; then
      echo "$port"
      return 0
    fi
  done
  return 1
}

write_config() {
  local port=$1 root=$work/root
  mkdir -p "$root" "$work/spool/tmp" "$work/cache" "$work/state" "$work/log" "$work/out"
  chmod 755 "$root" "$work/out"
  cat > "$root/cups-files.conf" << EOF
ServerRoot $root
RequestRoot $work/spool
TempDir $work/spool/tmp
CacheDir $work/cache
StateDir $work/state
DataDir $work/data
ServerBin $work/bin
ServerKeychain $root/ssl
Printcap $root/printcap
ErrorLog $work/log/error_log
AccessLog $work/log/access_log
PageLog $work/log/page_log
FileDevice Yes
PassEnv ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS
EOF
  cat > "$root/cupsd.conf" << EOF
Listen 127.0.0.1:$port
LogLevel debug
MaxLogSize 0
Browsing No
BrowseLocalProtocols none
DefaultShared No
WebInterface No
ErrorPolicy abort-job
JobKillDelay 10
PreserveJobHistory Yes
DefaultAuthType None
<Location />
  Order allow,deny
  Allow 127.0.0.1
</Location>
<Policy default>
  JobPrivateAccess default
  JobPrivateValues default
  SubscriptionPrivateAccess default
  SubscriptionPrivateValues default
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
  # A document type that only the slow feeder turns into raster, so that one
  # job can be caught while the filter prints it.
  cat > "$root/dmpr-drip.types" << EOF
application/x-dmpr-drip
EOF
  cat > "$root/dmpr-drip.convs" << EOF
application/x-dmpr-drip application/vnd.cups-raster 0 dmpr-drip
EOF
}

# start_cupsd: starts the scheduler in the foreground of a background job
# and waits (bounded) until it answers.
start_cupsd() {
  local attempt
  for attempt in 1 2 3; do
    port=$(pick_port)
    write_config "$port"
    export CUPS_SERVER=127.0.0.1:$port
    cupsd -f -c "$work/root/cupsd.conf" -s "$work/root/cups-files.conf" \
      > "$work/log/cupsd.out" 2>&1 &
    cupsd_pid=$!
    for _ in $(seq 100); do
      if ! kill -0 "$cupsd_pid" 2> /dev/null; then break; fi
      if lpstat -r 2> /dev/null | grep -q 'is running'; then return 0; fi
      sleep 0.1
    done
    kill -TERM "$cupsd_pid" 2> /dev/null || true
    wait "$cupsd_pid" 2> /dev/null || true
    cupsd_pid=""
    echo "cupsd did not come up on port $port (attempt $attempt):" >&2
    cat "$work/log/cupsd.out" >&2 || true
    tail -n 20 "$work/log/error_log" >&2 || true
  done
  return 1
}

make_serverbin
make_datadir
check_folders_for_lp || exit 1
start_cupsd || { echo "FAIL: no scheduler" >&2; exit 1; }
echo "cupsd $cupsd_pid on 127.0.0.1:$port"

# ---------------------------------------------------------------------------
# Queues: one per shipped description, each added by the name the driver
# lister gives it, so the descriptions are found where the install put them.

models=$(lpinfo -m)
for ppd in dmpr9 dmpr24 dmpr48; do
  name=$(awk -v want="rastertodmpr/$ppd.ppd" '$1 == want { print $1 }' <<< "$models")
  if [ -z "$name" ]; then
    fail "lpinfo -m does not list rastertodmpr/$ppd.ppd"
    continue
  fi
  # lpadmin warns on every call that printer drivers are deprecated.
  lpadmin -p "$ppd" -E -v "file://$work/out/$ppd.prn" -m "$name" 2>&1 |
    grep -v 'drivers are deprecated' >&2 || true
  lpstat -p "$ppd" > /dev/null 2>&1 || fail "lpadmin did not add $ppd with $name"
done
[ "$failures" -eq 0 ] || exit 1

# ---------------------------------------------------------------------------
# Jobs.

# submit QUEUE FILE [lp arguments...]: prints the job's number.
submit() {
  local queue=$1 file=$2 reply
  shift 2
  reply=$(lp -d "$queue" "$@" "$file") || return 1
  # "request id is dmpr24-3 (1 file(s))"
  reply=${reply#*request id is "$queue"-}
  echo "${reply%% *}"
}

# job_state ID: the job's end as the scheduler logged it (completed,
# aborted, canceled or stopped), or nothing while it is still going.
job_state() {
  sed -n "s/^. \[[^]]*\] \[Job $1\] Job \(completed\|aborted\|canceled\|stopped\).*/\1/p" \
    "$work/log/error_log" | tail -n 1
}

# wait_for SECONDS COMMAND...: runs COMMAND every tenth of a second until it
# succeeds; fails after SECONDS.
wait_for() {
  local limit=$1
  shift
  for _ in $(seq $((limit * 10))); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

job_ended() { [ -n "$(job_state "$1")" ]; }
job_started_page() { grep -q "\[Job $1\] PAGE: 1 " "$work/log/error_log"; }
stream_started() { [ -s "$1" ]; }

# hex_bytes: standard input as " 1b 40 0d ...", one blank before each byte.
hex_bytes() { od -An -v -tx1 | tr -s ' \n' '  ' | sed 's/ *$//'; }

# check_stream NAME FILE PREFIX NOT_NEXT SUFFIX: the printer stream in FILE
# begins with the bytes PREFIX, does not go on with NOT_NEXT (- for no such
# check) and ends with SUFFIX; all in hex, blank-separated.
check_stream() {
  local name=$1 file=$2 prefix=" $3" not_next=" $4" suffix=" $5" head tail size
  size=$(stat -c %s "$file" 2> /dev/null || echo 0)
  if [ "$size" -eq 0 ]; then
    fail "$name: empty printer stream"
    return
  fi
  head=$(head -c $(((${#prefix} + ${#not_next}) / 3)) "$file" | hex_bytes)
  tail=$(tail -c $((${#suffix} / 3)) "$file" | hex_bytes)
  [[ $head == "$prefix"* ]] || fail "$name: the stream begins$head, expected$prefix"
  [ "$4" = - ] || [[ $head != "$prefix$not_next"* ]] || fail "$name: the stream goes on with$not_next"
  [ "$tail" = "$suffix" ] || fail "$name: the stream ends$tail, expected$suffix"
  if [ -n "$preview" ]; then
    local findings
    findings=$("$preview" --check "$file" 2>&1) || fail "$name: dmpr-preview --check refuses the stream"
    [ -z "$findings" ] || fail "$name: dmpr-preview --check: $findings"
  fi
}

# option_arguments OPTIONS: the blank-separated lp options OPTIONS, each
# after a "-o", into the array option_list.
option_arguments() {
  local option
  option_list=()
  for option in $1; do option_list+=(-o "$option"); done
}

# start_raster ROW QUEUE OPTIONS: makes in the background the raster that
# Ghostscript makes of the sample for the queue's description with the lp
# options OPTIONS, for row ROW's stream to be held against.
start_raster() {
  local option_list
  option_arguments "$3"
  cupsfilter -p "$work/root/ppd/$2.ppd" -m application/vnd.cups-raster "${option_list[@]}" "$sample" \
    > "$work/out/row-$1.ras" 2> "$work/log/cupsfilter-$1.log" &
  raster_pids[$1]=$!
}

# check_against_raster ROW NAME FILE OFFSET: holds the printer stream in
# FILE against row ROW's raster moved by OFFSET ("COLUMNS LINES" in dots).
check_against_raster() {
  local row=$1 name=$2 file=$3 offset=$4
  if ! wait "${raster_pids[$row]}"; then
    fail "$name: cupsfilter could not make the raster"
    cat "$work/log/cupsfilter-$row.log" >&2
    return
  fi
  # shellcheck disable=SC2086  # OFFSET is two numbers
  "$raster_check" --shift $offset "$work/out/row-$row.ras" "$file" ||
    fail "$name: the stream does not print the raster's dots"
}

# print_case ROW NAME QUEUE OPTIONS PREFIX NOT_NEXT OFFSET: prints the sample
# on QUEUE with the lp options OPTIONS and checks the printer stream; with
# --raster-check also against the raster, whose dots it must print moved by
# OFFSET ("COLUMNS LINES" in dots; - for no such check).
print_case() {
  local row=$1 name=$2 queue=$3 options=$4 prefix=$5 not_next=$6 offset=$7 id state option_list
  option_arguments "$options"
  id=$(submit "$queue" "$sample" "${option_list[@]}") || { fail "$name: lp refused the job"; return; }
  wait_for 60 job_ended "$id" || { fail "$name: job $id did not end in time"; return; }
  state=$(job_state "$id")
  [ "$state" = completed ] || { fail "$name: job $id $state"; grep "\[Job $id\]" "$work/log/error_log" | grep -v '^d' | tail -n 20 >&2; return; }
  grep -Eq "^$queue [^ ]+ $id .* total 1 " "$work/log/page_log" ||
    fail "$name: the page log does not count one page for job $id"
  cp "$work/out/$queue.prn" "$work/out/$queue-$id.prn"
  check_stream "$name" "$work/out/$queue-$id.prn" "$prefix" "$not_next" "$end_of_job"
  if [ -n "$raster_check" ] && [ "$offset" != - ]; then
    check_against_raster "$row" "$name" "$work/out/$queue-$id.prn" "$offset"
  fi
}

# The printer's bytes, in hex.
reset_cr_pitch="1b 40 0d 1b 50"     # ESC @ reset, CR, ESC P 10-cpi pitch
unit="1b 28 55 01 00 0a"           # ESC ( U: unit 1/360 inch
length="1b 28 43 02 00"            # ESC ( C: page length, then nL nH in 1/360 inch
format="1b 28 63 04 00"            # ESC ( c: page format, then top and bottom in 1/360 inch
quality_hs="1c 78 01"              # FS x 1: high-speed quality
quality_std="1c 78 00"             # FS x 0: standard quality
one_direction="1b 55 01"           # ESC U 1: print in one direction
both_directions="1b 55 00"         # ESC U 0: print in both directions
leave_packet_mode="00 00 00 1b 01 40 51 56 52 20 31 32 38 34 2e 34 0a 40 51 56 52 20 20 20 20 20 0a"
end_of_job="0c 1b 40 0d"           # FF eject, ESC @ reset, CR

# One row per job: name | queue | lp options | the stream's first bytes |
# bytes that must not follow them (- for none) | the print offset in dots,
# "COLUMNS LINES", by which the stream must print the raster's dots (- for
# no such check). Page lengths in 1/360 inch:
# Letter 3960 (78 0f), Legal 5040 (b0 13), A4 4210 (72 10), German fanfold
# 4320 (e0 10), the 20-inch form 7200 (20 1c). Page formats: top 60 (3c 00,
# 1/6 inch) on every paper; bottom 1/2 inch above the edge of cut sheets
# (Letter 3780 = c4 0e, Legal 4860 = fc 12, A4 4030 = be 0f) and 1/6 inch
# on continuous forms (7140 = e4 1b). A print offset sends no command of its
# own: the offset row's stream begins as the first row's. At 180 dpi,
# 1.5 mm up is 11 lines up and 2.5 mm right 18 columns right (-106 and
# 177 tenths of a dot, rounded on the last digit).
cases=(
  "24-pin, 180 dpi, printer's own quality, page format from Letter|dmpr24|Resolution=180dpi PageSize=Letter|$reset_cr_pitch $unit $length 78 0f $format 3c 00 c4 0e|-|0 0"
  "24-pin, 120 x 180 dpi fast graphics, high speed in one direction, Legal|dmpr24|Resolution=120x180dpi DMQuality=HSUniOn DMSpeed=DmspdHigh PageSize=Legal|$reset_cr_pitch $quality_hs $one_direction $unit $length b0 13 $format 3c 00 fc 12|-|0 0"
  "24-pin, 360 x 180 dpi, standard both ways, German fanfold, printer's margins|dmpr24|Resolution=360x180dpi DMQuality=StdBiDi PageSize=FanFoldGerman DMTopMP=Printer|$reset_cr_pitch $quality_std $both_directions $unit $length e0 10|$format|0 0"
  "9-pin, 240 x 60 dpi, one direction without a quality command, A4|dmpr9|Resolution=240x60dpi DMQuality=UniOn PageSize=A4|$reset_cr_pitch $one_direction $unit $length 72 10 $format 3c 00 be 0f|-|0 0"
  "48-dot, 360 dpi, packet mode left first, 20-inch continuous form|dmpr48|Resolution=360dpi DMPackMode=Auto PageSize=Custom.612x1440|$leave_packet_mode $reset_cr_pitch $unit $length 20 1c $format 3c 00 e4 1b|-|0 0"
  "24-pin, 180 dpi, Letter, print offset 1.5 mm up and 2.5 mm right|dmpr24|Resolution=180dpi PageSize=Letter DMVShift=-1.5 DMHShift=2.5|$reset_cr_pitch $unit $length 78 0f $format 3c 00 c4 0e|-|18 -11"
)

# The rasters come from Ghostscript while the scheduler prints.
if [ -n "$raster_check" ]; then
  for i in "${!cases[@]}"; do
    IFS='|' read -r _ queue options _ _ offset <<< "${cases[$i]}"
    [ "$offset" = - ] || start_raster "$i" "$queue" "$options"
  done
fi
for i in "${!cases[@]}"; do
  IFS='|' read -r name queue options prefix not_next offset <<< "${cases[$i]}"
  print_case "$i" "$name" "$queue" "$options" "$prefix" "$not_next" "$offset"
done

# ---------------------------------------------------------------------------
# Cancelling a job while a page prints: the filter completes what it has
# begun and ends the stream with at least 16 zero bytes, FF, ESC @ and CR.
# The raster goes in through the feeder, which holds back the end of the
# page until the filter has gone, so the page is still printing when the
# cancel arrives, however long the steps before it take; the cancel goes out
# once the first bands of the page have reached the device.

cancel_case() {
  local name="cancel while the page prints" raster=$work/invoice-360x180.ras id state
  cupsfilter -p "$work/data/model/rastertodmpr/dmpr24.ppd" -m application/vnd.cups-raster \
    -o Resolution=360x180dpi -o PageSize=Letter "$sample" > "$raster" 2> "$work/log/cupsfilter.log" ||
    { fail "$name: cupsfilter could not make the raster"; cat "$work/log/cupsfilter.log" >&2; return; }
  id=$(submit dmpr24 "$raster" -o document-format=application/x-dmpr-drip \
    -o Resolution=360x180dpi -o PageSize=Letter) || { fail "$name: lp refused the job"; return; }
  wait_for 60 job_started_page "$id" || { fail "$name: job $id never started its page"; return; }
  wait_for 60 stream_started "$work/out/dmpr24.prn" || { fail "$name: job $id printed nothing"; return; }
  cancel "dmpr24-$id"
  wait_for 60 job_ended "$id" || { fail "$name: job $id did not end in time"; return; }
  state=$(job_state "$id")
  [ "$state" = canceled ] || fail "$name: job $id $state, expected canceled"
  cp "$work/out/dmpr24.prn" "$work/out/dmpr24-$id.prn"
  check_stream "$name" "$work/out/dmpr24-$id.prn" "$reset_cr_pitch $unit $length 78 0f" - \
    "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 $end_of_job"
}
cancel_case

if [ "$failures" -ne 0 ]; then
  echo "$failures failures; the scheduler's log:" >&2
  grep -v '^d' "$work/log/error_log" | tail -n 40 >&2
  exit 1
fi
echo "all jobs printed as expected"

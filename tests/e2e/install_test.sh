#!/usr/bin/env bash
# The install into a DESTDIR puts every file where this machine's CUPS looks
# for it: the filter into the filter folder of cups-config --serverbin, with
# the rights cupsd demands of a filter; the printer descriptions into the
# model folder of cups-config --datadir; the manual pages under the prefix,
# compressed as Debian's policy asks (gzip -9n: best compression, and no
# file name or time in the header, so every build makes the same bytes); the
# copyright notice and the compressed changelog into the documentation
# folder; dmpr-app and dmpr-preview into the program folder, and
# dmpr-app's systemd unit into the folder systemd reads, naming the
# installed program, keeping its state where the unit has systemd make a
# folder, and accepted by systemd-analyze verify.
# The staged tree is left for the description and scheduler tests, closed
# to other users (mode 700), as a build tree below root's home folder is: the
# scheduler test must then give its helpers, which run as user lp, copies.
#
# usage: install_test.sh --build BUILD_DIR --stage DESTDIR --mandir MANDIR
#                        --docdir DOCDIR --bindir BINDIR --unitdir UNITDIR
#                        --source SOURCE_DIR
set -euo pipefail
source "$(dirname "$0")/../../scripts/require-tools.sh"

build="" stage="" mandir="" docdir="" bindir="" unitdir="" source=""
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2 ;;
    --stage) stage=$2 ;;
    --mandir) mandir=$2 ;;
    --docdir) docdir=$2 ;;
    --bindir) bindir=$2 ;;
    --unitdir) unitdir=$2 ;;
    --source) source=$2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift 2
done
for arg in build stage mandir docdir bindir unitdir source; do
  [ -n "${!arg}" ] || { echo "missing --$arg" >&2; exit 2; }
done
require_tools cmake cups-config gzip man

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# unit_option UNIT NAME: the value of the server option -o NAME=VALUE in
# the unit's ExecStart line.
unit_option() {
  sed -n 's/^ExecStart=.* -o '"$2"'=\([^ ]*\).*$/\1/p' "$1"
}

# check_unit UNIT: the staged unit starts the installed program on
# loopback, with its state file and spool inside folders that the unit has
# systemd make (the server makes neither), and systemd-analyze verify finds
# nothing in it.
check_unit() {
  local unit=$1 program state_file spool folders folder path inside
  program=$(sed -n 's/^ExecStart=\([^ ]*\) .*$/\1/p' "$unit")
  [ "$program" = "$bindir/dmpr-app" ] || fail "$unit starts \"$program\", not the installed $bindir/dmpr-app"
  ! grep -q '@' "$unit" || fail "$unit has unfilled @...@ values: $(grep '@' "$unit")"
  [ "$(unit_option "$unit" listen-hostname)" = localhost ] || fail "$unit does not listen on localhost only"
  [ -n "$(unit_option "$unit" server-port)" ] || fail "$unit leaves the port to PAPPL; CUPS queues need a fixed one"

  # StateDirectory=a a/b makes /var/lib/a and /var/lib/a/b.
  folders=$(sed -n 's/^StateDirectory=//p' "$unit")
  state_file=$(unit_option "$unit" state-file)
  spool=$(unit_option "$unit" spool-directory)
  for path in "$(dirname "$state_file")" "$spool"; do
    inside=no
    for folder in $folders; do
      [ "$path" != "/var/lib/$folder" ] || inside=yes
    done
    [ "$inside" = yes ] || fail "$unit keeps state in $path, which no StateDirectory= ($folders) makes"
  done

  # systemd-analyze verify checks the keys, that the program is an
  # executable file and that the Documentation= page opens; it is given a
  # copy that starts the staged program and the staged manual pages.
  if ! command -v systemd-analyze > /dev/null; then
    echo "no systemd-analyze on this machine: the unit is not verified by systemd" >&2
    return 0
  fi
  local copy report
  copy=$(mktemp -d)/dmpr-app.service
  sed "s|^ExecStart=$bindir/|ExecStart=$stage$bindir/|" "$unit" > "$copy"
  report=$(MANPATH=$stage$mandir systemd-analyze verify "$copy" 2>&1) || report="failed: $report"
  rm -r "$(dirname "$copy")"
  [ -z "$report" ] || fail "systemd-analyze verify $unit:"$'\n'"$report"
}

# expect_file PATH MODE: PATH is a regular file with exactly the rights MODE.
expect_file() {
  if [ ! -f "$1" ]; then
    fail "not installed: $1"
    return
  fi
  local mode
  mode=$(stat -c %a "$1")
  [ "$mode" = "$2" ] || fail "$1 has mode $mode, expected $2"
}

rm -rf "$stage"
mkdir -p "$(dirname "$stage")"
mkdir -m 700 "$stage"
DESTDIR=$stage cmake --install "$build" > /dev/null

filter=$stage$(cups-config --serverbin)/filter/rastertodmpr
expect_file "$filter" 755
# Without arguments the filter only prints its usage line.
usage=$("$filter" 2>&1 || true)
grep -q '^Usage: .*rastertodmpr job-id user title copies options \[file\]' <<< "$usage" ||
  fail "the installed filter does not run: $filter: $usage"

models=$stage$(cups-config --datadir)/model/rastertodmpr
for ppd in dmpr9 dmpr24 dmpr48; do
  expect_file "$models/$ppd.ppd" 644
done
shipped=$(find "$models" -type f | wc -l)
[ "$shipped" -eq 3 ] || fail "$shipped files in $models, expected the 3 descriptions"

# expect_compressed INSTALLED SOURCE: the file SOURCE of the source tree is
# installed as INSTALLED, made by gzip -9n, and not also uncompressed.
expect_compressed() {
  local installed=$1 source_file=$source/$2 header
  [ ! -e "${installed%.gz}" ] || fail "${installed%.gz} is installed uncompressed"
  expect_file "$installed" 644
  [ -f "$installed" ] || return 0
  # The header: magic 1f 8b, deflate (08), no flags (so no file name), no
  # time (four zero bytes), 02 for the slowest and best compression, Unix.
  header=$(head -c 10 "$installed" | od -An -v -tx1 | tr -s ' \n' ' ')
  [ "$header" = " 1f 8b 08 00 00 00 00 00 02 03 " ] ||
    fail "$installed has the gzip header$header, expected that of gzip -9n"
  gzip -dc "$installed" | cmp -s - "$source_file" || fail "$installed does not hold $2"
}
expect_compressed "$stage$mandir/man8/rastertodmpr.8.gz" man/rastertodmpr.8
expect_compressed "$stage$mandir/man1/dmpr-preview.1.gz" man/dmpr-preview.1
expect_compressed "$stage$mandir/man1/dmpr-app.1.gz" man/dmpr-app.1

# Every installed manual page formats without a warning from man or groff,
# as lintian runs them.
while IFS= read -r page; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 > /dev/null) ||
    warnings="man failed: $warnings"
  [ -z "$warnings" ] || fail "$page formats with warnings:"$'\n'"$warnings"
done < <(find "$stage$mandir" -name '*.gz')

# The programs: both run from the stage.
for program in dmpr-app dmpr-preview; do
  expect_file "$stage$bindir/$program" 755
done
usage=$("$stage$bindir/dmpr-app" --help 2>&1 || true)
grep -q '^Usage: dmpr-app SUB-COMMAND' <<< "$usage" || fail "the installed dmpr-app does not run: $usage"
usage=$("$stage$bindir/dmpr-preview" --help 2>&1 || true)
grep -q '^Usage: dmpr-preview' <<< "$usage" || fail "the installed dmpr-preview does not run: $usage"

# The unit: where systemd looks, starting the installed program.
unit=$stage$unitdir/dmpr-app.service
expect_file "$unit" 644
[ -f "$unit" ] && check_unit "$unit"

# The package's documents: the copyright notice, and the changelog
# compressed as the manual pages are.
expect_file "$stage$docdir/copyright" 644
[ ! -f "$stage$docdir/copyright" ] || cmp -s "$stage$docdir/copyright" "$source/packaging/copyright" ||
  fail "$stage$docdir/copyright does not hold packaging/copyright"
expect_compressed "$stage$docdir/changelog.gz" packaging/changelog

[ "$failures" -eq 0 ] || exit 1
echo "installed into $stage"

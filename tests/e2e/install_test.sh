#!/usr/bin/env bash
# The install into a DESTDIR puts every file where this machine's CUPS looks
# for it: the filter into the filter folder of cups-config --serverbin, with
# the rights cupsd demands of a filter; the printer descriptions into the
# model folder of cups-config --datadir; the manual page under the prefix.
# The staged tree is left for the description and scheduler tests, closed
# to other users (mode 700), as a build tree below root's home folder is: the
# scheduler test must then give its helpers, which run as user lp, copies.
#
# usage: install_test.sh --build BUILD_DIR --stage DESTDIR --mandir MANDIR
set -euo pipefail

build="" stage="" mandir=""
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2 ;;
    --stage) stage=$2 ;;
    --mandir) mandir=$2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift 2
done
for arg in build stage mandir; do
  [ -n "${!arg}" ] || { echo "missing --$arg" >&2; exit 2; }
done

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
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

expect_file "$stage$mandir/man8/rastertodmpr.8" 644

[ "$failures" -eq 0 ] || exit 1
echo "installed into $stage"

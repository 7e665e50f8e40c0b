#!/usr/bin/env bash
# The install into a DESTDIR puts every file where this machine's CUPS looks
# for it: the filter into the filter folder of cups-config --serverbin, with
# the rights cupsd demands of a filter; the printer descriptions into the
# model folder of cups-config --datadir; the manual pages under the prefix,
# compressed as Debian's policy asks (gzip -9n: best compression, and no
# file name or time in the header, so every build makes the same bytes); the
# copyright notice and the compressed changelog into the documentation
# folder.
# The staged tree is left for the description and scheduler tests, closed
# to other users (mode 700), as a build tree below root's home folder is: the
# scheduler test must then give its helpers, which run as user lp, copies.
#
# usage: install_test.sh --build BUILD_DIR --stage DESTDIR --mandir MANDIR
#                        --docdir DOCDIR --source SOURCE_DIR
set -euo pipefail
source "$(dirname "$0")/../../scripts/require-tools.sh"

build="" stage="" mandir="" docdir="" source=""
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2 ;;
    --stage) stage=$2 ;;
    --mandir) mandir=$2 ;;
    --docdir) docdir=$2 ;;
    --source) source=$2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift 2
done
for arg in build stage mandir docdir source; do
  [ -n "${!arg}" ] || { echo "missing --$arg" >&2; exit 2; }
done
require_tools cmake cups-config gzip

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

# The package's documents: the copyright notice, and the changelog
# compressed as the manual pages are.
expect_file "$stage$docdir/copyright" 644
[ ! -f "$stage$docdir/copyright" ] || cmp -s "$stage$docdir/copyright" "$source/packaging/copyright" ||
  fail "$stage$docdir/copyright does not hold packaging/copyright"
expect_compressed "$stage$docdir/changelog.gz" packaging/changelog

[ "$failures" -eq 0 ] || exit 1
echo "installed into $stage"

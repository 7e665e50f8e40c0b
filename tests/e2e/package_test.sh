#!/usr/bin/env bash
# The Debian package that CPack makes holds the filter, the printer
# descriptions at the paths this machine's CUPS uses, the compressed manual
# pages, the copyright notice and a changelog for its version, dmpr-app and
# its systemd unit in systemd's folder, starting the packaged program;
# depends on the scheduler and on PAPPL's library; and passes lintian,
# Debian's package checker, without an error.
#
# usage: package_test.sh --build BUILD_DIR --work DIR --cpack PROGRAM
#                        --unitdir UNITDIR
#
# --cpack is the packager of the CMake that configured the build.
set -euo pipefail
source "$(dirname "$0")/../../scripts/require-tools.sh"

build="" work="" cpack="" unitdir=""
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2 ;;
    --work) work=$2 ;;
    --cpack) cpack=$2 ;;
    --unitdir) unitdir=$2 ;;
    *) echo "unknown argument: $1" >&2; exit 2 ;;
  esac
  shift 2
done
[ -n "$build" ] && [ -n "$work" ] && [ -n "$cpack" ] && [ -n "$unitdir" ] ||
  { echo "missing --build, --work, --cpack or --unitdir" >&2; exit 2; }
require_tools "$cpack" dpkg-deb cups-config gzip tar

rm -rf "$work"
mkdir -p "$work"
(cd "$build" && "$cpack" -G DEB -B "$work" > "$work/cpack.log") || {
  cat "$work/cpack.log" >&2
  exit 1
}
packages=("$work"/*.deb)
[ ${#packages[@]} -eq 1 ] && [ -f "${packages[0]}" ] || { echo "FAIL: no single .deb in $work" >&2; exit 1; }
deb=${packages[0]}

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

contents=$(dpkg-deb -c "$deb" | awk '{ print $1, $NF }')
for expected in \
  "-rwxr-xr-x .$(cups-config --serverbin)/filter/rastertodmpr" \
  "-rw-r--r-- .$(cups-config --datadir)/model/rastertodmpr/dmpr9.ppd" \
  "-rw-r--r-- .$(cups-config --datadir)/model/rastertodmpr/dmpr24.ppd" \
  "-rw-r--r-- .$(cups-config --datadir)/model/rastertodmpr/dmpr48.ppd" \
  "-rw-r--r-- ./usr/share/man/man8/rastertodmpr.8.gz" \
  "-rw-r--r-- ./usr/share/man/man1/dmpr-preview.1.gz" \
  "-rwxr-xr-x ./usr/bin/dmpr-preview" \
  "-rwxr-xr-x ./usr/bin/dmpr-app" \
  "-rw-r--r-- ./usr/share/man/man1/dmpr-app.1.gz" \
  "-rw-r--r-- .$unitdir/dmpr-app.service" \
  "-rw-r--r-- ./usr/share/doc/rastertodmpr/copyright" \
  "-rw-r--r-- ./usr/share/doc/rastertodmpr/changelog.gz"; do
  grep -qxF -- "$expected" <<< "$contents" || fail "the package lacks $expected"
done
[ "$failures" -eq 0 ] || { echo "package contents:" >&2; echo "$contents" >&2; }
depends=$(dpkg-deb -f "$deb" Depends)
for needed in cups-daemon libcups2 libpappl1; do
  grep -q "$needed" <<< "$depends" || fail "Depends lacks $needed: $depends"
done

# The packaged unit starts the packaged program (the unit is written for
# the prefix of the install that cpack makes, not the build's), and that
# program runs from the unpacked package.
root=$work/root
dpkg-deb -x "$deb" "$root"
program=$(sed -n 's/^ExecStart=\([^ ]*\) .*$/\1/p' "$root$unitdir/dmpr-app.service" 2> /dev/null) || program=""
if [ -z "$program" ] || [ ! -x "$root$program" ]; then
  fail "the packaged unit starts \"$program\", which the package does not hold"
else
  usage=$("$root$program" --help 2>&1 || true)
  grep -q '^Usage: dmpr-app SUB-COMMAND' <<< "$usage" || fail "the packaged $program does not run: $usage"
fi

# The changelog's latest entry is for the package's version and names its
# maintainer: lintian does not hold a binary package's changelog against
# its fields.
version=$(dpkg-deb -f "$deb" Version)
maintainer=$(dpkg-deb -f "$deb" Maintainer)
changelog=$(dpkg-deb --fsys-tarfile "$deb" |
  tar -xOf - ./usr/share/doc/rastertodmpr/changelog.gz 2> /dev/null | gzip -dc 2> /dev/null) || changelog=""
latest=$(head -n 1 <<< "$changelog")
[[ $latest == "rastertodmpr ($version) "* ]] ||
  fail "the changelog's latest entry is not for version $version: $latest"
signed=$(grep -m 1 '^ -- ' <<< "$changelog" | sed 's/^ -- \(.*\)  .*$/\1/') || signed=""
[ "$signed" = "$maintainer" ] ||
  fail "the changelog's latest entry is signed by \"$signed\", the package's maintainer is \"$maintainer\""

# lintian warns against checking a package as root, so as root it runs as
# user nobody, on a copy of the package under /tmp and from there: the build
# tree, where the test starts, may lie in a folder closed to other users.
if command -v lintian > /dev/null; then
  lint_dir=$(mktemp -d /tmp/dmpr-lintian.XXXXXX)
  trap 'rm -rf "$lint_dir"' EXIT
  chmod 755 "$lint_dir"
  install -m 644 "$deb" "$lint_dir/"
  as_user=()
  [ "$(id -u)" -ne 0 ] || as_user=(runuser -u nobody -- env TMPDIR=/tmp)
  if lint=$(cd "$lint_dir" && "${as_user[@]}" lintian --fail-on error "$(basename "$deb")" 2>&1); then
    [ -z "$lint" ] || printf 'lintian finds no error, but:\n%s\n' "$lint"
  else
    fail "lintian finds errors in the package:"$'\n'"$lint"
  fi
else
  fail "no lintian to check the package (scripts/install-deps.sh installs it)"
fi

[ "$failures" -eq 0 ] || exit 1
echo "$(basename "$deb"): Depends: $depends"

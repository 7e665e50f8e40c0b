#!/usr/bin/env bash
# Every shipped printer description passes cupstestppd without a failure.
# cupstestppd also wants the filter each description names: --root is a
# staged install that holds it in CUPS's filter folder. --cupstestppd is the
# program the build found.
#
# usage: ppd_test.sh --cupstestppd PROGRAM --root DESTDIR PPD...
set -euo pipefail

[ "${1:-}" = --cupstestppd ] && [ "${3:-}" = --root ] && [ $# -ge 5 ] ||
  { echo "usage: ppd_test.sh --cupstestppd PROGRAM --root DESTDIR PPD..." >&2; exit 2; }
cupstestppd=$2 root=$4
shift 4
[ -x "$cupstestppd" ] || { echo "FAIL: $cupstestppd is not a program" >&2; exit 1; }

failures=0
for ppd in "$@"; do
  if report=$("$cupstestppd" -R "$root" "$ppd" 2>&1) && ! grep -q FAIL <<< "$report"; then
    echo "$report"
  else
    echo "FAIL: cupstestppd $ppd:" >&2
    echo "$report" >&2
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ]

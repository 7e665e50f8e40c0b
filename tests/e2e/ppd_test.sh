#!/usr/bin/env bash
# Every shipped printer description passes cupstestppd without a failure.
# cupstestppd also wants the filter each description names: --root is a
# staged install that holds it in CUPS's filter folder.
#
# usage: ppd_test.sh --root DESTDIR PPD...
set -euo pipefail

[ "${1:-}" = --root ] && [ $# -ge 3 ] || { echo "usage: ppd_test.sh --root DESTDIR PPD..." >&2; exit 2; }
root=$2
shift 2

failures=0
for ppd in "$@"; do
  if report=$(cupstestppd -R "$root" "$ppd" 2>&1) && ! grep -q FAIL <<< "$report"; then
    echo "$report"
  else
    echo "FAIL: cupstestppd $ppd:" >&2
    echo "$report" >&2
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ]

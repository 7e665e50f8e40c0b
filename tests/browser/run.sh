#!/usr/bin/env bash
# Runs one browser test of dmpr-app's web pages: a server of the test's own
# on loopback (app_harness.sh) with two printers, dmpr24 and dmpr9, each
# writing its jobs to a folder, then the test's script in Node, driving
# headless Chromium through puppeteer-core.
#   run.sh --app PATH --preview PATH --node PATH --chromium PATH --ipptool PATH
#          --work DIR TEST.mjs
# The script gets the server's addresses and the tools as arguments (see
# browser_lib.mjs, test_context); what it keeps (screenshots) goes to
# DIR/artifacts, which stays after the run.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
while [ $# -gt 0 ]; do
  case "$1" in
    --app) app=$2; shift 2 ;;
    --preview) preview=$2; shift 2 ;;
    --node) node=$2; shift 2 ;;
    --chromium) chromium=$2; shift 2 ;;
    --ipptool) ipptool=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    -*) echo "unknown argument $1" >&2; exit 2 ;;
    *) script=$1; shift ;;
  esac
done

# CMake passes NAME-NOTFOUND for a program it did not find.
for tool in "$app" "$preview" "$node" "$chromium" "$ipptool"; do
  [ -x "$tool" ] || { echo "FAIL: $tool is not a program (scripts/install-deps.sh installs what is missing)" >&2; exit 1; }
done
[ -d "$here/node_modules/puppeteer-core" ] ||
  { echo "FAIL: no puppeteer-core in $here/node_modules (run npm ci there, or scripts/install-deps.sh)" >&2; exit 1; }

# The harness calls ipptool by name: the one CMake found comes first.
PATH=$(dirname "$ipptool"):$PATH
source "$here/../app_e2e/app_harness.sh"

rm -rf "$work"; mkdir -p "$work/artifacts"
trap app_stop EXIT
app_start --app "$app" --work "$work/server"
app_add dmpr24 dmpr24
app_add dmpr9 dmpr9

"$node" --test-reporter=tap "$here/$script" \
  --web "http://127.0.0.1:$APP_PORT" --ipp "$APP_URI" --server "$APP_WORK" --log "$APP_WORK/log" \
  --work "$work" --artifacts "$work/artifacts" --chromium "$chromium" --ipptool "$ipptool" \
  --preview "$preview" --harness "$APP_HARNESS_DIR"

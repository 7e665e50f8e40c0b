#!/usr/bin/env bash
# Installs what building, testing and running the filter need, from Debian's
# packages, and the browser tests' npm packages. Safe to run again; skips
# apt-get and npm when everything is present.
set -euo pipefail

packages=(
  g++ cmake make pkg-config xxd
  libcups2-dev libcupsimage2-dev libgtest-dev libpng-dev
  cups cups-client cups-daemon cups-filters cups-ppdc ghostscript
  lintian  # the package test checks the Debian package with it
  clang libclang-rt-14-dev  # the fuzz targets: clang's libFuzzer and sanitizer runtimes
  libpappl-dev cups-ipp-utils valgrind  # the printer application, its IPP tests, its memory check
  chromium  # the app's web pages in a real browser (tests/browser)
)
# Node and npm drive the browser tests. A machine may have them from
# elsewhere (Node's own packages bundle npm, and Debian's npm would fight
# them): Debian's are installed only when there is no node or npm at all.
command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# puppeteer-core for the browser tests, exactly as the lock file says, into
# tests/browser/node_modules (it downloads no browser: the tests use
# Debian's chromium). Skipped when the lock file is the one installed last.
browser_tests="$(dirname "$0")/../tests/browser"
if ! cmp -s "$browser_tests/package-lock.json" "$browser_tests/node_modules/.installed-lock.json"; then
  echo "Installing the browser tests' npm packages"
  (cd "$browser_tests" && npm ci --no-audit --no-fund --loglevel=error)
  cp "$browser_tests/package-lock.json" "$browser_tests/node_modules/.installed-lock.json"
fi

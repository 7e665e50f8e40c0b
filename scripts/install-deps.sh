#!/usr/bin/env bash
# Installs what building, testing and running the filter need, from Debian's
# packages. Safe to run again; skips apt-get when everything is present.
set -euo pipefail

packages=(
  g++ cmake make pkg-config xxd
  libcups2-dev libcupsimage2-dev libgtest-dev libpng-dev
  cups cups-client cups-daemon cups-filters cups-ppdc ghostscript
  lintian  # the package test checks the Debian package with it
  clang libclang-rt-14-dev  # the fuzz targets: clang's libFuzzer and sanitizer runtimes
  libpappl-dev cups-ipp-utils valgrind  # the printer application, its IPP tests, its memory check
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# Prints the bundled sample invoice the way CUPS would: Ghostscript (through
# cupsfilter) rasterizes it for our printer description, the built filter
# turns the raster into the printer's command stream, and dmpr-preview draws
# what the printer would put on paper. Shows the filter's messages, the start
# of the stream and the preview's summary; everything lands in out/.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
source scripts/require-tools.sh
require_tools cmake cupsfilter xxd

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
cmake --build build/release -j "$(nproc)" --target rastertodmpr dmpr_ppds dmpr-preview > /dev/null

mkdir -p out
ppd=build/release/ppd/dmpr24.ppd  # compiled from ppd/dmpr.drv
cupsfilter -p "$ppd" -m application/vnd.cups-raster samples/invoice.ps > out/invoice.ras 2> out/cupsfilter.log
PPD=$ppd build/release/rastertodmpr 1 "${USER:-user}" invoice 1 "${1:-}" out/invoice.ras > out/invoice.prn 2> out/filter.log || true

echo "== filter messages (out/filter.log) =="
cat out/filter.log
echo "== printer stream: $(stat -c %s out/invoice.prn) bytes in out/invoice.prn; the first 128 =="
xxd -l 128 out/invoice.prn
echo "== what the printer puts on paper (dmpr-preview) =="
build/release/tools/dmpr-preview -a -r 90 -o out/invoice out/invoice.prn
echo "Rendered pages: $(ls out/invoice-*.png | tr '\n' ' ')"

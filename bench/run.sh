#!/usr/bin/env bash
# Benchmark: the filter against a program that only reads the same raster.
#
# Makes its inputs (a multi-page text document rasterized by Ghostscript
# through cupsfilter for bench/bench.ppd at 360x360, 180x180 and 60x60 dpi,
# and a dense synthetic page), builds the filter in Release and the bench's
# own programs, then runs filter and baseline alternately on each input and
# prints the median wall time of both, their ratio and their peak memory.
#
#   bash bench/run.sh [RUNS]        (default 15 runs of each per input)
#
# Targets: ratio at most 1.2 at every resolution against the plain
# baseline; filter peak memory at most 2 MiB (2048 KiB) above the
# baseline's. The second table, against a baseline that reads ahead like the
# filter, shows what the filter's own work (transposing, writing the printer
# stream) costs. Set BENCH_DIR to build elsewhere than build/bench.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/require-tools.sh
require_tools cmake cupsfilter awk
runs=${1:-15}
dir=${BENCH_DIR:-build/bench}
mkdir -p "$dir/inputs"

echo "== building the filter (Release) and the bench programs in $dir =="
cmake -S . -B "$dir/filter" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF > /dev/null
cmake --build "$dir/filter" -j "$(nproc)" --target rastertodmpr > /dev/null
cmake -S bench -B "$dir/tools" -DCMAKE_BUILD_TYPE=Release > /dev/null
cmake --build "$dir/tools" -j "$(nproc)" > /dev/null

echo "== making the inputs in $dir/inputs =="
ppd=bench/bench.ppd
text=$dir/inputs/letters.txt
# 40 pages of business text: 50 lines of up to 78 columns, a form feed
# after each page; the words come from a fixed generator, so every run of
# the bench prints the same pages.
awk 'BEGIN {
  split("account balance carried forward invoice number customer order quantity unit price total amount due net thirty days freight handling discount remittance ledger entry", word, " ")
  n = length(word); seed = 12345
  for (page = 1; page <= 40; page++) {
    for (line = 1; line <= 50; line++) {
      text = ""
      while (length(text) < 70) { seed = (seed * 1103515245 + 12345) % 2147483648; text = text word[int(seed / 65536) % n + 1] " " }
      print substr(text, 1, 78)
    }
    printf "\f"
  }
}' > "$text"
cupsfilter -p "$ppd" -m application/pdf -i text/plain "$text" > "$dir/inputs/letters.pdf" 2> "$dir/inputs/cupsfilter.log"
for resolution in 360dpi 180dpi 60dpi; do
  cupsfilter -p "$ppd" -o Resolution=$resolution -m application/vnd.cups-raster -i application/pdf \
    "$dir/inputs/letters.pdf" > "$dir/inputs/text-$resolution.ras" 2>> "$dir/inputs/cupsfilter.log"
done
"$dir/tools/dense_page" "$dir/inputs/dense-360dpi-x10.ras" 10
ls -l "$dir/inputs"/*.ras | awk '{ printf "  %-44s %10d bytes\n", $NF, $5 }'

inputs=("$dir/inputs"/text-360dpi.ras "$dir/inputs"/text-180dpi.ras "$dir/inputs"/text-60dpi.ras
        "$dir/inputs"/dense-360dpi-x10.ras)
echo "== $runs alternating runs of each per input: medians and peaks =="
echo "-- against the baseline as libcups reads a descriptor (one read per line):"
"$dir/tools/side_by_side" "$runs" "$dir/filter/rastertodmpr" "$dir/tools/read_only_baseline" "$ppd" \
  "$dir/output.prn" "${inputs[@]}"
echo "-- against the baseline reading ahead in 64 KiB blocks as the filter does (the filter's own work):"
"$dir/tools/side_by_side" "$runs" "$dir/filter/rastertodmpr" "$dir/tools/read_only_baseline,--read-ahead" "$ppd" \
  "$dir/output.prn" "${inputs[@]}"
